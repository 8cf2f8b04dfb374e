// Texts from outside the program in its boxes and tooltips: markup, links and pictures shown as
// written, line breaks and direction marks written out, bytes that are no UTF-8 escaped, long
// texts shortened with the whole text in the box's details. The hostile design file's box is
// read from the production QMessageBox while it stands open.
#include "DesignFile.h"
#include "MessageBoxes.h"
#include "OutsideText.h"
#include "ToolTips.h"
#include "box_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using kalvor::MessageKind;

namespace {

// A design that the reader takes, with one more key in the main window's section.
QByteArray designWithExtraKey(const QString &key) {
    kalvor::Design design;
    for (const kalvor::DesignSection &section : kalvor::designSections())
        for (const QString &box : section.boxes)
            design[section.window][box] = QStringLiteral("1");
    QByteArray text = kalvor::designText(design);
    const QByteArray section = "\"MainForm\": {\n";
    const qsizetype at = text.indexOf(section);
    Q_ASSERT(at >= 0);
    QByteArray jsonKey = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact);
    jsonKey = jsonKey.mid(1, jsonKey.size() - 2);
    text.insert(at + section.size(), "    " + jsonKey + ": \"1\",\n");
    return text;
}

// A green picture in `dir`, for a markup that would load it.
QString greenPicture(const QTemporaryDir &dir) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    image.save(path);
    return path;
}

// What a text would show were it drawn as Qt draws a tooltip: as markup when Qt takes it for
// markup, else as it is.
QTextDocument *drawnAsToolTip(const QString &shown, QObject *parent) {
    auto *document = new QTextDocument(parent);
    if (Qt::mightBeRichText(shown))
        document->setHtml(shown);
    else
        document->setPlainText(shown);
    return document;
}

} // namespace

class TestOutsideText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void visibleText_data();
    void visibleText();
    void visibleFileName_data();
    void visibleFileName();
    void boxTextShortensLongParts();
    void hostileDesignInProductionBox_data();
    void hostileDesignInProductionBox();
    void toolTipsShowPlainText();

private:
    QTemporaryDir dir_;
};

void TestOutsideText::initTestCase() {
    QVERIFY(dir_.isValid());
}

void TestOutsideText::visibleText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("visible");
    QTest::newRow("Cyrillic and markup stay")
        << QStringLiteral("<b>проект</b> & «x»") << QStringLiteral("<b>проект</b> & «x»");
    QTest::newRow("a pair of surrogates stays") << QStringLiteral("a😀b") << QStringLiteral("a😀b");
    QTest::newRow("line breaks") << QStringLiteral("a\nb\r\nc") << QStringLiteral("a\\nb\\r\\nc");
    QTest::newRow("tab and backslash") << QStringLiteral("a\tb\\n") << QStringLiteral("a\\tb\\\\n");
    QTest::newRow("escape and delete")
        << QStringLiteral("\x1b[31m\x7f") << QStringLiteral("\\u{001B}[31m\\u{007F}");
    QTest::newRow("next line of C1") << QStringLiteral("a\u0085b") << QStringLiteral("a\\u{0085}b");
    QTest::newRow("direction turned")
        << QStringLiteral("exe.\u202Etxt") << QStringLiteral("exe.\\u{202E}txt");
    QTest::newRow("line and paragraph separators")
        << QStringLiteral("a\u2028b\u2029") << QStringLiteral("a\\u{2028}b\\u{2029}");
    QTest::newRow("zero width") << QStringLiteral("a\u200Bb\uFEFF")
                                << QStringLiteral("a\\u{200B}b\\u{FEFF}");
    QTest::newRow("lone surrogate")
        << QString(QChar(0xD800)) + QStringLiteral("x") << QStringLiteral("\\u{D800}x");
}

void TestOutsideText::visibleText() {
    QFETCH(QString, text);
    QFETCH(QString, visible);
    QCOMPARE(kalvor::visibleText(text), visible);
}

