// The main window driven through its real controls: layout, rank test, synthesis,
// choice of task and exit. Boxes are recorded instead of shown.
#include "Appearance.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "NumberText.h"

#include "test_screen_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <optional>

using kalvor::MessageKind;
using Box = kalvor::RecordedMessages::Box;
using Boxes = QList<Box>;

namespace kalvor {
// QCOMPARE finds this by the namespace of its argument, so it has to stand in kalvor beside
// RecordedMessages. Caption and text go in by one call of arg, so a percent sign and digit inside
// a caption is not filled in a second time. qstrdup gives the caller its own copy, which Qt Test
// deletes after printing.
char *toString(const RecordedMessages::Box &box) {
    return qstrdup(QStringLiteral("%1 \"%2\": \"%3\"")
                       .arg(static_cast<int>(box.kind))
                       .arg(box.caption, box.text)
                       .toUtf8()
                       .constData());
}
} // namespace kalvor

// Has to stand at global scope, outside any namespace. The data tables carry lists of boxes in
// their columns, and those pass through the meta-type system.
Q_DECLARE_METATYPE(Box)

namespace {

// The locale of every test unless the test sets another: numbers are written and read with a
// decimal comma.
const QLocale russian(QLocale::Russian, QLocale::Russia);
const QLocale english(QLocale::English, QLocale::UnitedStates);

// The rank test and the synthesis refuse a bad number with different texts, so a test that expects
// one does not pass on the other.
const QString badNumber = QStringLiteral("Неверно введено число!");
const QString badCoefficient = QStringLiteral("Не введено или неверно введено число!");
const QString notControllable = QStringLiteral("Система не управляема и не наблюдаема");
const QString constraintsFail = QStringLiteral("Не выполняются ограничения!");
const QString chooseTask = QStringLiteral("Выберите решаемую задачу");

// Builders of the boxes a test expects. Kind, caption and text are all compared, so a right text
// under a wrong caption fails too.
Box error(const QString &text) {
    return {MessageKind::Error, QStringLiteral("Error"), text};
}
Box warning(const QString &text) {
    return {MessageKind::Warning, QStringLiteral("Warning"), text};
}
// For arithmetic faults: the caption is the program's name, and the text is plain Latin-1, unlike
// the Russian messages.
Box fault(const char *text) {
    return {MessageKind::Fault, QStringLiteral("Kalvor"), QString::fromLatin1(text)};
}

// Matrix rows first, then the two vectors. rankTest_data changes boxes by their index here: 0 to 3
// are kx11, kx12, kx21, kx22, then 4 and 5 are ku, 6 and 7 are ky. The tab order differs, since it
// takes kx21Edit before kx12Edit.
const char *const rankInputs[] = {"kx11Edit", "kx12Edit", "kx21Edit", "kx22Edit",
                                  "ku1Edit",  "ku2Edit",  "ky1Edit",  "ky2Edit"};
// The order in which Harness::synthesize fills the boxes and in which the rows of the synthesis
// tests list their texts.
const char *const synthesisInputs[] = {"qEdit", "a1Edit", "a2Edit", "b0Edit", "b1Edit"};

// Records every box together with what the window showed at that moment.
class ObservedMessages final : public kalvor::MessageSink {
public:
    // The state is read inside the call, while the click that raised the box is still being
    // handled; read after the click, it could not tell what was on the screen before the box from
    // what came after. Without a state function an empty string is added, so both lists keep the
    // same length.
    void show(MessageKind kind, const QString &text) override {
        recorded.show(kind, text);
        statesAtBoxes.append(state ? state() : QString());
    }
    kalvor::RecordedMessages recorded;
    // Set by a test once its Harness exists, because the function reads that harness's controls.
    std::function<QString()> state;
    QStringList statesAtBoxes;
};

// Types text into a widget key by key, as the keyboard would; the Latin-1 keys of
// QTest::keyClicks do not cover Cyrillic.
void typeText(QWidget *widget, const QString &text) {
    // The key code is the upper-case character's code, which for Latin letters and digits is the
    // Qt key: "x" gives 0x58, Key_X. The edit box inserts the text of the event, so a Cyrillic
    // letter arrives whole although no Qt key is named for it.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()),
                            QString(c), Qt::NoModifier);
}

// Replaces the whole text of an edit field by typing.
void retype(QWidget *widget, const QString &text) {
    // Select all, then delete, so that an empty text really leaves an empty box, as the "empty
    // box" row needs.
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    typeText(widget, text);
}

// One main window with its recorder and three plain widgets as task windows, which are enough to
// see which one is shown. Each test, and each data row, builds its own, so texts, record and
// button states start fresh. The titles only tell the widgets apart.
struct Harness {
    Harness() : form(messages) {
        calcOpt.setWindowTitle(QStringLiteral("task 1"));
        dCurve.setWindowTitle(QStringLiteral("task 2"));
        model.setWindowTitle(QStringLiteral("task 3"));
        form.setTaskWindows(&calcOpt, &dCurve, &model);
        form.show();
    }

