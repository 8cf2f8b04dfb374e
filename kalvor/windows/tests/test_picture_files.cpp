// Pictures and data saved from the context menus of the three pictures, read back by the
// programs that a user reads them with: Qt's image reader (PNG), Qt SVG (SVG), poppler's
// pdftoppm and pdftotext (PDF), and Python's csv and numpy (check_csv.py, run after this test
// over the files it leaves in KALVOR_CSV_FOLDER with the series computed here without a window).
// Run at device pixel ratio 1 and, with QT_SCALE_FACTOR=2, at ratio 2.
#include "CalcOpt.h"
#include "DCurve.h"
#include "DPartition.h"
#include "LibCall.h"
#include "Model.h"
#include "OptimalControl.h"
#include "PictureFiles.h"
#include "Printing.h"
#include "SeriesMemory.h"
#include "StageTexts.h"
#include "Tuning.h"
#include "file_size_limit.h"
#include "test_chart_support.h"
#include "test_file_support.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

#include <QPushButton>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QMap>
#include <QMessageBox>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <semaphore>

using namespace charttest;
using kalvor::MessageKind;
using kalvor::PaintBox;

namespace {

// The three pictures, computed: the two charts after "Рассчитать", the D-partition curve once
// painted.
struct Pictures {
    // The forms below are built from this record and from messages, so both are declared first:
    // members are initialised in the order of declaration and destroyed in the reverse one. Tests
    // change the record in place to see how an open window reacts.
    TRegulatorData data = defaultRecord();
    kalvor::RecordedMessages messages;
    TCalcOptForm calcOpt{data, messages};
    TDCurveForm dCurve{data, messages};
    TModelForm model{data, messages};

    // Shows each window and waits until it is on the screen, since the tests read what the boxes
    // have painted. A window that is not exposed gives a warning here and leaves the verdict to
    // the checks of the test.
    Pictures() {
        for (QWidget *window : {static_cast<QWidget *>(&calcOpt), static_cast<QWidget *>(&dCurve),
                                static_cast<QWidget *>(&model)}) {
            window->show();
            if (!QTest::qWaitForWindowExposed(window))
                qWarning("a window was not exposed");
        }
    }
    // Each form names its box "pbox", so the search has to start from the right form. A name other
    // than "calcopt" and "dcurve" falls through to the tuning window.
    PaintBox *box(const QString &window) {
        QWidget *form = window == QLatin1String("calcopt")  ? static_cast<QWidget *>(&calcOpt)
                        : window == QLatin1String("dcurve") ? static_cast<QWidget *>(&dCurve)
                                                            : static_cast<QWidget *>(&model);
        return form->findChild<PaintBox *>(QStringLiteral("pbox"));
    }
    // Clicks the window's own button, so that a chart comes about as it does for a user. For
    // "dcurve" nothing is clicked, and the form chosen above it stays unused.
    void calculate(const QString &window) {
        QWidget *form = window == QLatin1String("calcopt") ? static_cast<QWidget *>(&calcOpt)
                                                           : static_cast<QWidget *>(&model);
        if (window != QLatin1String("dcurve"))
            QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("CalcButton")),
                              Qt::LeftButton);
        // Delivers the events still waiting, repaints among them, before the caller reads the
        // picture or the menu.
        QCoreApplication::processEvents();
    }
};

// Gives an item of the box's menu without popping the menu up. aboutToShow is emitted by hand so
// that whatever is connected to it brings the items up to date, as before a real showing; the
// checks of isVisible() depend on that. An unknown name gives null, which the callers do not test
// for.
QAction *menuItem(PaintBox *box, const char *name) {
    QMenu *menu = box->contextMenu();
    emit menu->aboutToShow();
    return menu->findChild<QAction *>(QLatin1String(name));
}

// The pixels of an image, whatever its format and device pixel ratio.
QImage argb(const QImage &image) {
    // QImage compares unequal when the formats differ, even if the colours agree, so both sides of
    // a comparison are brought to one format first.
    QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    pixels.setDevicePixelRatio(1);
    return pixels;
}

// The share of pixels whose colour differs by more than `tolerance` in a channel.
double differingShare(const QImage &a, const QImage &b, int tolerance) {
    // Pictures of different sizes count as wholly different, which fails each upper limit that the
    // tests set.
    if (a.size() != b.size())
        return 1.0;
    const QImage x = argb(a), y = argb(b);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (std::abs(qRed(p) - qRed(q)) > tolerance ||
                std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++differing;
        }
    // The product is taken in double. Two empty images give 0/0, a NaN, and a comparison such as
    // share < 0.02 is then false, so a picture that was not read cannot pass.
    return static_cast<double>(differing) / (static_cast<double>(x.width()) * x.height());
}

// The texts that the picture of a window must carry as text.
QStringList textsOf(const QString &window) {
    // These strings are searched for in the SVG source and in the output of pdftotext, so they
    // have to match the drawn text character for character, the space before a value included.
    if (window == QLatin1String("dcurve"))
        return {QStringLiteral("U(0) = "), QStringLiteral("0")};
    // "0,5" has the decimal comma of the Russian locale that initTestCase sets; under another
    // default locale the search could miss it.
    QStringList texts{QStringLiteral("X1"), QStringLiteral("X2"), QStringLiteral("Y"),
                      QStringLiteral("U"), QStringLiteral("0,5")};
    // The gain that the tuning finds for the default record; dataForPython checks the same -8.4375
    // as a number.
    if (window == QLatin1String("model"))
        texts << QStringLiteral("m = -8,4375");
    return texts;
}

// Runs a program to its end and gives what it printed. A failure comes back as a text in angle
// brackets with the program's error output, so a caller that compares with the expected output
// shows the reason in its own message.
QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    // The wait is false both when the program could not be started and when it has not ended after
    // 60 seconds, so a missing tool ends here too.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Puts the bytes in place of whatever the file held, since WriteOnly truncates it. A partial write
// counts as a failure.
bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The expected file for check_csv.py: the first line and the values row by row.
bool writeExpected(const QString &base, const QString &header,
                   const std::vector<std::vector<double>> &columns) {
    // The values are interleaved by rows, as they stand in the CSV file: columns {0, 0.1} and {1,
    // 0.9} become 0, 1, 0.1, 0.9. There has to be at least one column, and each must be as long as
    // the first, because the indexes are not checked.
    std::vector<double> values;
    for (std::size_t row = 0; row < columns.front().size(); ++row)
        for (const auto &column : columns)
            values.push_back(column[row]);
    // The header goes out as UTF-8, which the "ω" of one header needs. The values are the raw
    // bytes of the doubles in the machine's own order, so no digit is lost to a conversion to text
    // and the reader can compare bit for bit.
    return writeBytes(base + QStringLiteral(".header"), header.toUtf8()) &&
           writeBytes(base + QStringLiteral(".f64"),
                      QByteArray(reinterpret_cast<const char *>(values.data()),
                                 static_cast<qsizetype>(values.size() * sizeof(double))));
}

// The pixels of the picture in an SVG file as Qt SVG draws them, at `size`.
QImage renderedSvg(const QString &path, QSize size) {
    QSvgRenderer renderer(path);
    QImage rendered(size, QImage::Format_ARGB32);
    // A new QImage has undefined contents; without the fill, places that the renderer leaves alone
    // would hold leftovers of memory and differ from run to run.
    rendered.fill(Qt::transparent);
    QPainter painter(&rendered);
    renderer.render(&painter);
    // Ends the painting before the image is copied out, since an image should not be shared while
    // a painter is active on it.
    painter.end();
    return rendered;
}

