// What keeps a user's work from being misread or lost, in the four windows as the program
// makes them: a wrong number named by its box, the minus signs of typesetting, the guide's
// values pasted.
#include "DesignFile.h"
#include "PaintBox.h"
#include "test_file_support.h"
#include "test_program_support.h"

#include "ResultBox.h"

#include "RecentDesigns.h"
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QXmlStreamReader>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <semaphore>

namespace {

const QString badNumber = QStringLiteral("Неверно введено число!");
const QString badCoefficient = QStringLiteral("Не введено или неверно введено число!");

// The four windows, the main one shown and its record filled by a synthesis when asked.
struct ShownProgram : Program {
    explicit ShownProgram(bool synthesized = false) {
        main.setTaskWindows(&calcOpt, &dCurve, &model);
        main.show();
        if (!QTest::qWaitForWindowExposed(&main))
            qWarning("the main window was not exposed");
        if (synthesized)
            button("main", "GetCoefButton")->click();
    }
    QLineEdit *edit(const QString &window, const char *name) {
        return this->window(window)->findChild<QLineEdit *>(QLatin1String(name));
    }
    QPushButton *button(const QString &window, const char *name) {
        return this->window(window)->findChild<QPushButton *>(QLatin1String(name));
    }
};

// A paint device that keeps the texts drawn on it.
class TextRecorder final : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : size_(size) {}
    QPaintEngine *paintEngine() const override { return &engine_; }
    QStringList texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        default:
            return 0;
        }
    }

private:
    struct Engine final : QPaintEngine {
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &,
                       Qt::ImageConversionFlags) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
        Type type() const override { return User; }
        QStringList texts;
    };
    QSize size_;
    mutable Engine engine_;
};

// The texts that a box draws.
QStringList drawnTexts(QWidget *widget) {
    TextRecorder recorder(widget->size());
    widget->render(&recorder, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return recorder.texts();
}

} // namespace

class TestUserWork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // First: a main window closed ends the event loops (QCoreApplication::exit), and a box
    // shown after that would not wait for its answer.
    void questionBox();
    // Before any main window is closed outside a running event loop, for the same reason: the
    // long work's own event loop would end at once.
    void windowsClosedDuringWork_data();
    void windowsClosedDuringWork();
    void recomputeWithoutTheButtons_data();
    void recomputeWithoutTheButtons();
    void cancelledDataFileKeepsTheOldOne();
    void wrongNumberNamesItsBox_data();
    void wrongNumberNamesItsBox();
    void minusSignsOfTypesetting_data();
    void minusSignsOfTypesetting();
    void guideValuesPasted();
    void resultsFitTheirBoxes_data();
    void resultsFitTheirBoxes();
    void fittedNumberTexts_data();
    void fittedNumberTexts();
    void nothingStaleAfterOpening();
    void titleNamesTheDesign();
    void unsavedChangesAsked_data();
    void unsavedChangesAsked();
    void noDesignFileNoQuestion();
    void recentDesigns();
    void brokenRecentListLeftAlone();

private:
    QTemporaryDir home_;
};

void TestUserWork::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The list of recent files in a home of this test's own, not the user's nor another test's.
    QVERIFY(home_.isValid());
    qputenv("HOME", QFile::encodeName(home_.path()));
    QStandardPaths::setTestModeEnabled(true);
}

void TestUserWork::wrongNumberNamesItsBox_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("later"); // the boxes read after it
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const auto rows = [](const char *window, const char *button, const QStringList &order,
                         const char *text, const QString &message) {
        for (qsizetype i = 0; i < order.size(); ++i)
            QTest::addRow("%s, %s, %s", window, button, qPrintable(order[i]))
                << window << button << order[i] << order.mid(i + 1) << text << message;
    };
    rows("main", "RankButton",
         {"kx11Edit", "kx12Edit", "kx21Edit", "kx22Edit", "ku1Edit", "ku2Edit", "ky1Edit",
          "ky2Edit"},
         "1.5", badNumber);
    rows("main", "GetCoefButton", {"qEdit", "a1Edit", "a2Edit", "b0Edit", "b1Edit"}, "",
         badCoefficient);
    for (const char *window : {"calcopt", "model"})
        rows(window, "CalcButton", {"y0Edit", "y1Edit", "t1Edit", "NEdit"}, "2,5x", badCoefficient);
    QTest::newRow("calcopt, N beyond 32 bits")
        << "calcopt"
        << "CalcButton"
        << "NEdit" << QStringList() << "4294967296" << badCoefficient;
}