    template <class T = QWidget> T *control(const char *name) const {
        // Searches by type and name together, so a control of another class counts as missing.
        // qFatal ends the whole run at once with the name, where a null pointer would crash later
        // without one.
        T *found = form.findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QLineEdit *edit(const char *name) const { return control<QLineEdit>(name); }
    QString text(const char *name) const { return edit(name)->text(); }
    void type(const char *name, const QString &text) const { retype(edit(name), text); }
    void click(const char *name) const {
        // The event goes straight to the widget, with no need for the window to be active. A
        // disabled button ignores it, which goButtonDisabledBeforeSynthesis relies on.
        QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton);
    }
    bool goEnabled() const { return control<QPushButton>("GoButton")->isEnabled(); }
    QStringList results() const { return {text("A11Edit"), text("A12Edit"), text("A22Edit")}; }
    const Boxes &boxes() const { return messages.recorded.boxes; }
    // Takes at most five texts. A shorter list leaves the remaining boxes as they were: {"0.15"}
    // replaces qEdit alone, and a1 to b1 keep their texts.
    void synthesize(const QStringList &texts) const {
        for (int i = 0; i < texts.size(); ++i)
            type(synthesisInputs[i], texts[i]);
        click("GetCoefButton");
    }

    // The order of these members matters: they are built from the top and destroyed from the
    // bottom. The form receives messages in its constructor, so the recorder comes before it, and
    // the task windows whose addresses the form is given outlive it.
    ObservedMessages messages;
    QWidget calcOpt;
    QWidget dCurve;
    QWidget model;
    TMainForm form;
};

// Flattens the record into a list that QCOMPARE can take whole. The expected records follow this
// order: five inputs, three results, then k1, k2, r0 and r1. The list is a copy, so one taken
// before a click still holds the old values after it.
QList<double> fieldsOf(const TRegulatorData &d) {
    return {d.q, d.a1, d.a2, d.b0, d.b1, d.A11, d.A12, d.A22, d.k1, d.k2, d.r0, d.r1};
}

// A text that does not convert becomes NaN. Every comparison with NaN is false, so a check such as
// a difference within a tolerance fails instead of passing on a default value.
double valueOf(const QString &text) {
    const std::optional<double> value = kalvor::readNumber(text, QLocale());
    return value ? *value : std::nan("");
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot once for each
// row of its _data partner. Nothing passes from one to the next but the application's default
// locale, which initTestCase sets and cleanup puts back.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void window();
    void controls_data();
    void controls();
    void labels();
    void tabOrder();
    void comboBox();
    void defaultTextsFollowLocale_data();
    void defaultTextsFollowLocale();

    void rankTest_data();
    void rankTest();

    void workedSynthesis();
    void synthesis_data();
    void synthesis();
    void synthesisStoppedEarly_data();
    void synthesisStoppedEarly();
    void goButtonDisabledBeforeSynthesis();

    void choiceOfTask_data();
    void choiceOfTask();
    void visibleTaskWindowComesToFront();

    void exitEndsProgram_data();
    void exitEndsProgram();

    void enterPressesTheFocusedButton();
};

// Runs before the first Harness, so the first form already starts with comma texts such as "0,15".
void TestMainWindow::initTestCase() {
    QLocale::setDefault(russian);
}

// Runs after each test row, a failed one too. Without it the English row of
// defaultTextsFollowLocale would leave its full stop to the tests after it.
void TestMainWindow::cleanup() {
    QLocale::setDefault(russian);
}

void TestMainWindow::window() {
    Harness h;
    // The frame belongs to the window system and is settled once the window is on the screen, so
    // the outer position can be checked only after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));
    QCOMPARE(h.form.windowTitle(), QStringLiteral("Kalvor"));
    // The designed outer 662 x 404 less the frame.
    QCOMPARE(h.form.size(), QSize(662 - kalvor::kFrameWidth, 404 - kalvor::kFrameHeight));
    QCOMPARE(h.form.frameGeometry().topLeft(), QPoint(192, 107));
    QCOMPARE(h.form.font().pixelSize(), 11);
    QCOMPARE(h.form.palette().color(QPalette::Window), h.form.palette().color(QPalette::Button));
    // All twelve numbers are zero before any synthesis; later tests use the same list to show that
    // a click has stored nothing.
    QCOMPARE(fieldsOf(h.form.regulatorData()), QList<double>(12, 0.0));
    QVERIFY(h.boxes().isEmpty());
}