// How two renderings of one picture differ: in how many pixels, by how much at most in a
// channel, and in how many pixels one of them is white (nothing drawn) and the other not.
struct Difference {
    // All three counts are 0 exactly when the colours agree everywhere; drawnInOne counts a part
    // of the pixels in differing, or pixels that differ in alpha alone.
    qint64 differing = 0;
    int most = 0;
    qint64 drawnInOne = 0;
};

Difference compare(const QImage &first, const QImage &second) {
    // This result breaks each limit that vectorFileFromTheKeptChart checks, so a picture of the
    // wrong size or an unreadable one cannot pass as equal to a good one.
    if (first.size() != second.size())
        return {1, 255, 1};
    const QImage a = argb(first), b = argb(second);
    Difference out;
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The distance of two pixels is that of their most different channel: (255, 0, 0) and
            // (250, 40, 0) are 40 apart.
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            out.most = std::max(out.most, d);
            out.differing += d > 0;
            // White is matched exactly, with full alpha. A pixel that is 255, 255, 255 in one
            // picture and 254, 254, 254 in the other is thus counted here, though its distance is
            // just 1: any trace of a line in one picture alone is noticed.
            out.drawnInOne += (p == white) != (q == white);
        }
    return out;
}

// The points of the SVG's polylines by their stroke colour ("#ff0000").
QMap<QString, qint64> polylinePoints(const QByteArray &svg) {
    // Reads the SVG as a stream and keeps a stack of the strokes in force, because the stroke of a
    // polyline may stand on a group around it and not on the polyline itself. Points of several
    // polylines with one stroke are added up.
    QMap<QString, qint64> points;
    QXmlStreamReader reader(svg);
    // The stack starts with an empty entry for the document itself, so that last() has something
    // to give at the root element.
    QStringList strokes{QString()};
    // atEnd() also turns true on an XML error, so a damaged file ends the loop with the points
    // counted so far.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString stroke = reader.attributes().value(QStringLiteral("stroke")).toString();
            // Each start tag pushes one entry, an inherited one if it names no stroke, and each
            // end tag pops one. A push on stroked elements alone would make the pops remove the
            // strokes of outer groups.
            strokes << (stroke.isEmpty() ? strokes.last() : stroke);
            // The points are counted as the pieces between spaces, each an x,y pair: "0,0 10,5
            // 20,7" gives 3. Empty pieces, such as the one after a trailing space, are skipped.
            if (reader.name() == QLatin1String("polyline"))
                points[strokes.last()] += reader.attributes()
                                              .value(QStringLiteral("points"))
                                              .toString()
                                              .split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                              .size();
        } else if (reader.isEndElement()) {
            strokes.removeLast();
        }
    }
    return points;
}

// A file that cannot be opened gives a text of its own, so that it is told apart from an empty
// file and does not equal the contents that the tests put there.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// QtTest runs the slots in the order of their declaration, initTestCase first, and a slot with a
// _data partner once for each row of its table. Each test builds its own Pictures, so no chart or
// message passes from one to the next. The PDF tests need pdftoppm and pdftotext where QProcess
// finds them by name.
class TestPictureFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void menuItems();
    void pngIsTheScreensPicture_data() { addPictureRows(); }
    void pngIsTheScreensPicture();
    void svgHoldsTheDrawing_data() { addPictureRows(); }
    void svgHoldsTheDrawing();
    void pdfHoldsTheDrawing_data() { addPictureRows(); }
    void pdfHoldsTheDrawing();
    void printsTheDrawing_data() { addPictureRows(); }
    void printsTheDrawing();
    void dataOnlyWithAComputedResult();
    void dataForPython();
    void failedSaveKeepsTheOldFile();
    void longDataIsWrittenOffTheThread();
    void savedAfterANewSynthesis_data();
    void savedAfterANewSynthesis();
    void interruptedChartIsSavedAsShown();
    void stoppedSaveWritesNothing_data();
    void stoppedSaveWritesNothing();
    void vectorFileFromTheKeptChart_data();
    void vectorFileFromTheKeptChart();
    void replaceQuestionForACompletedName_data();
    void replaceQuestionForACompletedName();
    void replaceQuestionIsPlainText();
    void dataFileTypes_data();
    void dataFileTypes();
    void everyTenthSampleForPython();

private:
    static void addPictureRows();
    // Shared by the tests and removed with its contents when the test object goes. As files stay
    // in it from test to test, each test gives its files names of their own.
    QTemporaryDir dir_;
};

void TestPictureFiles::initTestCase() {
    // Set before the first window is built, so that the texts and numbers of all the tests are
    // formed in this locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QVERIFY(dir_.isValid());
    const QByteArray ratio = qgetenv("QT_SCALE_FACTOR");
    Pictures pictures;
    // Makes sure that the run really has the ratio it was started for. With QT_SCALE_FACTOR=2 the
    // box must report 2.0, without the variable 1.0; otherwise the size checks of the later tests
    // would be made at a ratio nobody asked for.
    QCOMPARE(pictures.box(QStringLiteral("calcopt"))->devicePixelRatioF(),
             ratio.isEmpty() ? 1.0 : ratio.toDouble());
}

// Compares the whole list of texts, so the order of the items counts as well as their presence. No
// chart is computed here: actions() also lists items that are hidden at the moment, such as the
// one for the data.
void TestPictureFiles::menuItems() {
    Pictures pictures;
    for (const QString &window : QStringList{"calcopt", "dcurve", "model"}) {
        QMenu *menu = pictures.box(window)->contextMenu();
        QStringList texts;
        for (QAction *action : menu->actions()) {
            texts << action->text();
            // menuItem finds the items by object name, and an item without one could not be
            // reached by the other tests.
            QVERIFY(!action->objectName().isEmpty());
        }
        // The four items common to the windows come first; the additions below follow the order in
        // the menu, so a new item has to be inserted at its own place.
        QStringList expected{QStringLiteral("Копировать рисунок"),
                             QStringLiteral("Сохранить рисунок…"),
                             QStringLiteral("Сохранить данные…"), QStringLiteral("Печать…")};
        if (window != QLatin1String("dcurve")) // the windows with a computation of their own
            expected << QStringLiteral("Рассчитать заново");
        expected << QStringLiteral("Исходный масштаб"); // every picture zooms
        if (window != QLatin1String("dcurve"))          // the charts, to compare
            expected << QStringLiteral("Оставить для сравнения")
                     << QStringLiteral("Убрать сравнение");
        expected << QStringLiteral("Открыть в отдельном окне"); // every picture, large
        if (window == QLatin1String("dcurve")) // and the switch of its stable intervals' marks
            expected << QStringLiteral("Показывать устойчивые интервалы");
        QCOMPARE(texts, expected);
    }
}

void TestPictureFiles::addPictureRows() {
    // The type given here has to be the one that QFETCH names. The rows may still be streamed as
    // plain literals, which QtTest stores as QString.
    QTest::addColumn<QString>("window");
    QTest::newRow("optimal control") << "calcopt";
    QTest::newRow("D-partition") << "dcurve";
    QTest::newRow("tuning") << "model";
}