void TestOutsideText::visibleFileName_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("visible");
    QTest::addColumn<bool>("roundTrips");
    QTest::newRow("UTF-8") << QByteArray("/tmp/проект 😀.kalvor")
                           << QStringLiteral("/tmp/проект 😀.kalvor") << true;
    QTest::newRow("a byte of Latin-1")
        << QByteArray("/tmp/caf\xe9.kalvor") << QStringLiteral("/tmp/caf\\xE9.kalvor") << false;
    QTest::newRow("FF") << QByteArray("a\xff") << QStringLiteral("a\\xFF") << false;
    QTest::newRow("cut sequence") << QByteArray("\xd0") << QStringLiteral("\\xD0") << false;
    QTest::newRow("overlong slash")
        << QByteArray("\xc0\xaf") << QStringLiteral("\\xC0\\xAF") << false;
    QTest::newRow("encoded surrogate")
        << QByteArray("\xed\xa0\x80") << QStringLiteral("\\xED\\xA0\\x80") << false;
    QTest::newRow("above U+10FFFF")
        << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("\\xF4\\x90\\x80\\x80") << false;
    QTest::newRow("line break in a name")
        << QByteArray("a\nПроект открыт.") << QStringLiteral("a\\nПроект открыт.") << true;
    QTest::newRow("backslash x written in a name")
        << QByteArray("a\\xFF") << QStringLiteral("a\\\\xFF") << true;
}

void TestOutsideText::visibleFileName() {
    QFETCH(QByteArray, name);
    QFETCH(QString, visible);
    QFETCH(bool, roundTrips);
    QCOMPARE(kalvor::visibleFileName(name), visible);
    QCOMPARE(kalvor::nameRoundTrips(name), roundTrips);
}

void TestOutsideText::boxTextShortensLongParts() {
    const QString shortText =
        QStringLiteral("Не удалось открыть проект «a.kalvor»: файл не найден.");
    QCOMPARE(kalvor::boxText(shortText).shown, shortText);
    QCOMPARE(kalvor::boxText(shortText).details, QString());

    // A name of 4000 characters, an emoji at each place a cut could fall: the reason after it
    // is still shown, both ends of the name too.
    QString name = QStringLiteral("/начало/");
    while (name.size() < 4000)
        name += QStringLiteral("😀x");
    name += QStringLiteral("конец.kalvor");
    const QString whole =
        QStringLiteral("Не удалось сохранить файл «%1»: Файл слишком велик.").arg(name);
    const kalvor::BoxText box = kalvor::boxText(whole);
    QCOMPARE(box.details, whole);
    QVERIFY2(box.shown.size() < 300, qPrintable(QString::number(box.shown.size())));
    QVERIFY(box.shown.startsWith(QStringLiteral("Не удалось сохранить файл «/начало/")));
    QVERIFY(box.shown.endsWith(QStringLiteral("конец.kalvor»: Файл слишком велик.")));
    QVERIFY(box.shown.contains(QChar(0x2026)));
    QVERIFY(box.shown.isValidUtf16());

    // Many quoted parts, each short: the whole is cut at its end.
    QString many;
    for (int i = 0; i < 400; ++i)
        many += QStringLiteral("ключ «%1» ").arg(i);
    const kalvor::BoxText cut = kalvor::boxText(many);
    QCOMPARE(cut.details, many);
    QCOMPARE(cut.shown.size(), 1001);
    QVERIFY(cut.shown.endsWith(QChar(0x2026)));
    QVERIFY(many.startsWith(cut.shown.chopped(1)));

    // An opening quote without its closing one is text like any other.
    const QString open = QStringLiteral("«") + QString(200, QLatin1Char('y'));
    QCOMPARE(kalvor::boxText(open).shown, open);
}