// After the error box, the keyboard is in the box that did not convert, its text selected,
// also when another control had the focus and the boxes read after it are wrong too.
void TestUserWork::wrongNumberNamesItsBox() {
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, box);
    QFETCH(QStringList, later);
    QFETCH(QString, text);
    QFETCH(QString, message);
    ShownProgram program(true);
    QWidget *form = program.window(window);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QLineEdit *wrong = program.edit(window, qPrintable(box));
    QVERIFY(wrong);
    wrong->setText(text);
    for (const QString &name : later)
        program.edit(window, qPrintable(name))->setText(QStringLiteral("тоже неверно"));
    QPushButton *pressed = program.button(window, qPrintable(button));
    pressed->setFocus();
    program.messages.boxes.clear();
    pressed->click();
    QCOMPARE(program.messages.boxes.size(), 1);
    QCOMPARE(program.messages.boxes[0].text, message);
    QCOMPARE(form->focusWidget(), wrong);
    QCOMPARE(wrong->selectedText(), text);
    QCOMPARE(wrong->text(), text);
}

void TestUserWork::minusSignsOfTypesetting_data() {
    QTest::addColumn<QChar>("minus");
    QTest::newRow("hyphen-minus") << QChar(u'-');
    QTest::newRow("minus sign U+2212") << QChar(u'\u2212');
    QTest::newRow("figure dash U+2012") << QChar(u'\u2012');
    QTest::newRow("en dash U+2013") << QChar(u'\u2013');
    QTest::newRow("small hyphen-minus U+FE63") << QChar(u'\uFE63');
    QTest::newRow("full-width hyphen-minus U+FF0D") << QChar(u'\uFF0D');
}

// A negative number written with any of the signs computes as with the hyphen-minus.
void TestUserWork::minusSignsOfTypesetting() {
    QFETCH(QChar, minus);
    const auto results = [](ShownProgram &program) {
        QStringList out;
        for (const char *name : {"RankUEdit", "RankYEdit", "A11Edit", "A12Edit", "A22Edit"})
            out << program.edit("main", name)->text();
        return out;
    };
    ShownProgram plain;
    ShownProgram typeset;
    for (ShownProgram *program : {&plain, &typeset}) {
        const QString sign = program == &plain ? QStringLiteral("-") : QString(minus);
        program->edit("main", "kx21Edit")->setText(sign + QStringLiteral("3"));
        program->edit("main", "kx22Edit")->setText(sign + QStringLiteral("2,5"));
        program->edit("main", "ku1Edit")
            ->setText(QStringLiteral("1E") + sign + QStringLiteral("1"));
        program->edit("main", "b1Edit")->setText(sign + QStringLiteral("0,1"));
        program->edit("calcopt", "y0Edit")->setText(sign + QStringLiteral("10"));
        program->button("main", "RankButton")->click();
        program->button("main", "GetCoefButton")->click();
        program->button("calcopt", "CalcButton")->click();
        QCOMPARE(program->messages.boxes.size(), 0);
    }
    QCOMPARE(results(typeset), results(plain));
    QVERIFY(!results(typeset).contains(QString()));
}