void TestPictureFiles::pngIsTheScreensPicture() {
    QFETCH(QString, window);
    Pictures pictures;
    pictures.calculate(window);
    PaintBox *box = pictures.box(window);
    // Answers the file dialog in place of a user: each save takes the next path from answers, and
    // what the dialog was asked is kept in questions.
    filetest::ScriptedDialogs dialogs;
    // Typed without a suffix, with the PNG type chosen.
    const QString path = dir_.filePath(window + QStringLiteral("-picture"));
    dialogs.answers << path;
    menuItem(box, "savePictureAction")->trigger();
    // A failed save would report itself in a message box, so this check comes first and a failure
    // is not mistaken for a wrong picture.
    QCOMPARE(pictures.messages.boxes.size(), 0);
    QCOMPARE(dialogs.questions.size(), 1);
    QCOMPARE(dialogs.questions[0].filters, (QStringList{QStringLiteral("Рисунок PNG (*.png)"),
                                                        QStringLiteral("Рисунок SVG (*.svg)"),
                                                        QStringLiteral("Документ PDF (*.pdf)")}));

    // The path given had no suffix, so the file is found under this name if the program has added
    // the one of the chosen type.
    const QImage saved(path + QStringLiteral(".png"));
    const QImage shown = box->shownPicture();
    // The file holds device pixels: a box of 400 by 300 at ratio 2 gives 800 by 600. An image that
    // could not be loaded has size 0 and fails here.
    QCOMPARE(saved.size(), (box->size() * box->devicePixelRatioF()));
    // PNG loses nothing, so the pixels have to be equal, with no tolerance as for the vector
    // formats.
    QCOMPARE(argb(saved), argb(shown));
}

void TestPictureFiles::svgHoldsTheDrawing() {
    QFETCH(QString, window);
    Pictures pictures;
    pictures.calculate(window);
    PaintBox *box = pictures.box(window);
    filetest::ScriptedDialogs dialogs;
    const QString path = dir_.filePath(window + QStringLiteral(".svg"));
    dialogs.answers << path;
    menuItem(box, "savePictureAction")->trigger();
    QCOMPARE(pictures.messages.boxes.size(), 0);

    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    // The size in the file is the box's logical one, whatever the device pixel ratio of the
    // screen.
    QCOMPARE(renderer.defaultSize(), box->size());
    const QImage shown = box->shownPicture();
    // Rendered at the size of the screen's picture in device pixels; at ratio 2 the drawing is
    // scaled up here, and the lines have to fall on the same places as on the screen.
    QImage rendered(shown.size(), QImage::Format_ARGB32);
    rendered.fill(Qt::transparent);
    QPainter painter(&rendered);
    renderer.render(&painter);
    painter.end();
    // Qt SVG smooths edges in its own way, so a pixel counts when a channel is off by more than
    // 96, and a small share may be. In a picture of 400 by 300, with 120 000 pixels, fewer than
    // 2400 may differ.
    const double share = differingShare(rendered, shown, 96);
    qInfo("SVG rendered by Qt SVG: %.3f %% of the pixels differ", share * 100);
    QVERIFY2(share < 0.02, qPrintable(QString::number(share)));

    // Lines as paths, texts as text.
    const QString svg = QString::fromUtf8(readAll(path));
    // A picture embedded as a bitmap would have passed the comparison above; the elements counted
    // here show that the lines are still lines.
    QVERIFY(svg.count(QStringLiteral("<polyline")) + svg.count(QStringLiteral("<path")) >= 4);
    // The ">" before the text ties it to the start of an element's content. Texts turned into
    // outlines, or standing in an attribute, would not be found.
    for (const QString &text : textsOf(window))
        QVERIFY2(svg.contains(QLatin1Char('>') + text), qPrintable(text));
}

void TestPictureFiles::pdfHoldsTheDrawing() {
    QFETCH(QString, window);
    Pictures pictures;
    pictures.calculate(window);
    PaintBox *box = pictures.box(window);
    filetest::ScriptedDialogs dialogs;
    // The type comes from the filter chosen in the dialog, as the typed name has no suffix. The
    // program has to add ".pdf" to it.
    dialogs.filter = QStringLiteral("Документ PDF (*.pdf)");
    const QString path = dir_.filePath(window);
    dialogs.answers << path;
    menuItem(box, "savePictureAction")->trigger();
    QCOMPARE(pictures.messages.boxes.size(), 0);
    const QString pdf = path + QStringLiteral(".pdf");

    const qreal ratio = box->devicePixelRatioF();
    const QString rendered = dir_.filePath(window + QStringLiteral("-pdf"));
    // Prints nothing when it succeeds, hence the comparison with an empty string. Both -scale-to
    // options fix the size of the page in pixels, so that it can be laid over the screen's
    // picture, and -singlefile keeps a page number out of the name of the PNG.
    QCOMPARE(run(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QString::number(96 * ratio), QStringLiteral("-scale-to-x"),
                  QString::number(box->width() * ratio), QStringLiteral("-scale-to-y"),
                  QString::number(box->height() * ratio), QStringLiteral("-png"),
                  QStringLiteral("-singlefile"), pdf, rendered}),
             QString());
    const QImage page(rendered + QStringLiteral(".png"));
    const QImage shown = box->shownPicture();
    // Checked apart from the share, because a page of another size would be reported there as a
    // difference of 100 % without saying why.
    QCOMPARE(page.size(), shown.size());
    const double share = differingShare(page, shown, 96);
    qInfo("PDF rendered by pdftoppm: %.3f %% of the pixels differ", share * 100);
    QVERIFY2(share < 0.03, qPrintable(QString::number(share)));

    // The "-" sends the text to the standard output, which run returns. The text can be extracted
    // if the PDF holds characters and not drawn shapes.
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    for (const QString &expected : textsOf(window))
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in ") + text));
}

// "Печать…" in the picture's menu prints the drawing as lines and texts: on a PDF printer
// whose page has the box's proportions (the dialog left out), pdftoppm renders the screen's
// picture.
void TestPictureFiles::printsTheDrawing() {
    QFETCH(QString, window);
    Pictures pictures;
    pictures.calculate(window);
    PaintBox *box = pictures.box(window);
    const QString pdf = dir_.filePath(window + QStringLiteral("-printed.pdf"));
    // The page set below is 1.5 points wide for each pixel of the box. At 96 pixels and 72 points
    // to the inch a box of 400 pixels is 300 points wide, and 400 · 1.5 = 600 is twice that.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // Twice the box's size in points: the picture is scaled up to fill it.
    printer.setPageSize(QPageSize(QSizeF(box->width() * 1.5, box->height() * 1.5), QPageSize::Point,
                                  QString(), QPageSize::ExactMatch));
    // With margins the picture would be fitted into a smaller area and no longer lie over the
    // screen's picture when the whole page is rendered.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Hands the printer over for the one print below and takes it back right after. The pointer is
    // to a local object, so it must not stay set beyond this test.
    kalvor::printWithoutDialog(&printer);
    menuItem(box, "printPictureAction")->trigger();
    kalvor::printWithoutDialog(nullptr);
    QCOMPARE(pictures.messages.boxes.size(), 0);

    const qreal ratio = box->devicePixelRatioF();
    const QString rendered = dir_.filePath(window + QStringLiteral("-printed"));
    QCOMPARE(run(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-scale-to-x"), QString::number(box->width() * ratio),
                  QStringLiteral("-scale-to-y"), QString::number(box->height() * ratio),
                  QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, rendered}),
             QString());
    const QImage page(rendered + QStringLiteral(".png"));
    const QImage shown = box->shownPicture();
    QCOMPARE(page.size(), shown.size());
    const double share = differingShare(page, shown, 96);
    qInfo("Printed PDF rendered by pdftoppm: %.3f %% of the pixels differ", share * 100);
    // The limit is wider than the 3 % for a saved PDF, since this picture was also scaled up to
    // the page and down again.
    QVERIFY2(share < 0.05, qPrintable(QString::number(share)));
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    for (const QString &expected : textsOf(window))
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in ") + text));
}