// Each row is named after its control, and the test looks the control up by that row name. The
// texts at start are the Russian ones, "0,15" and not "0.15", and GoButton is the one control that
// starts disabled.
void TestMainWindow::controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    struct Row {
        const char *name;
        const char *kind;
        int left, top, width, height;
        const char *text;
        bool enabled;
    };
    const Row rows[] = {
        {"kx11Edit", "QLineEdit", 56, 32, 65, 21, "0", true},
        {"kx21Edit", "QLineEdit", 56, 64, 65, 21, "-2", true},
        {"kx12Edit", "QLineEdit", 192, 32, 65, 21, "1", true},
        {"kx22Edit", "QLineEdit", 192, 64, 65, 21, "-5", true},
        {"ku1Edit", "QLineEdit", 320, 32, 65, 21, "0", true},
        {"ku2Edit", "QLineEdit", 320, 64, 65, 21, "1", true},
        {"ky1Edit", "QLineEdit", 456, 32, 65, 21, "1", true},
        {"ky2Edit", "QLineEdit", 456, 64, 65, 21, "2", true},
        {"RankButton", "QPushButton", 8, 120, 113, 25, "Вычислить ранг", true},
        {"RankUEdit", "QLineEdit", 320, 120, 65, 21, "", true},
        {"RankYEdit", "QLineEdit", 456, 120, 65, 21, "", true},
        {"qEdit", "QLineEdit", 48, 184, 65, 21, "0,15", true},
        {"a1Edit", "QLineEdit", 160, 184, 65, 21, "3", true},
        {"a2Edit", "QLineEdit", 272, 184, 65, 21, "2,5", true},
        {"b0Edit", "QLineEdit", 384, 184, 65, 21, "6", true},
        {"b1Edit", "QLineEdit", 496, 184, 65, 21, "0,1", true},
        {"A11Edit", "QLineEdit", 168, 232, 89, 21, "", true},
        {"GetCoefButton", "QPushButton", 8, 232, 105, 25, "Вычислить", true},
        {"A12Edit", "QLineEdit", 320, 232, 89, 21, "", true},
        {"A22Edit", "QLineEdit", 472, 232, 89, 21, "", true},
        {"ComboBox1", "QComboBox", 8, 296, 641, 21, "", true},
        {"GoButton", "QPushButton", 56, 336, 89, 25, "Решить", false},
        {"QuitButton", "QPushButton", 496, 336, 75, 25, "Выход", true},
    };
    // fromUtf8 because the button texts are Cyrillic; reading them as Latin-1 would garble them.
    for (const Row &r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.kind)
                              << QRect(r.left, r.top, r.width, r.height)
                              << QString::fromUtf8(r.text) << r.enabled;
}

void TestMainWindow::controls() {
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    Harness h;
    QWidget *widget = h.control(QTest::currentDataTag());
    // The class name is compared exactly, so a subclass that declares its own meta-object fails
    // here. It also settles which of the branches below applies, and the last one can rely on a
    // combo box.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
    QCOMPARE(widget->parentWidget(), &h.form);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->isEnabled(), enabled);
    QVERIFY(widget->isVisible());
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        QCOMPARE(edit->text(), text);
        QVERIFY(!edit->isReadOnly());
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QCOMPARE(button->text(), text);
    } else {
        QCOMPARE(qobject_cast<QComboBox *>(widget)->currentText(), text);
    }
}

// Compares the labels with the table in both directions: equal counts and a match for each
// distinct row leave no label unlisted.
void TestMainWindow::labels() {
    struct Row {
        const char *text;
        int left, top;
        bool heading;
    };
    const Row rows[] = {
        {"Исходные данные:", 8, 8, true},
        {"kx11 =", 16, 40, false},
        {"kx12 =", 144, 40, false},
        {"kx21 =", 16, 72, false},
        {"kx22 =", 144, 72, false},
        {"ku1 =", 280, 40, false},
        {"ku2 =", 280, 72, false},
        {"ky1 =", 408, 40, false},
        {"ky2 =", 408, 72, false},
        {"Управляемость", 304, 96, false},
        {"Наблюдаемость", 440, 96, false},
        {"Ранг =", 272, 128, false},
        {"Ранг =", 408, 128, false},
        {"Введите:", 8, 160, true},
        {"q =", 16, 192, false},
        {"a1 =", 128, 192, false},
        {"a2 =", 240, 192, false},
        {"b0 =", 352, 192, false},
        {"b1 =", 464, 192, false},
        {"A11 =", 128, 240, false},
        {"A12 =", 280, 240, false},
        {"A22 =", 432, 240, false},
        {"Выберите решаемую задачу:", 8, 272, true},
    };
    Harness h;
    // Direct children only, so a label inside some other control is not counted.
    const QList<QLabel *> labels = h.form.findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(labels.size(), qsizetype(std::size(rows)));
    for (const Row &row : rows) {
        const QString text = QString::fromUtf8(row.text);
        const QLabel *found = nullptr;
        // Text and place are matched together, since the text alone is not unique: "Ранг =" stands
        // at (272, 128) and again at (408, 128).
        for (const QLabel *label : labels)
            if (label->text() == text && label->pos() == QPoint(row.left, row.top))
                found = label;
        QVERIFY2(found, row.text);
        QVERIFY(found->isVisible());
        // The whole text fits its label: nothing is clipped.
        QVERIFY2(found->width() >= found->fontMetrics().horizontalAdvance(text), row.text);
        const QColor color = found->palette().color(QPalette::WindowText);
        // An equality of two truths: a heading must have the heading colour, and any other label
        // must not have it.
        QCOMPARE(color == kalvor::headingColor(), row.heading);
        QCOMPARE(found->font().pixelSize(), row.heading ? 12 : 11);
    }
}