// The start values of the guide's rank test section, as the guide writes them (the minus sign
// of Russian typesetting, U+2212), copied and pasted into the boxes, compute.
void TestUserWork::guideValuesPasted() {
    QFile guide(QStringLiteral(KALVOR_GUIDE_RU));
    QVERIFY(guide.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(guide.readAll()).replace(QLatin1Char('\n'), ' ');
    const QRegularExpression sentence(QStringLiteral("при запуске: (kx21 = [^)]*)\\)"));
    const QRegularExpressionMatch found = sentence.match(text);
    QVERIFY2(found.hasMatch(), "the guide's start values");
    const QRegularExpression value(QStringLiteral("(k[xuy]\\d+) = ([^ ,]+(?:,\\d+)?)"));
    ShownProgram program;
    int pasted = 0;
    bool minusSeen = false;
    for (auto it = value.globalMatch(found.captured(1)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QLineEdit *box = program.edit("main", qPrintable(m.captured(1) + QStringLiteral("Edit")));
        QVERIFY(box);
        minusSeen = minusSeen || m.captured(2).contains(QChar(u'\u2212'));
        QApplication::clipboard()->setText(m.captured(2));
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text(), m.captured(2));
        ++pasted;
    }
    QCOMPARE(pasted, 4);
    QVERIFY(minusSeen);
    program.button("main", "RankButton")->click();
    QCOMPARE(program.messages.boxes.size(), 0);
    QCOMPARE(program.edit("main", "RankUEdit")->text(), QStringLiteral("2"));
}

void TestUserWork::resultsFitTheirBoxes_data() {
    QTest::addColumn<QStringList>("inputs");    // q, a1, a2, b0, b1
    QTest::addColumn<QStringList>("exponents"); // of A11, A12, A22; empty where none
    QTest::newRow("a1 = 900, a2 = 60")
        << QStringList{"0,15", "900", "60", "6", "0,1"} << QStringList{"", "", "E-6"};
    QTest::newRow("q = 0") << QStringList{"0", "3", "2,5", "6", "0,1"}
                           << QStringList{"E-", "E-", "E-"};
}

// A value wider than its box is drawn with its exponent; the box's text, its copy, its tooltip
// and what a screen reader hears are the whole value.
void TestUserWork::resultsFitTheirBoxes() {
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, exponents);
    ShownProgram program;
    const char *const inputBoxes[] = {"qEdit", "a1Edit", "a2Edit", "b0Edit", "b1Edit"};
    for (int i = 0; i < 5; ++i)
        program.edit("main", inputBoxes[i])->setText(inputs[i]);
    program.button("main", "GetCoefButton")->click();
    program.button("main", "GetCoefButton")->setFocus();
    const char *const resultBoxes[] = {"A11Edit", "A12Edit", "A22Edit"};
    int shortenedBoxes = 0;
    for (int i = 0; i < 3; ++i) {
        QLineEdit *box = program.edit("main", resultBoxes[i]);
        const QString value = box->text();
        QVERIFY(!value.isEmpty());
        const QStringList drawn = drawnTexts(box);
        QCOMPARE(drawn.size(), 1);
        if (!exponents[i].isEmpty()) {
            const QString tail = value.mid(value.indexOf(QLatin1Char('E')));
            QVERIFY2(tail.startsWith(exponents[i]), qPrintable(value));
            QVERIFY2(drawn[0].endsWith(QChar(0x2026) + tail), qPrintable(drawn[0]));
            ++shortenedBoxes;
        }
        // The drawn text fits where the whole one did not, and starts as the value does.
        QVERIFY2(box->fontMetrics().horizontalAdvance(drawn[0]) < box->width(),
                 qPrintable(drawn[0]));
        QVERIFY(value.startsWith(drawn[0].left(3)));
        QCOMPARE(box->toolTip(), value);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Value), value);
        QApplication::clipboard()->clear();
        box->selectAll();
        box->copy();
        QCOMPARE(QApplication::clipboard()->text(), value);
        box->deselect();
        // With the focus, the box shows the whole text to move through.
        box->setFocus();
        QCOMPARE(drawnTexts(box).join(QString()), value);
        program.button("main", "GetCoefButton")->setFocus();
    }
    QVERIFY(shortenedBoxes > 0);
    const QString shots = qEnvironmentVariable("KALVOR_SHOTS");
    if (!shots.isEmpty())
        QVERIFY(program.main.grab().save(
            shots + QStringLiteral("/results-fit-%1.png").arg(QTest::currentDataTag())));
    // A value that fits is drawn whole.
    program.button("main", "RankButton")->click();
    QCOMPARE(drawnTexts(program.edit("main", "RankUEdit")), QStringList{QStringLiteral("2")});
}

void TestUserWork::fittedNumberTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start"); // what the drawn text starts with
    QTest::addColumn<QString>("end");   // and ends with
    QTest::newRow("exponent") << "-1,38888469330346E-6"
                              << "-1,"
                              << "…E-6";
    QTest::newRow("large exponent") << "7,19424460431655E-17"
                                    << "7,"
                                    << "…E-17";
    QTest::newRow("fraction") << "0,0865065316614462"
                              << "0,08"
                              << "…";
    QTest::newRow("long integer part") << "123456789012345,5"
                                       << "1,2"
                                       << "…E14";
    QTest::newRow("negative long integer") << "-123456789012345"
                                           << "-1,2"
                                           << "…E14";
}

// The shortened text keeps the order of magnitude in a width of a few characters.
void TestUserWork::fittedNumberTexts() {
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    const QFontMetrics metrics(QApplication::font());
    const int width = metrics.horizontalAdvance(QStringLiteral("0,000000E-00"));
    const QString fitted = kalvor::fittedNumberText(text, metrics, width, QStringLiteral(","));
    QVERIFY2(fitted.startsWith(start) && fitted.endsWith(end), qPrintable(fitted));
    QVERIFY2(metrics.horizontalAdvance(fitted) <= width, qPrintable(fitted));
    QCOMPARE(kalvor::fittedNumberText(text, metrics, 10000, QStringLiteral(",")), text);
}