// Follows the item for the data through the states of a window: hidden before a result, shown with
// one, and hidden again once the result is gone.
void TestPictureFiles::dataOnlyWithAComputedResult() {
    Pictures pictures;
    for (const QString &window : QStringList{"calcopt", "model"}) {
        PaintBox *box = pictures.box(window);
        QVERIFY(!menuItem(box, "saveDataAction")->isVisible());
        pictures.calculate(window);
        QVERIFY(menuItem(box, "saveDataAction")->isVisible());
        // Closed by "Выход", the window forgets its picture and the numbers behind it.
        if (auto *exit = box->window()->findChild<QPushButton *>(QStringLiteral("ExitButton")))
            QTest::mouseClick(exit, Qt::LeftButton);
        QVERIFY(!menuItem(box, "saveDataAction")->isVisible());
    }
    // A chart that a fault ends (every sample 0) has no data.
    auto *y0 = pictures.calcOpt.findChild<QLineEdit *>(QStringLiteral("y0Edit"));
    auto *y1 = pictures.calcOpt.findChild<QLineEdit *>(QStringLiteral("y1Edit"));
    y0->setText(QStringLiteral("0"));
    y1->setText(QStringLiteral("0"));
    // The loop above closed this window by its button, so it is shown again before the button in
    // it is clicked.
    pictures.calcOpt.show();
    pictures.calculate(QStringLiteral("calcopt"));
    QCOMPARE(pictures.messages.boxes.size(), 1);
    QVERIFY(!menuItem(pictures.box(QStringLiteral("calcopt")), "saveDataAction")->isVisible());

    // The D-partition curve has data while the record gives a curve.
    PaintBox *curve = pictures.box(QStringLiteral("dcurve"));
    // repaint() paints at once, not at the next round of events. The curve is computed in
    // painting, so the menu can be asked right after it.
    curve->repaint();
    QVERIFY(menuItem(curve, "saveDataAction")->isVisible());
    // Changed behind the window's back; the next painting finds the new value, and the item has to
    // follow it.
    pictures.data.a1 = 0; // 0/0 at ω = 0
    curve->repaint();
    QVERIFY(!menuItem(curve, "saveDataAction")->isVisible());
}

void TestPictureFiles::dataForPython() {
    const QString folder = QString::fromLocal8Bit(qgetenv("KALVOR_CSV_FOLDER"));
    // Without the folder there is nobody to read the files, so the test is reported as skipped and
    // not as failed.
    if (folder.isEmpty())
        QSKIP("KALVOR_CSV_FOLDER names the folder that check_csv.py reads");
    QVERIFY(QDir().mkpath(folder));
    Pictures pictures;
    // A copy of the record, from which the expected series are computed below.
    const TRegulatorData data = pictures.data;
    filetest::ScriptedDialogs dialogs;
    for (const QString &window : QStringList{"calcopt", "dcurve", "model"}) {
        pictures.calculate(window);
        dialogs.answers << folder + QLatin1Char('/') + window + QStringLiteral(".csv");
        menuItem(pictures.box(window), "saveDataAction")->trigger();
    }
    QCOMPARE(pictures.messages.boxes.size(), 0);

    // The same series computed without a window, as the windows compute them.
    const std::int32_t N = 50;
    const double tEnd = 5;
    {
        std::vector<double> T(N + 1), X1(N + 1), X2(N + 1), Y(N + 1), U(N + 1);
        const kalvor::OptimalLoop loop = kalvor::optimalLoop(data, 10, 3);
        kalvor::callLibrary([&] {
            RK2(N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, tEnd, T.data(), X1.data(),
                X2.data());
        });
        // Runs after RK2, because Y and U are derived from the X1 and X2 that it filled in.
        kalvor::optimalOutputAndControl(data, loop, N, X1.data(), X2.data(), Y.data(), U.data());
        // The columns must stand in the order of the names in the header; nothing here ties the
        // one to the other.
        QVERIFY(writeExpected(folder + QStringLiteral("/calcopt"), QStringLiteral("t,X1,X2,Y,U"),
                              {T, X1, X2, Y, U}));
    }
    {
        const kalvor::DCurve curve =
            kalvor::ComputeDCurve(data.a1, data.a2, data.b0, data.b1, data.r0, data.r1);
        // The frequencies come from the program's own list, and curve.U and curve.V are taken to
        // have one value for each of them.
        const std::vector<double> omega = kalvor::dCurveFrequencies();
        std::vector<double> index;
        for (std::size_t i = 0; i < omega.size(); ++i)
            index.push_back(static_cast<double>(i));
        QVERIFY(writeExpected(folder + QStringLiteral("/dcurve"), QStringLiteral("i,ω,U,V"),
                              {index, omega, curve.U, curve.V}));
    }
    {
        // The steps depend on one another: the start gives the gain, the gain the coefficients,
        // and these the series. RK4 takes its arrays in another order than RK2, with T last and
        // not first.
        const kalvor::TuningStart start = kalvor::tuningStart(data, 10, 3);
        const double m = kalvor::tuneGain(data, start, tEnd, N, {});
        const kalvor::RegulatorCoefficients c = kalvor::regulatorCoefficients(data, m);
        std::vector<double> T(N + 1), X1(N + 1), X2(N + 1), Y(N + 1), U(N + 1);
        kalvor::callLibrary([&] {
            RK4(N, start.x10, start.x20, kalvor::kInitialControl, 0.0, data.a1, data.a2, c.c0, c.c1,
                c.c2, tEnd, X1.data(), X2.data(), U.data(), T.data());
        });
        // -8.4375 is -135/16, which a double holds exactly.
        QCOMPARE(m, -8.4375);
        // The output as the chart draws it: b0·X1 + b1·X2.
        kalvor::tuningOutput(data, N, X1.data(), X2.data(), U.data(), Y.data());
        // The gain is one number for the whole chart, but the file has a column for it, so it is
        // repeated for each of the N + 1 rows.
        QVERIFY(writeExpected(folder + QStringLiteral("/model"), QStringLiteral("t,X1,X2,Y,U,m"),
                              {T, X1, X2, Y, U, std::vector<double>(N + 1, m)}));
    }
}