// Return and the keypad's Enter press the focused button, as Space does; Enter with Ctrl
// held does not, and neither does Enter on an edit box.
void TestMainWindow::enterPressesTheFocusedButton() {
    Harness h;
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));
    auto *rank = h.control<QPushButton>("RankButton");
    rank->setFocus();
    // The presses that must do nothing come first, while RankUEdit is still empty; after a
    // successful press its "2" would hide a second one.
    QTest::keyClick(rank, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(h.text("RankUEdit"), QString());
    QTest::keyClick(h.edit("ky2Edit"), Qt::Key_Return);
    QCOMPARE(h.text("RankUEdit"), QString());
    QTest::keyClick(rank, Qt::Key_Return);
    QCOMPARE(h.text("RankUEdit"), QStringLiteral("2"));
    QCOMPARE(h.text("RankYEdit"), QStringLiteral("2"));
    QVERIFY(rank->hasFocus());

    auto *synthesis = h.control<QPushButton>("GetCoefButton");
    synthesis->setFocus();
    // The keypad's key has its own code, Key_Enter, unlike the Key_Return of the main keyboard, so
    // it is tried separately.
    QTest::keyClick(synthesis, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(!h.text("A11Edit").isEmpty());
    QVERIFY(h.goEnabled());
    QVERIFY(h.boxes().isEmpty());
}

void TestMainWindow::tabOrder() {
    // The order is not the one the eye follows: the matrix is walked by columns, and A11Edit comes
    // before GetCoefButton, which stands to its left.
    const char *const order[] = {
        "kx11Edit", "kx21Edit", "kx12Edit",   "kx22Edit",  "ku1Edit",   "ku2Edit",
        "ky1Edit",  "ky2Edit",  "RankButton", "RankUEdit", "RankYEdit", "qEdit",
        "a1Edit",   "a2Edit",   "b0Edit",     "b1Edit",    "A11Edit",   "GetCoefButton",
        "A12Edit",  "A22Edit",  "ComboBox1",  "GoButton",  "QuitButton"};
    Harness h;
    // The focus chain from the first control, keeping the named controls only (the
    // combo box's own line edit sits in the chain beside it).
    QStringList chain;
    // The focus chain is a ring, so the walk ends when it meets its start again. The test stands
    // at the end of the loop because at the beginning the widget is the start itself.
    QWidget *widget = h.control(order[0]);
    do {
        if (!widget->objectName().isEmpty() && widget->parentWidget() == &h.form)
            chain.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != h.control(order[0]));
    QStringList expected;
    for (const char *name : order)
        expected.append(QLatin1String(name));
    QCOMPARE(chain, expected);
}

// Nothing is chosen at first: the index is -1 and the text empty, although the list holds three
// items.
void TestMainWindow::comboBox() {
    Harness h;
    auto *combo = h.control<QComboBox>("ComboBox1");
    QVERIFY(combo->isEditable());
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(combo->currentText(), QString());
    const QStringList items = {
        QStringLiteral(
            "Расчет оптимально-управляющего сигнала и оптимального переходного процесса"),
        QStringLiteral(
            "Расчет кривой D-разбиения в плоскости параметра m квазиоптимального регулятора"),
        QStringLiteral("Моделирование оптимального процесса настройки коэффициента усиления "
                       "регулятора квазиоптимальной системы"),
    };
    QCOMPARE(combo->count(), items.size());
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(combo->itemText(i), items[i]);
    // A typed text and Enter leave the items as they are.
    retype(combo->lineEdit(), QStringLiteral("Моделирование"));
    // By default an editable combo box adds a typed text to its list on Enter and completes it
    // from the items while it is typed. Here the count must stay at three, and the text must stay
    // "Моделирование" without the rest of the third item.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    QCOMPARE(combo->count(), items.size());
    QCOMPARE(combo->currentText(), QStringLiteral("Моделирование"));
}

void TestMainWindow::defaultTextsFollowLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("comma") << russian << QStringList{"0,15", "3", "2,5", "6", "0,1"};
    QTest::newRow("full stop") << english << QStringList{"0.15", "3", "2.5", "6", "0.1"};
}

// In either locale the texts at start convert and give the worked example.
void TestMainWindow::defaultTextsFollowLocale() {
    QFETCH(QLocale, locale);
    QFETCH(QStringList, texts);
    // Before the Harness, since the form's texts at start are to be written under this locale.
    QLocale::setDefault(locale);
    Harness h;
    QStringList shown;
    for (const char *name : synthesisInputs)
        shown.append(h.text(name));
    QCOMPARE(shown, texts);
    h.click("GetCoefButton");
    QCOMPARE(h.boxes(), Boxes());
    QCOMPARE(h.form.regulatorData().q, 0.15);
    QCOMPARE(h.form.regulatorData().b1, 0.1);
    QVERIFY(h.goEnabled());
    // The rank test must accept its start texts in this locale as well.
    h.click("RankButton");
    QCOMPARE(h.boxes(), Boxes());
    QCOMPARE(h.text("RankUEdit"), QStringLiteral("2"));
}