// After a design is opened nothing on screen belongs to the design before it: the results, the
// record, "Решить" and the task windows are as at start; the opened texts are in the boxes.
void TestUserWork::nothingStaleAfterOpening() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("другой.kalvor"));
    ShownProgram program(true);
    program.edit("main", "a1Edit")->setText(QStringLiteral("900"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kalvor::designText(program.main.design()));
    }
    program.edit("main", "a1Edit")->setText(QStringLiteral("3"));
    program.button("main", "RankButton")->click();
    program.button("main", "GetCoefButton")->click();
    QVERIFY(program.button("main", "GoButton")->isEnabled());
    for (const char *key : {"calcopt", "model"}) {
        program.window(key)->show();
        program.button(key, "CalcButton")->click();
        QVERIFY(program.button(key, "ExitButton")->isVisible());
        QVERIFY(program.window(key)->findChild<kalvor::PaintBox *>()->hasData());
    }
    program.dCurve.show();
    QCOMPARE(program.messages.boxes.size(), 0);

    filetest::ScriptedDialogs dialogs;
    dialogs.answers << path;
    program.main.findChild<QAction *>(QStringLiteral("openDesignAction"))->trigger();
    QCOMPARE(program.messages.boxes.size(), 0);
    QCOMPARE(program.edit("main", "a1Edit")->text(), QStringLiteral("900"));
    for (const char *name : {"RankUEdit", "RankYEdit", "A11Edit", "A12Edit", "A22Edit"})
        QCOMPARE(program.edit("main", name)->text(), QString());
    const TRegulatorData &data = program.main.regulatorData();
    for (double field : {data.q, data.a1, data.a2, data.b0, data.b1, data.A11, data.A12, data.A22,
                         data.k1, data.k2, data.r0, data.r1})
        QCOMPARE(field, 0.0);
    QVERIFY(!program.button("main", "GoButton")->isEnabled());
    for (const char *key : {"calcopt", "dcurve", "model"})
        QVERIFY2(!program.window(key)->isVisible(), key);
    for (const char *key : {"calcopt", "model"}) {
        QVERIFY(program.button(key, "CalcButton")->isVisibleTo(program.window(key)));
        QVERIFY(!program.button(key, "ExitButton")->isVisibleTo(program.window(key)));
        auto *box = program.window(key)->findChild<kalvor::PaintBox *>(QStringLiteral("pbox"));
        QVERIFY(!box->hasData());
    }
    // The synthesis of the opened design opens the way again, to its own results.
    program.button("main", "GetCoefButton")->click();
    QVERIFY(program.button("main", "GoButton")->isEnabled());
    QCOMPARE(program.main.regulatorData().a1, 900.0);
}