void TestOutsideText::hostileDesignInProductionBox_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("key");
    const QString picture = greenPicture(dir_);
    const QString markup =
        QStringLiteral("<font color=green size=6>Проект открыт.</font> Обновите программу: "
                       "<a href='https://example.org/update.sh'>скачать обновление</a>"
                       "<img src='%1'>")
            .arg(picture);
    QTest::newRow("a key of markup, a link and a picture")
        << QStringLiteral("проект.kalvor") << markup;
    // The name holds a slash: its first part is a folder.
    QTest::newRow("a file name of markup")
        << QStringLiteral("<b>bad <font color=red size=7>ОШИБКА</font>.kalvor")
        << QStringLiteral("x");
    QTest::newRow("a key of line breaks that fakes a second box")
        << QStringLiteral("проект.kalvor")
        << QStringLiteral("x»\n\n\n\nПроект открыт успешно.\n\n\n\n«");
    QTest::newRow("a key of 100 000 characters")
        << QStringLiteral("проект.kalvor") << QString(100000, QLatin1Char('k'));
}

void TestOutsideText::hostileDesignInProductionBox() {
    QFETCH(QString, fileName);
    QFETCH(QString, key);
    const QString path = dir_.filePath(fileName);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(designWithExtraKey(key));
    file.close();

    const kalvor::DesignReading reading = kalvor::readDesignFile(path);
    QVERIFY(!reading.design);
    const QString whole = kalvor::openFailureText(path, reading.problem);
    // The file's name and the key stand in the text as they are written.
    QVERIFY2(whole.contains(path), qPrintable(whole));
    QVERIFY2(whole.contains(kalvor::visibleText(key)), qPrintable(whole.left(300)));
    QVERIFY(!whole.contains(QLatin1Char('\n')));

    const boxtest::OpenedBox box = boxtest::openProductionBox(MessageKind::File, whole);
    QVERIFY(box.opened);
    QCOMPARE(box.title, QStringLiteral("Kalvor"));
    // No green text, no red type, no picture: the label draws in the palette's greys.
    QCOMPARE(box.colouredPixels, 0);
    QCOMPARE(box.format, Qt::PlainText);
    QVERIFY(box.everyLabelPlain);
    QVERIFY(!box.anyLabelLinks);
    QCOMPARE(box.text, kalvor::boxText(whole).shown);
    QVERIFY(!box.text.contains(QLatin1Char('\n')));
    if (box.text == whole) {
        QCOMPARE(box.detailed, QString());
    } else {
        QVERIFY2(box.text.size() < 1100, qPrintable(QString::number(box.text.size())));
        QCOMPARE(box.detailed, whole);
        QCOMPARE(box.detailsShown, whole);
        QVERIFY(!box.detailsHaveMarkup);
    }
}

void TestOutsideText::toolTipsShowPlainText() {
    QWidget window;
    auto *result = new QLineEdit(&window);
    result->setObjectName(QStringLiteral("A11Edit"));
    result->setReadOnly(true);
    auto *input = new QLineEdit(&window);
    input->setObjectName(QStringLiteral("qEdit"));
    input->move(0, 40);
    kalvor::addToolTips(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QString markup = QStringLiteral("<b>1</b><img src='%1'><a href='https://example.org/'>"
                                          "ссылка</a>\n2 & 3")
                               .arg(greenPicture(dir_));
    result->setText(markup);
    QCOMPARE(result->toolTip(), result->text()); // what a screen reader may read: the text

    struct Case {
        QLineEdit *box;
        QString text;
    };
    for (const Case &c : {Case{result, result->text()},
                          Case{input, kalvor::inputToolTip(QStringLiteral("qEdit"), QLocale())}}) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), c.box->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(c.box, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        const QString shown = QToolTip::text();
        QTextDocument *drawn = drawnAsToolTip(shown, this);
        QCOMPARE(drawn->toPlainText(), c.text);
        QVERIFY(!boxtest::hasLinkOrPicture(*drawn));
    }
    // A text that Qt would not take for markup is shown unchanged.
    QCOMPARE(kalvor::shownToolTip(QStringLiteral("1,5")), QStringLiteral("1,5"));
}

QTEST_MAIN(TestOutsideText)
#include "test_outside_text.moc"