// The expected ranks can be checked by hand. At start A = (0 1; -2 -5) and b = (0, 1), so Ab = (1,
// -5); the determinant of b and Ab is -1, hence rank 2. With a zero matrix Ab = 0 leaves rank 1,
// and with the identity Ab = b does the same. Among these rows the warning comes just where both
// ranks are 0.
void TestMainWindow::rankTest_data() {
    QTest::addColumn<QStringList>("texts"); // the eight boxes in reading order; empty: as at start
    QTest::addColumn<QString>("rankU");
    QTest::addColumn<QString>("rankY");
    QTest::addColumn<Boxes>("boxes");
    const QStringList start = {"0", "1", "-2", "-5", "0", "1", "1", "2"};
    // Copies the texts at start and replaces the boxes at the given indices: with({{4, "0"}, {5,
    // "0"}}) makes the input vector zero and leaves the other six.
    auto with = [&](std::initializer_list<std::pair<int, const char *>> changes) {
        QStringList texts = start;
        for (const auto &[index, text] : changes)
            texts[index] = QString::fromUtf8(text);
        return texts;
    };
    // "?" stands in the result fields before the click: a click that fails leaves it.
    const QString kept = QStringLiteral("?");
    QTest::newRow("texts at start") << QStringList() << "2"
                                    << "2" << Boxes();
    QTest::newRow("zero vectors") << with({{4, "0"}, {5, "0"}, {6, "0"}, {7, "0"}}) << "0"
                                  << "0" << Boxes{warning(notControllable)};
    QTest::newRow("zero input") << with({{4, "0"}, {5, "0"}}) << "0"
                                << "2" << Boxes();
    QTest::newRow("zero output") << with({{6, "0"}, {7, "0"}}) << "2"
                                 << "0" << Boxes();
    QTest::newRow("zero matrix") << QStringList{"0", "0", "0", "0", "0", "1", "1", "0"} << "1"
                                 << "1" << Boxes();
    QTest::newRow("identity, equal vectors")
        << QStringList{"1", "0", "0", "1", "1", "1", "1", "1"} << "1"
        << "1" << Boxes();
    QTest::newRow("full stop in a comma locale")
        << with({{0, "1.5"}}) << kept << kept << Boxes{error(badNumber)};
    // ky2Edit has no part in the rank of controllability, yet RankUEdit must keep its "?" too: no
    // result is written until all eight boxes are read.
    QTest::newRow("bad text in ky2Edit only")
        << with({{7, "2a"}}) << kept << kept << Boxes{error(badNumber)};
    QTest::newRow("empty box") << with({{4, ""}}) << kept << kept << Boxes{error(badNumber)};
    // This row and the next hold the same two faults in swapped boxes. The box read first decides:
    // "x" in kx12Edit gives the error, "1e400" there gives the overflow, and in both cases one box
    // appears, not two.
    QTest::newRow("kx12Edit read before kx21Edit")
        << with({{1, "x"}, {2, "1e400"}}) << kept << kept << Boxes{error(badNumber)};
    QTest::newRow("number beyond a double") << with({{1, "1e400"}, {2, "x"}}) << kept << kept
                                            << Boxes{fault("Floating point overflow.")};
    // Each number fits a double, whose limit is about 1.8e308, but the product of kx11 and ku1
    // would be 1e616. The fault thus comes from the calculation and not from reading.
    QTest::newRow("product overflows") << with({{0, "1e308"}, {4, "1e308"}}) << kept << kept
                                       << Boxes{fault("Floating point overflow.")};
}

void TestMainWindow::rankTest() {
    QFETCH(QStringList, texts);
    QFETCH(QString, rankU);
    QFETCH(QString, rankY);
    QFETCH(Boxes, boxes);
    Harness h;
    h.messages.state = [&] { return h.text("RankUEdit") + '|' + h.text("RankYEdit"); };
    // Marks the result fields, so that a field left alone can be told from one that was written.
    h.type("RankUEdit", QStringLiteral("?"));
    h.type("RankYEdit", QStringLiteral("?"));
    // An empty list types nothing, which tests the form with its texts at start.
    for (int i = 0; i < texts.size(); ++i)
        h.type(rankInputs[i], texts[i]);
    h.click("RankButton");
    QCOMPARE(h.boxes(), boxes);
    QCOMPARE(h.text("RankUEdit"), rankU);
    QCOMPARE(h.text("RankYEdit"), rankY);
    // The warning comes after both fields are filled.
    if (!boxes.isEmpty() && boxes[0].kind == MessageKind::Warning)
        QCOMPARE(h.messages.statesAtBoxes, QStringList{rankU + '|' + rankY});
    // The rank test touches nothing of the synthesis.
    QVERIFY(!h.goEnabled());
    QCOMPARE(fieldsOf(h.form.regulatorData()), QList<double>(12, 0.0));
}