void TestPictureFiles::failedSaveKeepsTheOldFile() {
    Pictures pictures;
    pictures.calculate(QStringLiteral("calcopt"));
    PaintBox *box = pictures.box(QStringLiteral("calcopt"));
    filetest::ScriptedDialogs dialogs;
    // Only the bytes matter: the same 11 stand in for the old data file and for the old picture,
    // and they are written before the limit on the size applies.
    const QByteArray old = "t,X1\r\n0,1\r\n";
    for (const QString &name : QStringList{"data.csv", "picture.png"}) {
        const QString path = dir_.filePath(name);
        QVERIFY(writeBytes(path, old));
        dialogs.answers << path;
        // The second file is judged by its own message, not by the one left from the first.
        pictures.messages.clear();
        {
            // The limit holds within this block alone. Writing past 64 bytes then fails with
            // EFBIG, and reading back and reporting below go on without it.
            const filetest::FileSizeLimit limit(64);
            menuItem(box,
                     name == QLatin1String("data.csv") ? "saveDataAction" : "savePictureAction")
                ->trigger();
        }
        // The old contents can survive only if the save does not open the target for writing
        // before the new contents are complete.
        QCOMPARE(readAll(path), old);
        QCOMPARE(pictures.messages.boxes.size(), 1);
        const kalvor::RecordedMessages::Box shown = pictures.messages.boxes[0];
        QCOMPARE(shown.kind, MessageKind::File);
        QCOMPARE(shown.caption, QStringLiteral("Kalvor"));
        QVERIFY2(
            shown.text.startsWith(QStringLiteral("Не удалось сохранить файл «%1»: ").arg(path)),
            qPrintable(shown.text));
        // The reason given is the system's own text for the error, which depends on the system's
        // language and is therefore asked for here and not spelled out.
        QVERIFY2(shown.text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(shown.text));
    }
}

void TestPictureFiles::longDataIsWrittenOffTheThread() {
    Pictures pictures;
    pictures.calcOpt.findChild<QLineEdit *>(QStringLiteral("NEdit"))
        ->setText(QStringLiteral("200000"));
    pictures.calculate(QStringLiteral("calcopt"));
    QStringList stages;
    bool offThread = true;
    QThread *const ui = QThread::currentThread();
    // Set after the chart is calculated, so that the list holds the stages of the save alone. The
    // observer runs on the thread that does the work; its variables are read here after trigger()
    // has returned, when the save is over.
    pictures.calcOpt.setStageObserver([&](const QString &stage) {
        stages << stage;
        // One stage on the window's thread turns the flag off for good, whatever follows.
        offThread = offThread && QThread::currentThread() != ui;
    });
    filetest::ScriptedDialogs dialogs;
    const QString path = dir_.filePath(QStringLiteral("long.csv"));
    dialogs.answers << path;
    menuItem(pictures.box(QStringLiteral("calcopt")), "saveDataAction")->trigger();
    QCOMPARE(pictures.messages.boxes.size(), 0);
    QVERIFY(offThread);
    // The series are computed again before the file is written, so this stage need not be the
    // first in the list.
    QVERIFY(stages.contains(kalvor::dataWritingStage(0)));
    QCOMPARE(stages.last(), kalvor::dataWritingStage(100));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    qint64 lines = 0;
    while (!file.atEnd()) {
        file.readLine();
        ++lines;
    }
    // 1 line of names and 200 000 + 1 samples.
    QCOMPARE(lines, 200002); // the column names and N+1 rows
}

void TestPictureFiles::savedAfterANewSynthesis_data() {
    // The D-partition window has no click to calculate, and so no record of a click that its files
    // could keep.
    QTest::addColumn<QString>("window");
    QTest::newRow("optimal control") << "calcopt";
    QTest::newRow("tuning") << "model";
}

// The files of a chart hold the chart's numbers, those of the record of its click, also when
// the record was synthesized again since; a new click draws the new record's chart.
void TestPictureFiles::savedAfterANewSynthesis() {
    QFETCH(QString, window);
    Pictures pictures;
    pictures.calculate(window);
    PaintBox *box = pictures.box(window);
    filetest::ScriptedDialogs dialogs;
    // Saves the data and the picture under one base name and gives the contents of both files, so
    // that two moments can be compared byte for byte.
    const auto save = [&](const QString &name) {
        const QString base = dir_.filePath(window + QLatin1Char('-') + name);
        dialogs.answers << base + QStringLiteral(".csv");
        menuItem(box, "saveDataAction")->trigger();
        dialogs.answers << base + QStringLiteral(".svg");
        menuItem(box, "savePictureAction")->trigger();
        return std::pair(readAll(base + QStringLiteral(".csv")),
                         readAll(base + QStringLiteral(".svg")));
    };
    const auto before = save(QStringLiteral("before"));
    const QImage shown = box->shownPicture();

    // Replaces the record in place while the chart of the old one is still on the box.
    pictures.data = synthesis(0.5, 3, 2.5, 6, 0.1);
    const auto after = save(QStringLiteral("after"));
    QCOMPARE(pictures.messages.boxes.size(), 0);
    // The files could also be equal because both are broken, so the number of lines is checked: 1
    // + 51, for N = 50.
    QCOMPARE(before.first.count('\n'), qsizetype(52)); // the column names and N+1 rows
    QCOMPARE(after.first, before.first);
    QCOMPARE(after.second, before.second);
    QCOMPARE(box->shownPicture(), shown);

    QWidget *form = box->window();
    // Closing forgets the old chart; after showing the window again, the click starts from the
    // record as it is now.
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("ExitButton")), Qt::LeftButton);
    form->show();
    pictures.calculate(window);
    const auto renewed = save(QStringLiteral("renewed"));
    QCOMPARE(pictures.messages.boxes.size(), 0);
    QCOMPARE(renewed.first.count('\n'), qsizetype(52));
    // The new record really gives other files. Without this, the equality above would prove
    // nothing about which record was used.
    QVERIFY(renewed.first != before.first);
    QVERIFY(renewed.second != before.second);
}

// A chart that a fault ended on the box (every sample 0) is saved as far as it was drawn: its
// series computed again meet the fault at the same place, which is not reported again.
void TestPictureFiles::interruptedChartIsSavedAsShown() {
    Pictures pictures;
    pictures.calcOpt.findChild<QLineEdit *>(QStringLiteral("y0Edit"))->setText(QStringLiteral("0"));
    pictures.calcOpt.findChild<QLineEdit *>(QStringLiteral("y1Edit"))->setText(QStringLiteral("0"));
    pictures.calculate(QStringLiteral("calcopt"));
    QCOMPARE(pictures.messages.boxes.size(), 1);
    PaintBox *box = pictures.box(QStringLiteral("calcopt"));
    filetest::ScriptedDialogs dialogs;
    const QString path = dir_.filePath(QStringLiteral("interrupted.svg"));
    dialogs.answers << path;
    menuItem(box, "savePictureAction")->trigger();
    // Still the one box from the click: the save ran into the same fault and kept quiet about it.
    QCOMPARE(pictures.messages.boxes.size(), 1);

    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    const QImage shown = box->shownPicture();
    QImage rendered(shown.size(), QImage::Format_ARGB32);
    rendered.fill(Qt::transparent);
    QPainter painter(&rendered);
    renderer.render(&painter);
    painter.end();
    const double share = differingShare(rendered, shown, 96);
    QVERIFY2(share < 0.02, qPrintable(QString::number(share)));
    // Something of the chart was drawn: the picture is not the empty box.
    QVERIFY(differingShare(shown, pictures.box(QStringLiteral("model"))->shownPicture(), 0) > 0);
}

