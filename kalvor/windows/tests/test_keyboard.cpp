// The program by the keyboard and a screen reader, in process: the edit boxes' text as one
// attribute run, the notices that say results as they appear, the pictures in the tab order
// with their focus frame and keyboard menu, Escape hiding the task windows, and the focus ring
// of the controls.
#include "Accessibility.h"
#include "Appearance.h"
#include "CalcOpt.h"
#include "DCurve.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "Model.h"
#include "PaintBox.h"
#include "test_chart_support.h"
#include "test_program_support.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>

#include <memory>

using charttest::SimulationWindow;

namespace {

const QLocale russian(QLocale::Russian, QLocale::Russia);

// The notice through which a window speaks, as a screen reader finds it.
QAccessibleInterface *notice(QWidget *window) {
    for (QObject *child : window->children()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child);
        if (iface && iface->role() == QAccessible::Notification)
            return iface;
    }
    return nullptr;
}

QImage grabbed(QWidget *widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void editBoxIsOneTextRun_data();
    void editBoxIsOneTextRun();
    void resultsAreAnnounced();
    void chartIsAnnouncedAndFocusStays_data();
    void chartIsAnnouncedAndFocusStays();
    void pictureTakesFocusLast();
    void pictureMenuOpensByKeys_data();
    void pictureMenuOpensByKeys();
    void mainMenuOpensByShiftF10();
    void escapeHidesTaskWindow_data();
    void escapeHidesTaskWindow();
    void focusRing_data();
    void focusRing();
    void chartTextIgnoresSystemFont();
};

void TestKeyboard::initTestCase() {
    QLocale::setDefault(russian);
    kalvor::installFocusRing();
}

void TestKeyboard::editBoxIsOneTextRun_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("edit");
    QTest::newRow("one digit") << "main"
                               << "kx11Edit";
    QTest::newRow("sign and digit") << "main"
                                    << "kx21Edit";
    QTest::newRow("decimal") << "main"
                             << "qEdit";
    QTest::newRow("empty result") << "main"
                                  << "RankUEdit";
    QTest::newRow("two digits") << "calcopt"
                                << "y0Edit";
    QTest::newRow("step count") << "model"
                                << "NEdit";
}

// A screen reader builds the line it speaks from the attribute runs: each offset of the text
// lies in one run that covers all of it, so no character is left out.
void TestKeyboard::editBoxIsOneTextRun() {
    QFETCH(QString, window);
    QFETCH(QString, edit);
    Program program;
    auto *box = program.window(window)->findChild<QLineEdit *>(edit);
    QVERIFY(box);
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(box)->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), box->text().size());
    QCOMPARE(text->text(0, text->characterCount()), box->text());
    for (int offset = 0; offset < text->characterCount(); ++offset) {
        int start = -1, end = -1;
        text->attributes(offset, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, box->text().size());
    }
    QVERIFY(QAccessible::queryAccessibleInterface(box)->state().editable);
}

// Each press of the rank test and of the synthesis says its results through the window's
// notice, once per press, the same results again too; the notice takes no room on the screen.
void TestKeyboard::resultsAreAnnounced() {
    Program program;
    program.main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&program.main));
    program.main.activateWindow();
    auto *rank = program.main.findChild<QPushButton *>("RankButton");
    rank->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(rank->hasFocus());
    const QImage before = grabbed(&program.main);
    QTest::mouseClick(rank, Qt::LeftButton);
    QAccessibleInterface *said = notice(&program.main);
    QVERIFY(said);
    QCOMPARE(said->text(QAccessible::Name),
             QStringLiteral("Ранг управляемости 2, ранг наблюдаемости 2"));
    QVERIFY(!said->state().invisible);
    QVERIFY(static_cast<QWidget *>(said->object())->size().isEmpty());
    // Nothing of it is drawn: the window looks as before but for the results in the boxes.
    for (const char *name : {"RankUEdit", "RankYEdit"})
        program.main.findChild<QLineEdit *>(name)->clear();
    QCOMPARE(grabbed(&program.main), before);

    QTest::mouseClick(program.main.findChild<QPushButton *>("GetCoefButton"), Qt::LeftButton);
    const auto shown = [&](const char *name) {
        return program.main.findChild<QLineEdit *>(name)->text();
    };
    QCOMPARE(notice(&program.main)->text(QAccessible::Name),
             QStringLiteral("A11 = %1, A12 = %2, A22 = %3")
                 .arg(shown("A11Edit"), shown("A12Edit"), shown("A22Edit")));
    QCOMPARE(notice(&program.main), said); // one notice per window

    // The same press again shows the notice again, which a screen reader says again.
    int shows = 0;
    struct Counter : QObject {
        int &count;
        explicit Counter(int &c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Show)
                ++count;
            return false;
        }
    } counter(shows);
    said->object()->installEventFilter(&counter);
    QTest::mouseClick(rank, Qt::LeftButton);
    QTest::mouseClick(rank, Qt::LeftButton);
    QCOMPARE(shows, 2);
}