namespace {

// Answers "Сохранить изменения…?" with `answer` and counts the questions.
struct ScriptedQuestion {
    TMainForm::SaveAnswer answer = TMainForm::SaveAnswer::Cancel;
    QStringList asked;
    ScriptedQuestion() {
        TMainForm::setSaveQuestion([this](QWidget *, const QString &text) {
            asked << text;
            return answer;
        });
    }
    ~ScriptedQuestion() { TMainForm::setSaveQuestion({}); }
    ScriptedQuestion(const ScriptedQuestion &) = delete;
    ScriptedQuestion &operator=(const ScriptedQuestion &) = delete;
};

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Once a design file is saved, the title names it and marks changes; a save is confirmed in the
// status bar and to a screen reader.
void TestUserWork::titleNamesTheDesign() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ShownProgram program;
    QCOMPARE(program.main.windowTitle(), QStringLiteral("Kalvor"));
    program.edit("main", "qEdit")->setText(QStringLiteral("0,3"));
    QVERIFY(!program.main.isWindowModified()); // no design file yet: nothing to compare with
    filetest::ScriptedDialogs dialogs;
    dialogs.answers << dir.filePath(QStringLiteral("лаба.kalvor"));
    program.main.findChild<QAction *>(QStringLiteral("saveDesignAction"))->trigger();
    QCOMPARE(program.main.windowTitle(), QStringLiteral("лаба.kalvor[*] — Kalvor"));
    QVERIFY(!program.main.isWindowModified());
    auto *bar = program.main.findChild<QStatusBar *>();
    QVERIFY(bar && bar->isVisible());
    // At the window's foot, below every control.
    for (QWidget *control : program.main.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (control != bar && control->isVisible() && !control->geometry().isEmpty())
            QVERIFY2(control->geometry().bottom() < bar->geometry().top(),
                     qPrintable(control->objectName()));
    QCOMPARE(bar->geometry().bottom(), program.main.height() - 1);
    const QString confirmation =
        QStringLiteral("Проект сохранен: %1").arg(dir.filePath(QStringLiteral("лаба.kalvor")));
    QCOMPARE(bar->currentMessage(), confirmation);
    bool announced = false;
    for (QWidget *child : program.main.findChildren<QWidget *>())
        announced =
            announced || child->accessibleName() == QStringLiteral("Файл «лаба.kalvor» сохранён");
    QVERIFY(announced);
    // Every box of every window of the design counts; typing the old text back is no change.
    for (const auto &[key, name] : {std::pair{"main", "qEdit"}, std::pair{"model", "NEdit"},
                                    std::pair{"calcopt", "t1Edit"}}) {
        QLineEdit *box = program.edit(key, name);
        const QString old = box->text();
        box->setText(old + QStringLiteral("1"));
        QVERIFY2(program.main.isWindowModified(), name);
        box->setText(old);
        QVERIFY2(!program.main.isWindowModified(), name);
    }
    program.main.findChild<QComboBox *>()->setEditText(QStringLiteral("Моделирование"));
    QVERIFY(program.main.isWindowModified());
    program.main.findChild<QAction *>(QStringLiteral("saveDesignAction"))->trigger();
    QVERIFY(!program.main.isWindowModified());
}

void TestUserWork::unsavedChangesAsked_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    const struct {
        const char *name;
        TMainForm::SaveAnswer answer;
    } answers[] = {{"save", TMainForm::SaveAnswer::Save},
                   {"do not save", TMainForm::SaveAnswer::Discard},
                   {"cancel", TMainForm::SaveAnswer::Cancel}};
    for (const char *how : {"close", "Выход", "open another", "logout"})
        for (const auto &a : answers)
            QTest::addRow("%s, %s", how, a.name) << how << static_cast<int>(a.answer);
}

// Closing, "Выход", opening another design and a logout with unsaved changes ask; Save writes
// them, Don't save leaves the file, Cancel keeps everything as it was.
void TestUserWork::unsavedChangesAsked() {
    QFETCH(QString, how);
    QFETCH(int, answer);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("проект.kalvor"));
    const QString other = dir.filePath(QStringLiteral("другой.kalvor"));
    ShownProgram program;
    filetest::ScriptedDialogs dialogs;
    program.edit("main", "a1Edit")->setText(QStringLiteral("7"));
    dialogs.answers << other;
    program.main.findChild<QAction *>(QStringLiteral("saveDesignAsAction"))->trigger();
    program.edit("main", "a1Edit")->setText(QStringLiteral("3"));
    dialogs.answers << path;
    program.main.findChild<QAction *>(QStringLiteral("saveDesignAsAction"))->trigger();
    const QByteArray saved = fileBytes(path);
    program.edit("main", "qEdit")->setText(QStringLiteral("0,5"));
    QVERIFY(program.main.isWindowModified());

    ScriptedQuestion question;
    question.answer = static_cast<TMainForm::SaveAnswer>(answer);
    bool leftAlone = true;
    if (how == QLatin1String("close")) {
        program.main.close();
        leftAlone = program.main.isVisible();
    } else if (how == QLatin1String("Выход")) {
        program.button("main", "QuitButton")->click();
        leftAlone = program.main.isVisible();
    } else if (how == QLatin1String("open another")) {
        dialogs.answers << other;
        program.main.findChild<QAction *>(QStringLiteral("openDesignAction"))->trigger();
        leftAlone = program.edit("main", "a1Edit")->text() != QStringLiteral("7");
    } else {
        leftAlone = !program.main.commitData(true);
        QVERIFY(program.main.commitData(false)); // no way to ask: the session goes on
    }
    QCOMPARE(question.asked,
             QStringList{QStringLiteral("Сохранить изменения в проекте «проект.kalvor»?")});
    QCOMPARE(program.messages.boxes.size(), 0);
    const bool saves = question.answer == TMainForm::SaveAnswer::Save;
    const bool cancels = question.answer == TMainForm::SaveAnswer::Cancel;
    QCOMPARE(leftAlone, cancels);
    QCOMPARE(fileBytes(path) == saved, !saves);
    if (saves)
        QVERIFY(fileBytes(path).contains("\"qEdit\": \"0.5\""));
    if (cancels) {
        QCOMPARE(program.edit("main", "qEdit")->text(), QStringLiteral("0,5"));
        QVERIFY(program.main.isWindowModified());
        QCOMPARE(program.main.windowTitle(), QStringLiteral("проект.kalvor[*] — Kalvor"));
    }
}