void TestPictureFiles::stoppedSaveWritesNothing_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("stage"); // stopped as it begins
    // A data file computes the series again; a picture file paints what the click kept.
    QTest::addRow("optimal control, data") << "calcopt"
                                           << "saveDataAction"
                                           << "stopped.csv" << kalvor::simulationStage();
    QTest::addRow("tuning, data") << "model"
                                  << "saveDataAction"
                                  << "stopped.csv" << kalvor::tuningStage(1);
    // The three picture types share one stage, the painting, as they need no series. The file name
    // is put after the window's name, so the rows do not meet in the shared folder.
    for (const char *file : {"stopped.svg", "stopped.pdf", "stopped.png"}) {
        QTest::addRow("optimal control, %s", file)
            << "calcopt"
            << "savePictureAction" << file << kalvor::pictureWritingStage();
        QTest::addRow("tuning, %s", file)
            << "model"
            << "savePictureAction" << file << kalvor::pictureWritingStage();
    }
}

// "Отменить" pressed while a save computes the chart's series again, or paints its picture,
// ends the save: the old file stays whole, no temporary is left, no box is shown, the series
// are freed.
void TestPictureFiles::stoppedSaveWritesNothing() {
    QFETCH(QString, window);
    QFETCH(QString, action);
    QFETCH(QString, file);
    QFETCH(QString, stage);
    Pictures pictures;
    // The two windows are reached through their common base, which has the observer of the stages.
    TSimulationForm *form = window == QLatin1String("calcopt")
                                ? static_cast<TSimulationForm *>(&pictures.calcOpt)
                                : static_cast<TSimulationForm *>(&pictures.model);
    // So many samples give the save enough work to run beside the window, where its progress panel
    // can be clicked.
    form->findChild<QLineEdit *>(QStringLiteral("NEdit"))->setText(QStringLiteral("1000000"));
    pictures.calculate(window);
    QCOMPARE(pictures.messages.boxes.size(), 0);

    const QString path = dir_.filePath(window + QLatin1Char('-') + file);
    const QByteArray old = "old file\r\n";
    QVERIFY(writeBytes(path, old));
    // Makes the worker wait at the chosen stage until the button has been pressed. Without it the
    // save could be over before the click arrives, and the test would depend on the speed of the
    // machine.
    std::binary_semaphore pressed(0);
    bool pressedMeanwhile = false; // recorded on the worker, checked on this thread
    QStringList stages;
    form->setStageObserver([&](const QString &begun) {
        stages << begun;
        // Other stages pass without waiting.
        if (begun != stage)
            return;
        // The observer runs on the worker, but widgets may be touched on their own thread alone.
        // The click is therefore queued to the form and carried out by the events that the window
        // handles during the save.
        QMetaObject::invokeMethod(
            form,
            [&] {
                QTest::mouseClick(
                    form->findChild<kalvor::ProgressPanel *>(QStringLiteral("ProgressPanel"))
                        ->cancelButton(),
                    Qt::LeftButton);
                // Released after the click, so the worker goes on with the request to stop already
                // made.
                pressed.release();
            },
            Qt::QueuedConnection);
        // The wait is limited, so that a window that handles no events during a save makes the
        // test fail after 20 seconds and not hang.
        pressedMeanwhile = pressed.try_acquire_for(std::chrono::seconds(20));
    });
    filetest::ScriptedDialogs dialogs;
    dialogs.answers << path;
    // The setting holds for the whole program, so it is turned back right after the save, before
    // any check can leave the test.
    kalvor::useNamedTemporariesOnly(true); // a temporary left would show in the folder
    menuItem(pictures.box(window), action.toLatin1().constData())->trigger();
    kalvor::useNamedTemporariesOnly(false);

    QVERIFY(pressedMeanwhile);
    // The save was stopped at the stage that the row names, with nothing begun before it.
    QCOMPARE(stages.first(), stage);
    // The names begin with a dot, so hidden files have to be asked for, or the list would be empty
    // in any case.
    QCOMPARE(QDir(dir_.path())
                 .entryList({QStringLiteral(".*kalvor-tmp-*")}, QDir::Files | QDir::Hidden)
                 .size(),
             0);
    // Stopped while computing, a data file does not get as far as its first line.
    QVERIFY(!stages.contains(kalvor::dataWritingStage(0)));
    QCOMPARE(pictures.messages.boxes.size(), 0);
    QCOMPARE(readAll(path), old);
    // Neither the stopped save nor the click before it still holds an array of samples.
    QCOMPARE(kalvor::SeriesArray::alive(), 0);
}

void TestPictureFiles::vectorFileFromTheKeptChart_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("suffix");
    for (const char *suffix : {"svg", "pdf"}) {
        QTest::addRow("optimal control, %s", suffix) << "calcopt" << suffix;
        QTest::addRow("tuning, %s", suffix) << "model" << suffix;
    }
}