// The synthesis from the texts at start, checked at three levels: the inputs as stored, the
// results as shown, and the gains, which appear in no box.
void TestMainWindow::workedSynthesis() {
    Harness h;
    h.click("GetCoefButton");
    QCOMPARE(h.boxes(), Boxes());
    QVERIFY(h.goEnabled());
    const TRegulatorData &d = h.form.regulatorData();
    QCOMPARE(fieldsOf(d).mid(0, 5), (QList<double>{0.15, 3, 2.5, 6, 0.1}));
    const double solution[] = {0.08650653166, 0.04392964475, 0.008288784946};
    const double held[] = {d.A11, d.A12, d.A22};
    for (int i = 0; i < 3; ++i) {
        // The text is compared with the stored value written the same way, so screen and record
        // cannot drift apart.
        const QString shown = h.results()[i];
        // Fifteen significant digits of the stored value, read back to that precision.
        QCOMPARE(shown, kalvor::writeNumber(held[i], QLocale()));
        QVERIFY2(shown.startsWith(QStringLiteral("0,0")), qPrintable(shown));
        // Counts significant digits: the "0," is cut off, then the zeros after it, so "0,00828…"
        // is counted from its 8. Fourteen are allowed because a closing zero is not written.
        const QString digits = shown.mid(2).remove(QRegularExpression(QStringLiteral("^0+")));
        QVERIFY2(digits.size() >= 14 && digits.size() <= 15, qPrintable(shown));
        // Rounding to fifteen significant digits moves a value by at most 5e-15 of itself. The
        // bound needs a positive value, which the check of the leading "0,0" implies.
        QVERIFY(std::fabs(valueOf(shown) - held[i]) <= held[i] * 5e-15);
        // The reference values have ten significant digits; 5e-12 is half a unit in the last one
        // for A11 and A12, and looser than that for A22.
        QVERIFY2(std::fabs(held[i] - solution[i]) < 5e-12, qPrintable(shown));
    }
    // Too long for its field, each result is shown from its first character.
    for (const char *name : {"A11Edit", "A12Edit", "A22Edit"})
        QCOMPARE(h.edit(name)->cursorPosition(), 0);
    // The expected numbers can be checked against each other: r0 and r1 are k1 and k2 divided by
    // b1·k2 + 1. Here that is 1 - 0.1 · 0.04985699568 = 0.9950143, and -0.1349483818 / 0.9950143 =
    // -0.1356245652. Each tolerance is half a unit in the last digit given.
    QVERIFY(std::fabs(d.k1 - -0.1349483818) < 5e-11);
    QVERIFY(std::fabs(d.k2 - -0.04985699568) < 5e-12);
    QVERIFY(std::fabs(d.r0 - -0.1356245652) < 5e-11);
    QVERIFY(std::fabs(d.r1 - -0.05010681319) < 5e-12);
}

void TestMainWindow::synthesis_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<Boxes>("boxes");
    QTest::addColumn<QList<double>>("record");
    // With no input the result follows by hand from q = 1, a1 = 2, a2 = 1: A12 = 1/2, A22 = 0.5/2
    // = 0.25, A11 = (0.5 + 2 · 2 · 0.25)/2 = 0.75. The gains are zero.
    QTest::newRow("linear plant") << QStringList{"1", "2", "1", "0", "0"}
                                  << QStringList{"0,75", "0,5", "0,25"} << Boxes()
                                  << QList<double>{1, 2, 1, 0, 0, 0.75, 0.5, 0.25, 0, 0, 0, 0};
    // With a1 = 0 the equation A12 = q/a1 has no solution. The failure shows as -1 in all three
    // results, and these are stored in the record as well.
    QTest::newRow("solver fails") << QStringList{"1", "0", "1", "0", "0"}
                                  << QStringList{"-1", "-1", "-1"}
                                  << Boxes{warning(constraintsFail)}
                                  << QList<double>{1, 0, 1, 0, 0, -1, -1, -1, 0, 0, 0, 0};
    // No input (g = b1 = 0): the equations are linear, A12 = q/a1, A22 = A12/(2·a2),
    // A11 = (a2·A12 + 2·a1·A22)/2; here A12² > 4·A11·A22 with A11, A22 > 0.
    QTest::newRow("constraint fails, positive diagonal")
        << QStringList{"0,01", "-3", "-3", "0", "0"}
        << QStringList{"0,00333333333333333", "-0,00333333333333333", "0,000555555555555556"}
        << Boxes{warning(constraintsFail)}
        << QList<double>{0.01, -3, -3, 0, 0, 1.0 / 300, -1.0 / 300, 1.0 / 1800, 0, 0, 0, 0};
    // g = 1: the gains from -1 are k1 = 0.5, k2 = 1, and with b1 = 0 the same on the output.
    QTest::newRow("solver fails, gains from -1")
        << QStringList{"5", "-0,5", "1", "1", "0"} << QStringList{"-1", "-1", "-1"}
        << Boxes{warning(constraintsFail)}
        << QList<double>{5, -0.5, 1, 1, 0, -1, -1, -1, 0.5, 1, 0.5, 1};
}