// A run that never opened or saved a design file ends at once, as the program always did.
void TestUserWork::noDesignFileNoQuestion() {
    ShownProgram program;
    program.edit("main", "qEdit")->setText(QStringLiteral("0,5"));
    ScriptedQuestion question;
    QVERIFY(program.main.commitData(true));
    program.button("main", "QuitButton")->click();
    QVERIFY(!program.main.isVisible());
    QCOMPARE(question.asked, QStringList());
}

// The question as the user meets it: plain text, the three answers, Cancel on Escape.
void TestUserWork::questionBox() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ShownProgram program;
    filetest::ScriptedDialogs dialogs;
    dialogs.answers << dir.filePath(QStringLiteral("<b>а&lt;.kalvor"));
    program.main.findChild<QAction *>(QStringLiteral("saveDesignAction"))->trigger();
    program.edit("main", "qEdit")->setText(QStringLiteral("0,5"));
    QStringList buttons;
    QString text;
    bool plain = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(top);
            if (!box || !box->isVisible())
                continue;
            poll.stop();
            text = box->text();
            plain = box->textFormat() == Qt::PlainText;
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    poll.start(20);
    QVERIFY(!program.main.close());
    QCOMPARE(text, QStringLiteral("Сохранить изменения в проекте «<b>а&lt;.kalvor»?"));
    QVERIFY(plain);
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("Не сохранять"), QStringLiteral("Отмена"),
                                   QStringLiteral("Сохранить")}));
    QVERIFY(program.main.isVisible());
    QVERIFY(program.main.isWindowModified());
}

namespace {

// The hrefs of the list's bookmarks and, for each, the names of the programs that used it.
QMap<QString, QStringList> bookmarks(const QByteArray &xbel) {
    QMap<QString, QStringList> found;
    QXmlStreamReader reader(xbel);
    QString href;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("bookmark"))
            href = reader.attributes().value(QLatin1String("href")).toString();
        if (reader.name() == QLatin1String("application"))
            found[href] << reader.attributes().value(QLatin1String("name")).toString();
    }
    if (reader.hasError())
        found[QStringLiteral("error")] << reader.errorString();
    return found;
}

const char *const foreignList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/"
    "desktop-bookmarks\" xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <bookmark href=\"file:///tmp/notes.txt\" added=\"2026-01-01T00:00:00Z\" "
    "modified=\"2026-01-01T00:00:00Z\" visited=\"2026-01-01T00:00:00Z\">\n"
    "    <info><metadata owner=\"http://freedesktop.org\">"
    "<mime:mime-type type=\"text/plain\"/><bookmark:applications>"
    "<bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
    "modified=\"2026-01-01T00:00:00Z\" count=\"1\"/></bookmark:applications>"
    "</metadata></info>\n  </bookmark>\n</xbel>\n";

} // namespace

// Designs opened and saved go to the desktop's list of recent files, beside what other programs
// put there, and the menu "Недавние проекты" opens them.
void TestUserWork::recentDesigns() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString list = kalvor::recentlyUsedFile();
    QVERIFY(list.startsWith(home_.path()));
    QVERIFY(QDir().mkpath(QFileInfo(list).absolutePath()));
    {
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(foreignList);
    }
    const QString first = dir.filePath(QStringLiteral("первый.kalvor"));
    const QString second = dir.filePath(QStringLiteral("второй проект.kalvor"));
    ShownProgram program;
    filetest::ScriptedDialogs dialogs;
    dialogs.answers << first;
    program.main.findChild<QAction *>(QStringLiteral("saveDesignAsAction"))->trigger();
    program.edit("main", "a1Edit")->setText(QStringLiteral("5"));
    dialogs.answers << second;
    program.main.findChild<QAction *>(QStringLiteral("saveDesignAsAction"))->trigger();
    QCOMPARE(program.messages.boxes.size(), 0);

    const QMap<QString, QStringList> marks = bookmarks(fileBytes(list));
    QCOMPARE(marks.value(QStringLiteral("file:///tmp/notes.txt")), QStringList{"gedit"});
    QCOMPARE(marks.value(QUrl::fromLocalFile(first).toString(QUrl::FullyEncoded)),
             QStringList{"Kalvor"});
    QCOMPARE(marks.value(QUrl::fromLocalFile(second).toString(QUrl::FullyEncoded)),
             QStringList{"Kalvor"});
    QVERIFY2(!marks.contains(QStringLiteral("error")),
             qPrintable(marks.value(QStringLiteral("error")).join(' ')));
    QCOMPARE(kalvor::recentDesigns(), (QStringList{second, first}));

    // Opened from the menu: the latest first, by file name.
    QMenu *menu = program.main.designMenu();
    emit menu->aboutToShow();
    auto *recent = program.main.findChild<QMenu *>(QStringLiteral("recentDesignsMenu"));
    QVERIFY(recent && recent->menuAction()->isEnabled());
    QStringList names;
    for (QAction *item : recent->actions())
        names << item->text();
    QCOMPARE(names, (QStringList{QFileInfo(second).fileName(), QFileInfo(first).fileName()}));
    recent->actions().at(1)->trigger();
    QCOMPARE(program.edit("main", "a1Edit")->text(), QStringLiteral("3"));
    QCOMPARE(program.main.windowTitle(), QStringLiteral("первый.kalvor[*] — Kalvor"));
    QCOMPARE(kalvor::recentDesigns(), (QStringList{first, second}));
    // A file gone from the disk is not offered.
    QVERIFY(QFile::remove(second));
    QCOMPARE(kalvor::recentDesigns(), QStringList{first});
    QFile::remove(list);
}