// A vector file of a long chart holds the lines that the click kept, reduced per pixel column:
// nothing is computed again, each curve has at most four points per column, and Qt SVG and
// pdftoppm draw the same picture as from the whole polylines of every sample: pdftoppm the
// same pixels, Qt SVG up to the shade of a line's half-covered end pixels, which it darkens
// once for each line ending there (the whole polylines end many in a column, the reduced ones
// one or two).
void TestPictureFiles::vectorFileFromTheKeptChart() {
    QFETCH(QString, window);
    QFETCH(QString, suffix);
    Pictures pictures;
    TSimulationForm *form = window == QLatin1String("calcopt")
                                ? static_cast<TSimulationForm *>(&pictures.calcOpt)
                                : static_cast<TSimulationForm *>(&pictures.model);
    const std::int32_t N = 100000;
    form->findChild<QLineEdit *>(QStringLiteral("NEdit"))->setText(QString::number(N));
    // Attached for the click alone, this canvas records the drawing with its full polylines. It is
    // detached before the save, so that the save adds nothing to it.
    kalvor::RecordingCanvas whole;
    form->setRecorder(&whole);
    pictures.calculate(window);
    form->setRecorder(nullptr);
    QCOMPARE(pictures.messages.boxes.size(), 0);

    PaintBox *box = pictures.box(window);
    QStringList stages;
    bool offThread = true;
    QThread *const ui = QThread::currentThread();
    form->setStageObserver([&](const QString &stage) {
        stages << stage;
        offThread = offThread && QThread::currentThread() != ui;
    });
    // A running count of the arrays obtained so far. If it is the same after the save, not one
    // series was allocated, and so none was computed again.
    const std::int64_t obtained = kalvor::SeriesArray::obtained();
    filetest::ScriptedDialogs dialogs;
    const QString path = dir_.filePath(window + QStringLiteral("-kept.") + suffix);
    dialogs.answers << path;
    menuItem(box, "savePictureAction")->trigger();
    QCOMPARE(pictures.messages.boxes.size(), 0);
    QCOMPARE(kalvor::SeriesArray::obtained(), obtained);
    // Exactly one stage: a computation would have announced its own before it.
    QCOMPARE(stages, QStringList{kalvor::pictureWritingStage()});
    QVERIFY(offThread);

    // The same picture from every sample.
    const QString wholePath = dir_.filePath(window + QStringLiteral("-whole.") + suffix);
    {
        // The block closes the file, so that the size read below is that of everything written.
        QFile file(wholePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Replays the recorded calls in their own coordinates, so the width and height offered to
        // it are not needed.
        const kalvor::PictureDrawing drawing = [&](kalvor::Canvas &canvas, int, int) {
            kalvor::replayCalls(whole.calls, canvas);
        };
        // The font, the background, the size and the title are those of the box, so that the two
        // files differ in nothing but the number of points.
        const QColor background = box->palette().color(QPalette::Window);
        QVERIFY(suffix == QLatin1String("svg")
                    ? kalvor::writeSvg(file, box->width(), box->height(), box->font(), background,
                                       box->accessibleName(), drawing)
                    : kalvor::writePdf(file, box->width(), box->height(), box->font(), background,
                                       box->accessibleName(), drawing));
    }
    const qint64 keptSize = QFileInfo(path).size(), wholeSize = QFileInfo(wholePath).size();
    qInfo("%s file of %d samples: %lld bytes, from every sample %lld bytes", qPrintable(suffix),
          N + 1, keptSize, wholeSize);
    QVERIFY(keptSize <= wholeSize);

    const QSize size = box->size() * box->devicePixelRatioF();
    QImage kept, all;
    if (suffix == QLatin1String("svg")) {
        kept = renderedSvg(path, size);
        all = renderedSvg(wholePath, size);
        const QMap<QString, qint64> keptPoints = polylinePoints(readAll(path));
        const QMap<QString, qint64> wholePoints = polylinePoints(readAll(wholePath));
        // One colour for each of the four curves; the axes and texts are not counted.
        for (const QColor &curve : {kalvor::colors::green, kalvor::colors::blue,
                                    kalvor::colors::red, kalvor::colors::yellow}) {
            // name() gives the form "#rrggbb", in which polylinePoints has its keys.
            const QString stroke = curve.name();
            QVERIFY2(keptPoints.value(stroke) > 0, qPrintable(stroke));
            // A box 400 pixels wide allows 1600 points for a curve, against 100 001 samples.
            QVERIFY2(
                keptPoints.value(stroke) <= 4 * box->width(),
                qPrintable(stroke + QLatin1Char(' ') + QString::number(keptPoints.value(stroke))));
            QVERIFY(wholePoints.value(stroke) >= keptPoints.value(stroke));
        }
    } else {
        // Both files go through the same command at the same size, so a difference in the pages
        // comes from the files.
        for (const QString &file : {path, wholePath}) {
            const QString png = file + QStringLiteral("-page");
            QCOMPARE(run(QStringLiteral("pdftoppm"),
                         {QStringLiteral("-r"), QString::number(96 * box->devicePixelRatioF()),
                          QStringLiteral("-scale-to-x"), QString::number(size.width()),
                          QStringLiteral("-scale-to-y"), QString::number(size.height()),
                          QStringLiteral("-png"), QStringLiteral("-singlefile"), file, png}),
                     QString());
            (file == path ? kept : all) = QImage(png + QStringLiteral(".png"));
        }
    }
    const Difference difference = compare(kept, all);
    qInfo("%lld pixels differ, by at most %d; %lld drawn in one only", difference.differing,
          difference.most, difference.drawnInOne);
    // No line may reach a pixel in one picture that stays white in the other; differences in shade
    // are judged apart.
    QCOMPARE(difference.drawnInOne, 0);
    QVERIFY(difference.most <= 64);
    // pdftoppm fills a path's whole outline once: there the pictures are the same.
    if (suffix == QLatin1String("pdf"))
        QCOMPARE(difference.differing, 0);
}

void TestPictureFiles::replaceQuestionForACompletedName_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written"); // the name with the type's suffix
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("replace"); // the answer to the question
    QTest::addColumn<bool>("asked");
    // The suffix is added to the name and does not take the place of the one typed: "pic.jpg"
    // becomes "pic.jpg.png".
    QTest::newRow("another suffix, replaced") << "savePictureAction"
                                              << "pic.jpg"
                                              << "pic.jpg.png" << true << true << true;
    QTest::newRow("another suffix, kept") << "savePictureAction"
                                          << "pic.jpg"
                                          << "pic.jpg.png" << true << false << true;
    // Without an existing file no question is expected, and the answer in the row goes unused.
    QTest::newRow("another suffix, no such file") << "savePictureAction"
                                                  << "pic.jpg"
                                                  << "pic.jpg.png" << false << false << false;
    // The name stays as typed, so the file dialog has already asked about this very file, and a
    // second question would be one too many.
    QTest::newRow("the type's suffix: the dialog asked") << "savePictureAction"
                                                         << "pic.png"
                                                         << "pic.png" << true << false << false;
    QTest::newRow("data without a suffix, replaced") << "saveDataAction"
                                                     << "data"
                                                     << "data.csv" << true << true << true;
    QTest::newRow("data without a suffix, kept") << "saveDataAction"
                                                 << "data"
                                                 << "data.csv" << true << false << true;
}

// A name that gets its type's suffix after the dialog names another file than the dialog
// asked about: an existing one is replaced only after the program's own question, asked once;
// "Отмена" brings the dialog back with the name as typed, and the old file stays.
void TestPictureFiles::replaceQuestionForACompletedName() {
    QFETCH(QString, action);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(bool, exists);
    QFETCH(bool, replace);
    QFETCH(bool, asked);
    Pictures pictures;
    pictures.calculate(QStringLiteral("calcopt"));
    // A folder for each row, since several rows use the same names and differ in whether the file
    // exists.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.filePath(written);
    const QByteArray old = "old file\r\n";
    if (exists)
        QVERIFY(writeBytes(target, old));
    filetest::ScriptedDialogs dialogs;
    dialogs.answers << folder.filePath(typed);
    dialogs.replaceAnswers << replace;
    menuItem(pictures.box(QStringLiteral("calcopt")), action.toLatin1().constData())->trigger();

    QCOMPARE(pictures.messages.boxes.size(), 0);
    // Compares the list of paths: the question names the completed file, not the typed one, and
    // comes once or not at all.
    QCOMPARE(dialogs.replaceQuestions, asked ? QStringList{target} : QStringList());
    const bool keptOld = asked && !replace;
    // Checked both ways: the old contents are there if they were kept, and are gone if the file
    // was replaced or is new.
    QCOMPARE(readAll(target) == old, keptOld);
    if (keptOld) {
        // Asked for a name again, from the one typed; that answer was "Отмена".
        QCOMPARE(dialogs.questions.size(), 2);
        QCOMPARE(dialogs.questions[1].proposedPath, folder.filePath(typed));
    } else {
        QCOMPARE(dialogs.questions.size(), 1);
        QVERIFY(QFileInfo(target).size() > 0);
    }
    // Nothing may be left under the name as typed, which is not the name that was agreed on.
    if (typed != written)
        QVERIFY(!QFileInfo::exists(folder.filePath(typed)));
}

// The program's own question is a plain-text box whose "Отмена" keeps the file.
void TestPictureFiles::replaceQuestionIsPlainText() {
    // The tags are part of the name. In a box that takes rich text they would vanish and make the
    // word bold; as plain text the user sees the real name.
    const QString path = dir_.filePath(QStringLiteral("<b>рисунок</b>.png"));
    for (const bool replace : {false, true}) {
        QString shown;
        // Starts with the wrong value, so that the check below cannot pass unless the box was
        // really read.
        Qt::TextFormat format = Qt::RichText;
        // replaceFile does not return until its box is answered, so the answer has to come from
        // within: the timer fires in the event loop of the box and presses the button.
        QTimer answering;
        answering.setInterval(10);
        QObject::connect(&answering, &QTimer::timeout, [&] {
            // Gives null while no box is open or another kind of window is active; the timer then
            // tries again after 10 ms.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopped before the click, so that no further tick looks for a box that is closing.
            answering.stop();
            shown = box->text();
            format = box->textFormat();
            for (QAbstractButton *button : box->buttons())
                if (button->text() ==
                    (replace ? QStringLiteral("Заменить") : QStringLiteral("Отмена")))
                    button->click();
        });
        answering.start();
        kalvor::QtFileDialogs dialogs;
        QCOMPARE(dialogs.replaceFile(nullptr, path), replace);
        QCOMPARE(shown, QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(path));
        QCOMPARE(format, Qt::PlainText);
    }
}