void TestMainWindow::synthesis() {
    QFETCH(QStringList, texts);
    QFETCH(QStringList, results);
    QFETCH(Boxes, boxes);
    QFETCH(QList<double>, record);
    Harness h;
    // Takes the results and the button's state together, so one recorded string proves the order
    // of both against the warning.
    h.messages.state = [&] {
        return h.results().join('|') + (h.goEnabled() ? "|enabled" : "|disabled");
    };
    h.synthesize(texts);
    QCOMPARE(h.boxes(), boxes);
    QCOMPARE(h.results(), results);
    QCOMPARE(fieldsOf(h.form.regulatorData()), record);
    // Holds for the rows with a warning too: a failed constraint is reported, but it does not keep
    // the button disabled.
    QVERIFY(h.goEnabled());
    // The warning comes after the results are shown, and "Решить" is enabled after it.
    if (!boxes.isEmpty())
        QCOMPARE(h.messages.statesAtBoxes, QStringList{results.join('|') + "|disabled"});
}

// Each case is run twice, as the first click of a new form and after a good synthesis. The first
// shows that nothing is stored or enabled, the second that earlier values and an enabled button
// survive.
void TestMainWindow::synthesisStoppedEarly_data() {
    QTest::addColumn<bool>("afterGoodSynthesis");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<Boxes>("boxes");
    QTest::addColumn<QStringList>("results"); // empty: the boxes keep what they showed
    struct Row {
        const char *name;
        QStringList texts;
        Boxes boxes;
        QStringList results;
    };
    // Short lists change the first boxes only. The row with 1e300 reads without trouble and
    // overflows in the solver. The last row gets further than the others: its results are already
    // on the screen and its warning is out when the division fails, so it expects two boxes and -1
    // in each result.
    const Row rows[] = {
        {"full stop in qEdit", {"0.15"}, {error(badCoefficient)}, {}},
        {"bad text in b0Edit", {"2", "4", "3", "x"}, {error(badCoefficient)}, {}},
        {"empty b1Edit", {"2", "4", "3", "1", ""}, {error(badCoefficient)}, {}},
        {"overflow in b1Edit",
         {"2", "4", "3", "1", "1e400"},
         {fault("Floating point overflow.")},
         {}},
        {"solver iterates overflow",
         {"1e300", "3", "2,5", "6", "0,1"},
         {fault("Floating point overflow.")},
         {}},
        // The solver fails at its start and the gains from -1 give b1·k2 + 1 = 0.
        {"b1*k2 + 1 = 0",
         {"1", "0,375", "-1,5", "-3", "1"},
         {warning(constraintsFail), fault("Floating point division by zero.")},
         {"-1", "-1", "-1"}},
    };
    for (const Row &row : rows) {
        QTest::addRow("first click: %s", row.name)
            << false << row.texts << row.boxes << row.results;
        QTest::addRow("after a synthesis: %s", row.name)
            << true << row.texts << row.boxes << row.results;
    }
}

// A click that stops early leaves the whole record as it was.
void TestMainWindow::synthesisStoppedEarly() {
    QFETCH(bool, afterGoodSynthesis);
    QFETCH(QStringList, texts);
    QFETCH(Boxes, boxes);
    QFETCH(QStringList, results);
    Harness h;
    if (afterGoodSynthesis) {
        h.click("GetCoefButton");
        QCOMPARE(h.boxes(), Boxes());
        QVERIFY(h.form.regulatorData().A11 > 0);
    }
    // Either twelve zeros or the record of the good synthesis, whichever the row asked for.
    const QList<double> before = fieldsOf(h.form.regulatorData());
    const QStringList shownBefore = h.results();
    h.synthesize(texts);
    QCOMPARE(h.boxes(), boxes);
    QCOMPARE(fieldsOf(h.form.regulatorData()), before);
    // Screen and record may part here: in the row that fails at the division the boxes show -1
    // while the record keeps its former numbers.
    QCOMPARE(h.results(), results.isEmpty() ? shownBefore : results);
    QCOMPARE(h.goEnabled(), afterGoodSynthesis);
}

// Choosing a task and running the rank test are both tried before the synthesis, to show that
// neither enables the button. The click on the disabled button must bring up no window and no
// warning.
void TestMainWindow::goButtonDisabledBeforeSynthesis() {
    Harness h;
    auto *combo = h.control<QComboBox>("ComboBox1");
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), 0);
    QVERIFY(!h.goEnabled());
    h.click("GoButton");
    h.click("RankButton");
    QVERIFY(!h.goEnabled());
    QVERIFY(!h.calcOpt.isVisible());
    QCOMPARE(h.boxes(), Boxes());
    h.click("GetCoefButton");
    QVERIFY(h.goEnabled());
    h.click("GoButton");
    QVERIFY(h.calcOpt.isVisible());
}