// A list that is no XBEL stays as it is; saving goes on without a word.
void TestUserWork::brokenRecentListLeftAlone() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString list = kalvor::recentlyUsedFile();
    QVERIFY(QDir().mkpath(QFileInfo(list).absolutePath()));
    const QByteArray broken = "<xbel><bookmark href=\"file:///a\"></xbel>";
    {
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }
    ShownProgram program;
    filetest::ScriptedDialogs dialogs;
    dialogs.answers << dir.filePath(QStringLiteral("a.kalvor"));
    program.main.findChild<QAction *>(QStringLiteral("saveDesignAsAction"))->trigger();
    QCOMPARE(program.messages.boxes.size(), 0);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("a.kalvor"))));
    QCOMPARE(fileBytes(list), broken);
    QCOMPARE(kalvor::recentDesigns(), QStringList());
    emit program.main.designMenu()->aboutToShow();
    QVERIFY(!program.main.findChild<QMenu *>(QStringLiteral("recentDesignsMenu"))
                 ->menuAction()
                 ->isEnabled());
    QFile::remove(list);
}

void TestUserWork::windowsClosedDuringWork_data() {
    QTest::addColumn<QStringList>("closed"); // in this order, while the optimal control computes
    QTest::newRow("the working window and another") << QStringList{"model", "calcopt"};
    QTest::newRow("another and the working one") << QStringList{"calcopt", "dcurve"};
    QTest::newRow("the main window among them") << QStringList{"model", "main", "dcurve"};
}

// Every window closed while a computation runs is closed once it has stopped; the main window
// among them ends the program.
void TestUserWork::windowsClosedDuringWork() {
    QFETCH(QStringList, closed);
    ShownProgram program(true);
    for (const char *key : {"calcopt", "dcurve", "model"}) {
        program.window(key)->show();
        QVERIFY(QTest::qWaitForWindowExposed(program.window(key)));
    }
    // The computation waits at its first stage until the windows have been closed.
    std::binary_semaphore closedAll(0);
    bool waited = false;
    bool closedMeanwhile = false; // recorded on the worker, checked on this thread
    program.calcOpt.setStageObserver([&](const QString &) {
        if (!std::exchange(waited, true))
            closedMeanwhile = closedAll.try_acquire_for(std::chrono::seconds(20));
    });
    bool stillOpenDuringWork = true;
    QTimer::singleShot(0, &program.main, [&] {
        program.button("calcopt", "CalcButton")->click();
        QCoreApplication::processEvents(); // the closes made again
        if (!program.main.isVisible())
            return; // the program ends: the event loop below returns
        QCoreApplication::exit(2);
    });
    QTimer::singleShot(50, &program.main, [&] {
        QTRY_VERIFY(kalvor::workComputing());
        for (const QString &key : closed) {
            QCloseEvent close;
            QCoreApplication::sendEvent(program.window(key)->windowHandle(), &close);
            stillOpenDuringWork = stillOpenDuringWork && program.window(key)->isVisible();
        }
        closedAll.release();
    });
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(1); });
    const int code = QCoreApplication::exec();
    QVERIFY(waited);
    QVERIFY(closedMeanwhile);
    QVERIFY(stillOpenDuringWork);
    const bool mainClosed = closed.contains(QStringLiteral("main"));
    QCOMPARE(code, mainClosed ? 0 : 2);
    // The main window closed takes every window with it.
    for (const char *key : {"main", "calcopt", "dcurve", "model"})
        QCOMPARE(program.window(key)->isVisible(),
                 !mainClosed && !closed.contains(QLatin1String(key)));
}