void TestKeyboard::chartIsAnnouncedAndFocusStays_data() {
    QTest::addColumn<bool>("tuning");
    QTest::addColumn<QString>("words");
    QTest::newRow("optimal control")
        << false << "График построен: Оптимальный переходный процесс и управляющий сигнал.";
    QTest::newRow("tuning") << true
                            << "График построен: Процесс настройки коэффициента усиления. m = ";
}

// "Рассчитать" says the chart drawn (and the final m under it), and hands the focus to "Выход",
// which takes its place, instead of letting it fall to the first box.
void TestKeyboard::chartIsAnnouncedAndFocusStays() {
    QFETCH(bool, tuning);
    QFETCH(QString, words);
    const auto check = [&](auto &w) {
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        w.form.activateWindow();
        w.button("CalcButton")->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w.button("CalcButton")->hasFocus());
        QTest::keyClick(w.button("CalcButton"), Qt::Key_Space);
        QTRY_VERIFY(w.done());
        QVERIFY(w.button("ExitButton")->hasFocus());
        const QString said = notice(&w.form)->text(QAccessible::Name);
        QVERIFY2(said.startsWith(words), qPrintable(said));
        if (tuning) {
            // The final m as the caption under the chart writes it.
            const QString description =
                QAccessible::queryAccessibleInterface(w.pbox())->text(QAccessible::Description);
            const QString m = said.mid(said.indexOf(QStringLiteral("m = ")));
            QVERIFY2(description.contains(m), qPrintable(description));
        }
    };
    if (tuning) {
        SimulationWindow<TModelForm> w;
        check(w);
    } else {
        SimulationWindow<TCalcOptForm> w;
        check(w);
    }
}

// The picture comes after the window's controls in the tab order, and shows the focus by a ring
// around it on the window, which leaves the picture's pixels as they are.
void TestKeyboard::pictureTakesFocusLast() {
    SimulationWindow<TCalcOptForm> w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    w.form.activateWindow();
    w.calculate();
    QTRY_VERIFY(w.done());
    const QImage unfocused = grabbed(w.pbox());
    w.button("ExitButton")->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w.button("ExitButton")->hasFocus());
    QTest::keyClick(w.button("ExitButton"), Qt::Key_Tab);
    QTRY_VERIFY(w.pbox()->hasFocus());

    QCOMPARE(grabbed(w.pbox()), unfocused);
    const QRect box = w.pbox()->geometry();
    const QImage window =
        w.form.grab(box.adjusted(-2, -2, 2, 2)).toImage().convertToFormat(QImage::Format_RGB32);
    const QColor ring = kalvor::focusRingColor(w.pbox()->palette());
    const int middle = window.height() / 2;
    for (int x : {0, 1, window.width() - 2, window.width() - 1})
        QCOMPARE(window.pixelColor(x, middle), ring);
    QCOMPARE(window.pixelColor(2, middle), unfocused.pixelColor(0, middle - 2));
    QCOMPARE(w.pbox()->shownPicture().convertToFormat(QImage::Format_RGB32), unfocused);
}

void TestKeyboard::pictureMenuOpensByKeys_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    for (const char *window : {"calcopt", "dcurve", "model"}) {
        QTest::addRow("%s, Menu", window) << window << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::addRow("%s, Shift+F10", window)
            << window << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
}