// The typed rows fix how a text is matched: from its first character, with case and blanks
// counting, and with anything allowed after the key. "Расчет оптимума" opens the first window and
// "Расчет опти" none, so the key there ends with "оптим", the part the typed word shares with the
// item.
void TestMainWindow::choiceOfTask_data() {
    QTest::addColumn<int>("item");      // chosen by the keyboard, or -1
    QTest::addColumn<QString>("typed"); // typed when no item is chosen
    QTest::addColumn<int>("window");    // 0, 1, 2, or -1 for the warning
    QTest::newRow("item 1") << 0 << QString() << 0;
    QTest::newRow("item 2") << 1 << QString() << 1;
    QTest::newRow("item 3") << 2 << QString() << 2;
    QTest::newRow("typed, begins with Моделирование")
        << -1 << QStringLiteral("Моделирование чего угодно") << 2;
    QTest::newRow("typed key alone") << -1 << QStringLiteral("Расчет кривой") << 1;
    QTest::newRow("typed key, then more") << -1 << QStringLiteral("Расчет оптимума") << 0;
    QTest::newRow("leading blank") << -1 << QStringLiteral(" Расчет оптимально") << -1;
    QTest::newRow("lower case") << -1 << QStringLiteral("расчет оптимально") << -1;
    QTest::newRow("key later in the text") << -1 << QStringLiteral("Задача: Моделирование") << -1;
    QTest::newRow("key cut short") << -1 << QStringLiteral("Расчет опти") << -1;
    QTest::newRow("empty") << -1 << QString() << -1;
}

void TestMainWindow::choiceOfTask() {
    QFETCH(int, item);
    QFETCH(QString, typed);
    QFETCH(int, window);
    Harness h;
    h.click("GetCoefButton");
    auto *combo = h.control<QComboBox>("ComboBox1");
    combo->setFocus();
    // From index -1 the first Down reaches item 0, so item + 1 presses are needed: three for item
    // 2. With item -1 the loop does not run.
    for (int i = 0; i <= item; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    if (item >= 0)
        QCOMPARE(combo->currentIndex(), item);
    else
        retype(combo->lineEdit(), typed);
    // Makes sure that the typed text was not completed to a whole item, which would spoil the rows
    // with partial keys.
    QCOMPARE(combo->currentText(), item >= 0 ? combo->itemText(item) : typed);
    h.click("GoButton");
    const QWidget *const windows[] = {&h.calcOpt, &h.dCurve, &h.model};
    // Checks all three, so a second window opened by mistake fails too; with window at -1 all must
    // stay hidden.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(windows[i]->isVisible(), i == window);
    QCOMPARE(h.boxes(), window < 0 ? Boxes{warning(chooseTask)} : Boxes());
    QVERIFY(h.form.isVisible());
}

void TestMainWindow::visibleTaskWindowComesToFront() {
    Harness h;
    h.click("GetCoefButton");
    auto *combo = h.control<QComboBox>("ComboBox1");
    retype(combo->lineEdit(), QStringLiteral("Расчет кривой"));
    h.click("GoButton");
    QVERIFY(h.dCurve.isVisible());
    // Activation is settled by the window system after the click returns, so the check is repeated
    // until it holds or times out.
    QTRY_COMPARE(QApplication::activeWindow(), &h.dCurve);
    // The main window in front again; a second click brings the visible window back.
    h.form.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &h.form);
    // The click is delivered inside the program and does not itself change the active window, so
    // what comes to the front is the form's doing.
    h.click("GoButton");
    QTRY_COMPARE(QApplication::activeWindow(), &h.dCurve);
    QVERIFY(h.form.isVisible());
    QCOMPARE(h.boxes(), Boxes());
}

void TestMainWindow::exitEndsProgram_data() {
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<bool>("tasksOpen");
    QTest::newRow("Выход") << true << false;
    QTest::newRow("Выход with task windows open") << true << true;
    QTest::newRow("title bar") << false << false;
    QTest::newRow("title bar with task windows open") << false << true;
}

// Closing the main window ends the event loop at once, whatever else is open.
void TestMainWindow::exitEndsProgram() {
    QFETCH(bool, byButton);
    QFETCH(bool, tasksOpen);
    Harness h;
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));
    if (tasksOpen) {
        h.click("GetCoefButton");
        // Opens all three task windows one after another; the main window stays usable between
        // them.
        for (int item = 0; item < 3; ++item) {
            h.control<QComboBox>("ComboBox1")->setCurrentIndex(item);
            h.click("GoButton");
        }
        QVERIFY(h.calcOpt.isVisible() && h.dCurve.isVisible() && h.model.isVisible());
    }
    bool timedOut = false;
    // Runs once the event loop below has started. Closing the window directly would come before
    // exec(), and a request to quit made before the loop starts does not end it.
    QTimer::singleShot(0, &h.form, [&] {
        if (byButton)
            h.click("QuitButton");
        else
            h.form.close();
    });
    // Ends the loop after five seconds if closing the window does not, so a failure is reported
    // instead of hanging the run. The flag and the exit code of 1 both tell this end from the
    // expected one.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(5000);
    const int exitCode = QCoreApplication::exec();
    QVERIFY(!timedOut);
    QCOMPARE(exitCode, 0);
    QVERIFY(!h.form.isVisible());
    // The task windows must be gone with the main window, also in the rows where they were open.
    QVERIFY(!h.calcOpt.isVisible() && !h.dCurve.isVisible() && !h.model.isVisible());
    QCOMPARE(h.boxes(), Boxes());
}

// A screen that holds the windows at their designed places.
KALVOR_TEST_MAIN_ON_SCREEN(TestMainWindow, 1280, 1024)
#include "test_main.moc"