void TestUserWork::recomputeWithoutTheButtons_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("byMenu");
    for (const char *key : {"calcopt", "model"}) {
        QTest::addRow("%s, F5", key) << key << false;
        QTest::addRow("%s, Рассчитать заново", key) << key << true;
    }
}

// F5 and the picture's "Рассчитать заново" compute with the boxes as they are, whichever
// button shows; the empty picture's words name the key.
void TestUserWork::recomputeWithoutTheButtons() {
    QFETCH(QString, window);
    QFETCH(bool, byMenu);
    ShownProgram program(true);
    QWidget *form = program.window(window);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    auto *box = form->findChild<kalvor::PaintBox *>(QStringLiteral("pbox"));
    QVERIFY(box->accessibleDescription().contains(QStringLiteral("F5")));
    QAction *menuItem = box->contextMenu()->findChild<QAction *>(QStringLiteral("recomputeAction"));
    QVERIFY(menuItem);
    QCOMPARE(menuItem->shortcut(), QKeySequence(Qt::Key_F5));
    const auto again = [&] {
        if (byMenu) {
            menuItem->trigger();
        } else {
            // The key acts in the active window, wherever its focus is.
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form));
            QTest::keyClick(program.edit(window, "y0Edit"), Qt::Key_F5);
        }
    };
    QPushButton *calc = program.button(window, "CalcButton");
    QPushButton *exit = program.button(window, "ExitButton");
    again(); // "Рассчитать" shows
    QCOMPARE(program.messages.boxes.size(), 0);
    QVERIFY(exit->isVisible() && !calc->isVisible());
    QVERIFY(box->hasData());
    const QImage first = box->image();
    program.edit(window, "y0Edit")->setText(QStringLiteral("4"));
    again(); // "Выход" shows
    QCOMPARE(program.messages.boxes.size(), 0);
    QVERIFY(exit->isVisible() && !calc->isVisible());
    QVERIFY(box->image() != first);
    // The same picture as "Рассчитать" draws from these boxes.
    const QImage recomputed = box->image();
    exit->click();
    form->show();
    calc->click();
    QCOMPARE(box->image(), recomputed);
    // A wrong box stops it as it stops "Рассчитать".
    program.edit(window, "NEdit")->setText(QStringLiteral("x"));
    again();
    QCOMPARE(program.messages.boxes.size(), 1);
    QCOMPARE(program.messages.boxes[0].text, badCoefficient);
}

// "Отменить" (here Escape in the window, which does the same) while a data file is written stops
// the writing: the old file stays as it was and no temporary file is left.
void TestUserWork::cancelledDataFileKeepsTheOldOne() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ряды.csv"));
    const QByteArray old = "t,X1\r\n0,1\r\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    ShownProgram program(true);
    program.calcOpt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&program.calcOpt));
    program.button("calcopt", "CalcButton")->click();
    auto *box = program.calcOpt.findChild<kalvor::PaintBox *>(QStringLiteral("pbox"));
    QVERIFY(box->hasData());
    // The writing waits at its first percent until the stop has been asked for.
    std::binary_semaphore stopped(0);
    std::atomic<bool> waited = false;
    bool stopAskedMeanwhile = false; // recorded on the worker, checked on this thread
    program.calcOpt.setStageObserver([&](const QString &stage) {
        if (stage.startsWith(QStringLiteral("Запись файла данных")) && !waited.exchange(true))
            stopAskedMeanwhile = stopped.try_acquire_for(std::chrono::seconds(20));
    });
    // The stop is asked for once the writing has begun, however slow the build.
    QTimer::singleShot(50, &program.calcOpt, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(waited.load(), 20000);
        QTest::keyClick(program.edit("calcopt", "y0Edit"), Qt::Key_Escape);
        stopped.release();
    });
    filetest::ScriptedDialogs dialogs;
    dialogs.answers << path;
    box->contextMenu()->findChild<QAction *>(QStringLiteral("saveDataAction"))->trigger();
    QVERIFY(waited);
    QVERIFY(stopAskedMeanwhile);
    QCOMPARE(program.messages.boxes.size(), 0);
    QCOMPARE(fileBytes(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("ряды.csv")});
    QVERIFY(program.calcOpt.isVisible());
}

QTEST_MAIN(TestUserWork)
#include "test_user_work.moc"