// The focused picture opens its menu by the Menu key and by Shift+F10, its first item chosen.
void TestKeyboard::pictureMenuOpensByKeys() {
    QFETCH(QString, window);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Program program;
    QWidget *form = program.window(window);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    auto *box = form->findChild<kalvor::PaintBox *>("pbox");
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QMenu *menu = box->contextMenu();
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(menu->activeAction());
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("Копировать рисунок"));
    menu->close();
}

// Shift+F10 on a button, which has no menu of its own, opens the window's menu at its first
// item, as the Menu key does (that one the window system turns into a menu request itself).
void TestKeyboard::mainMenuOpensByShiftF10() {
    Program program;
    program.main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&program.main));
    auto *button = program.main.findChild<QPushButton *>(QStringLiteral("RankButton"));
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = program.main.designMenu();
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(menu->activeAction());
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("Открыть проект…"));
    menu->close();
}

void TestKeyboard::escapeHidesTaskWindow_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("optimal control") << "calcopt";
    QTest::newRow("D-partition") << "dcurve";
    QTest::newRow("tuning") << "model";
}

// Escape hides a task window as its title bar's close button does; the main window stays.
void TestKeyboard::escapeHidesTaskWindow() {
    QFETCH(QString, window);
    Program program;
    program.main.show();
    QWidget *form = program.window(window);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QWidget *focus = form->focusWidget() ? form->focusWidget() : form;
    QTest::keyClick(focus, Qt::Key_Escape);
    QTRY_VERIFY(!form->isVisible());
    QVERIFY(program.main.isVisible());
    QVERIFY(program.messages.boxes.isEmpty());

    // Escape in the main window closes nothing.
    QTest::keyClick(&program.main, Qt::Key_Escape);
    QVERIFY(program.main.isVisible());
}

void TestKeyboard::focusRing_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("button") << "RankButton";
    QTest::newRow("edit box") << "kx11Edit";
    QTest::newRow("combo box") << "ComboBox1";
}

// The focused control carries a ring two pixels wide along its edges, at least 3:1 against
// the window and the control; without the focus it is drawn as the style draws it.
void TestKeyboard::focusRing() {
    QFETCH(QString, control);
    Program program;
    program.main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&program.main));
    program.main.activateWindow();
    auto *widget = program.main.findChild<QWidget *>(control);
    auto *other = program.main.findChild<QWidget *>("QuitButton");
    other->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(other->hasFocus());
    const QImage unfocused = grabbed(widget);

    widget->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(widget->hasFocus());
    const QImage focused = grabbed(widget);
    const QPalette palette = widget->palette();
    const QColor ring = kalvor::focusRingColor(palette);
    QVERIFY(kalvor::contrastRatio(ring, palette.color(QPalette::Window)) >= 3.0);
    QVERIFY(kalvor::contrastRatio(ring, palette.color(QPalette::Button)) >= 3.0);
    QVERIFY(kalvor::contrastRatio(ring, palette.color(QPalette::Base)) >= 3.0);
    const int middle = focused.height() / 2;
    for (int x : {0, 1, focused.width() - 2, focused.width() - 1})
        QCOMPARE(focused.pixelColor(x, middle), ring);
    for (int y : {0, 1, focused.height() - 2, focused.height() - 1})
        QCOMPARE(focused.pixelColor(focused.width() / 2, y), ring);

    // Unfocused, the style's own pixels: the same as under the plain style.
    other->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(grabbed(widget), unfocused);
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    widget->setStyle(plain.get());
    QCOMPARE(grabbed(widget), unfocused);
    widget->setStyle(nullptr);
}

// A larger system font (as a platform theme sets it on the windows) leaves the chart's texts
// as designed: the picture is the one drawn under the default font, pixel for pixel.
void TestKeyboard::chartTextIgnoresSystemFont() {
    SimulationWindow<TModelForm> designed;
    QVERIFY(QTest::qWaitForWindowExposed(&designed.form));
    designed.calculate();
    QTRY_VERIFY(designed.done());

    SimulationWindow<TModelForm> large;
    large.form.setFont(QFont(QStringLiteral("DejaVu Serif"), 16));
    QVERIFY(QTest::qWaitForWindowExposed(&large.form));
    large.calculate();
    QTRY_VERIFY(large.done());
    QCOMPARE(large.pbox()->image(), designed.pbox()->image());
}

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