void TestPictureFiles::dataFileTypes_data() {
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<QList<qint64>>("steps");
    QTest::newRow("51 samples") << qint64(51) << QList<qint64>{1};
    // The limit from below: every 10th of 9990 leaves 999 samples, one too few to be offered.
    QTest::newRow("9 990 samples") << qint64(9990) << QList<qint64>{1};
    // Every 10th of 10 000 leaves exactly 1000, which is enough; every 100th would leave 100.
    QTest::newRow("10 000 samples") << qint64(10000) << QList<qint64>{1, 10};
    QTest::newRow("200 001 samples") << qint64(200001) << QList<qint64>{1, 10, 100};
    // Every 100 000th leaves 2001 samples, every millionth would leave 201, so the list ends at
    // 100 000.
    QTest::newRow("2·10^8 + 1 samples")
        << qint64(200000001) << QList<qint64>{1, 10, 100, 1000, 10000, 100000};
}

// Every sample first, then every 10th, 100th, ... while 1000 samples are kept, each with the
// most bytes of its file, which a file of the longest numbers reaches.
void TestPictureFiles::dataFileTypes() {
    QFETCH(qint64, rows);
    QFETCH(QList<qint64>, steps);
    const std::vector<kalvor::DataChoice> choices = kalvor::dataChoices(5, rows);
    QList<qint64> offered;
    for (const kalvor::DataChoice &choice : choices) {
        offered << choice.step;
        QVERIFY2(choice.filter.endsWith(QStringLiteral(" (*.csv)")), qPrintable(choice.filter));
        // The size in the text is worked out from the same bound that the file is measured against
        // below.
        QVERIFY2(choice.filter.contains(
                     kalvor::byteSizeText(kalvor::mostCsvBytes(5, rows, choice.step))),
                 qPrintable(choice.filter));
        QCOMPARE(kalvor::filterSuffix(choice.filter), QStringLiteral("csv"));
    }
    QCOMPARE(offered, steps);
    QVERIFY(choices.front().filter.startsWith(QStringLiteral("Данные CSV, каждый отсчёт — до ")));

    // A file of the longest numbers there are fills the bound to its last byte.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The smallest normal double, negated. Written out it takes 24 characters: the sign, 17
    // digits, the point and "e-308".
    const double longest = -2.2250738585072014e-308;
    const std::vector<kalvor::CsvColumn> columns{{QStringLiteral("t"), longest},
                                                 {QStringLiteral("X1"), longest},
                                                 {QStringLiteral("X2"), longest},
                                                 {QStringLiteral("Y"), longest},
                                                 {QStringLiteral("U"), longest}};
    // The bound is proportional to the rows, so 20 001 are enough to test it; 200 million would
    // make a huge buffer.
    const std::int64_t few = std::min<qint64>(rows, 20001);
    QVERIFY(kalvor::writeCsv(buffer, columns, few, {}, 10));
    // A row has five numbers of 24 bytes, four commas and a line end of two: 120 + 4 + 2 = 126.
    // The length of the header is measured in the file itself.
    const qint64 rowBytes = 5 * 24 + 4 + 2, headerBytes = bytes.indexOf("\r\n") + 2;
    // The bound allows a full row for the header, which is taken off here. For 51 samples every
    // 10th gives rows 0 to 50, that is 6 · 126 = 756 bytes, and the bound is 882.
    QCOMPARE(qint64(bytes.size()) - headerBytes, kalvor::mostCsvBytes(5, few, 10) - rowBytes);
}

// Every 10th sample of a chart of 200 001, read back by Python's csv and numpy
// (check_csv.py): rows 0, 10, ..., 200 000, each bit for bit; the file no larger than the
// dialog said.
void TestPictureFiles::everyTenthSampleForPython() {
    const QString folder = QString::fromLocal8Bit(qgetenv("KALVOR_CSV_FOLDER"));
    if (folder.isEmpty())
        QSKIP("KALVOR_CSV_FOLDER names the folder that check_csv.py reads");
    QVERIFY(QDir().mkpath(folder));
    Pictures pictures;
    const std::int32_t N = 200000;
    pictures.calcOpt.findChild<QLineEdit *>(QStringLiteral("NEdit"))->setText(QString::number(N));
    pictures.calculate(QStringLiteral("calcopt"));
    const std::vector<kalvor::DataChoice> choices = kalvor::dataChoices(5, N + 1);
    // Needed before choices[1] is touched, as an index past the end is undefined behaviour.
    QVERIFY(choices.size() >= 2);
    QCOMPARE(choices[1].step, std::int64_t{10});
    filetest::ScriptedDialogs dialogs;
    // The step is chosen in the dialog as a file type: the text of the filter is what tells the
    // program to write every 10th sample.
    dialogs.filter = choices[1].filter;
    const QString path = folder + QStringLiteral("/calcopt-every-10th.csv");
    dialogs.answers << path;
    menuItem(pictures.box(QStringLiteral("calcopt")), "saveDataAction")->trigger();
    QCOMPARE(pictures.messages.boxes.size(), 0);
    QStringList filters;
    for (const kalvor::DataChoice &choice : choices)
        filters << choice.filter;
    QCOMPARE(dialogs.questions[0].filters, filters);
    // The dialog opens with every sample selected, so thinning the data takes a choice by the
    // user.
    QCOMPARE(dialogs.questions[0].selectedFilter, filters.constFirst());
    QVERIFY(QFileInfo(path).size() <= kalvor::mostCsvBytes(5, N + 1, 10));

    const TRegulatorData &data = pictures.data;
    std::vector<double> T(N + 1), X1(N + 1), X2(N + 1), Y(N + 1), U(N + 1);
    const kalvor::OptimalLoop loop = kalvor::optimalLoop(data, 10, 3);
    kalvor::callLibrary([&] {
        RK2(N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, 5, T.data(), X1.data(), X2.data());
    });
    // Computed over all the samples and thinned out afterwards, as a run with fewer steps would
    // give other numbers and not a selection of these.
    kalvor::optimalOutputAndControl(data, loop, N, X1.data(), X2.data(), Y.data(), U.data());
    std::vector<std::vector<double>> columns{T, X1, X2, Y, U};
    for (auto &column : columns) {
        std::vector<double> every;
        // Takes 0, 10, ..., 200 000. The last sample is included because N is a multiple of 10.
        for (std::size_t i = 0; i < column.size(); i += 10)
            every.push_back(column[i]);
        column = every;
    }
    // 200 000 / 10 + 1 = 20 001 rows.
    QCOMPARE(columns[0].size(), std::size_t(N / 10 + 1));
    QVERIFY(writeExpected(folder + QStringLiteral("/calcopt-every-10th"),
                          QStringLiteral("t,X1,X2,Y,U"), columns));
}

// Creates the QApplication that the windows need and runs the slots. The .moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPictureFiles)
#include "test_picture_files.moc"
