// What a screen reader learns from the four windows through Qt's accessibility interfaces:
// the name and role of every control, the labels tied to the edit boxes, and the words of
// every picture before and after a computation.
#include "Accessibility.h"
#include "CalcOpt.h"
#include "DCurve.h"
#include "DCurvePicture.h"
#include "FileDialogs.h"
#include "LongWork.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "Model.h"
#include "NumberText.h"
#include "PaintBox.h"
#include "StageTexts.h"
#include "TimeHistory.h"
#include "test_chart_support.h"
#include "test_file_support.h"
#include "test_program_support.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

using charttest::SimulationWindow;

namespace {

// Passed explicitly where formatting itself is tested. The pair shows that a number's separator
// follows the locale while its digits stay the same.
const QLocale russian(QLocale::Russian, QLocale::Russia);
const QLocale english(QLocale::English, QLocale::UnitedStates);

// Qt owns the returned interface, so callers must not delete it. The result is null for an object
// that has none.
QAccessibleInterface *accessible(QObject *object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Every object under an interface that has no name, as "role at depth".
void collectUnnamed(QAccessibleInterface *iface, int depth, QStringList &unnamed) {
    if (iface->text(QAccessible::Name).isEmpty())
        unnamed << QStringLiteral("%1 at depth %2").arg(int(iface->role())).arg(depth);
    // An index may give no interface. Such a child is skipped, neither reported nor walked into.
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface *child = iface->child(i))
            collectUnnamed(child, depth + 1, unnamed);
}

// The window must contain a picture named "pbox"; the lookup is not tested for null.
QString descriptionOf(QWidget *window) {
    return accessible(window->findChild<kalvor::PaintBox *>(QStringLiteral("pbox")))
        ->text(QAccessible::Description);
}

// Fixes a2, b0 and b1 so that a row states only what it varies. Rows that need other values change
// the fields of the returned copy.
TRegulatorData dCurveRecord(double a1, double r0, double r1) {
    TRegulatorData d;
    d.a1 = a1;
    d.a2 = 2.5;
    d.b0 = 6;
    d.b1 = 0.1;
    d.r0 = r0;
    d.r1 = r1;
    return d;
}

// What the notice of a window says while it shows, empty while none shows.
QString shownNotice(QWidget &window) {
    // Only direct children are looked at, and the first visible one with the notification role
    // wins. Text kept by a hidden notice therefore does not count as said.
    for (QWidget *child : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && accessible(child)->role() == QAccessible::Notification)
            return accessible(child)->text(QAccessible::Name);
    return QString();
}

// Emits aboutToShow by hand, so that whatever the menu prepares on opening is done without putting
// it on the screen. The result is null if no action has that name.
QAction *pictureMenuItem(QWidget &window, const char *name) {
    QMenu *menu = window.findChild<kalvor::PaintBox *>(QStringLiteral("pbox"))->contextMenu();
    emit menu->aboutToShow();
    return menu->findChild<QAction *>(QLatin1String(name));
}

} // namespace

// Qt Test runs the private slots in the order declared here, not in the order of their
// definitions. initTestCase() comes before the tests, and a slot ending in _data supplies the rows
// for the slot of the same name.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void controlNames_data();
    void controlNames();
    void everyObjectNamed_data();
    void everyObjectNamed();
    void fileDialogPartsNamed();
    void comboBoxValueIsItsText();
    void progressStageIsDescribed();
    void pictureMenuOpensByAction_data();
    void pictureMenuOpensByAction();
    void menuItemsTellTheirShortcuts_data();
    void menuItemsTellTheirShortcuts();
    void activationByFocusNotPassedOn();
    void actionsDuringComputationDropped();
    void hiddenButtonOfThePairDoesNothing_data();
    void hiddenButtonOfThePairDoesNothing();
    void chartDescriptions_data();
    void chartDescriptions();
    void dCurveDescriptions_data();
    void dCurveDescriptions();
    void chartDescriptionFormat();
    void roundedNumbers_data();
    void roundedNumbers();
    void labelNames_data();
    void labelNames();
    void fileTypeChangeIsSaid();
    void filesSavedAndOpenedAreSaid();
    void noticeNotSaidAgainOnShow();
};

// The default locale has to be set before a window is built, because the expected texts below use
// the decimal comma.
void TestAccessibility::initTestCase() {
    QLocale::setDefault(russian);
}

// Each row names one control and what must be found on it. An empty control name stands for the
// window itself, and an empty label means that no label may be tied to the control.
void TestAccessibility::controlNames_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("label"); // the label tied to it, if any

    // Kept as int because the role column is an int, and Qt Test requires the streamed type to
    // match the column.
    const int edit = QAccessible::EditableText;
    const int button = QAccessible::Button;
    const int graphic = QAccessible::Graphic;
    const struct {
        const char *control, *name, *label;
    } mainEdits[] = {
        {"kx11Edit", "kx11", "kx11 ="},
        {"kx21Edit", "kx21", "kx21 ="},
        {"kx12Edit", "kx12", "kx12 ="},
        {"kx22Edit", "kx22", "kx22 ="},
        {"ku1Edit", "ku1", "ku1 ="},
        {"ku2Edit", "ku2", "ku2 ="},
        {"ky1Edit", "ky1", "ky1 ="},
        {"ky2Edit", "ky2", "ky2 ="},
        // Named, not labelled: their label is the same for both.
        {"RankUEdit", "Ранг управляемости", ""},
        {"RankYEdit", "Ранг наблюдаемости", ""},
        {"qEdit", "q", "q ="},
        {"a1Edit", "a1", "a1 ="},
        {"a2Edit", "a2", "a2 ="},
        {"b0Edit", "b0", "b0 ="},
        {"b1Edit", "b1", "b1 ="},
        {"A11Edit", "A11", "A11 ="},
        {"A12Edit", "A12", "A12 ="},
        {"A22Edit", "A22", "A22 ="},
    };
    for (const auto &e : mainEdits)
        QTest::addRow("main %s", e.control) << "main" << e.control << QString::fromUtf8(e.name)
                                            << edit << QString::fromUtf8(e.label);
    // The control's name drops the colon that its label ends with, as the labelNames rows also
    // show.
    QTest::newRow("main ComboBox1")
        << "main"
        << "ComboBox1"
        << "Выберите решаемую задачу" << int(QAccessible::ComboBox) << "Выберите решаемую задачу:";
    QTest::newRow("main RankButton") << "main"
                                     << "RankButton"
                                     << "Вычислить ранг" << button << QString();
    QTest::newRow("main GetCoefButton") << "main"
                                        << "GetCoefButton"
                                        << "Вычислить" << button << QString();
    QTest::newRow("main GoButton") << "main"
                                   << "GoButton"
                                   << "Решить" << button << QString();
    QTest::newRow("main QuitButton") << "main"
                                     << "QuitButton"
                                     << "Выход" << button << QString();
    QTest::newRow("main window") << "main" << QString() << "Kalvor" << int(QAccessible::Window)
                                 << QString();

    const struct {
        const char *key, *title, *picture;
    } simulations[] = {
        {"calcopt", "Расчет оптимально-управляющего сигнала и оптимального переходного процесса",
         "Оптимальный переходный процесс и управляющий сигнал"},
        {"model", "Моделирование оптимального процесса настройки коэффициента усиления регулятора",
         "Процесс настройки коэффициента усиления"},
    };
    for (const auto &s : simulations) {
        // Starts a row with its first two columns and hands it back, so each line below adds just
        // the remaining three: name, role and label.
        const auto row = [&](const char *control) {
            QTestData &data = QTest::addRow("%s %s", s.key, control);
            data << QString::fromUtf8(s.key) << QString::fromUtf8(control);
            return &data;
        };
        *row("y0Edit") << "y(0)" << edit << "y(0) =";
        *row("y1Edit") << "y'(0)" << edit << "y'(0) =";
        *row("t1Edit") << "tкон" << edit << "tкон =";
        *row("NEdit") << "N" << edit << "N =";
        *row("CalcButton") << "Рассчитать" << button << QString();
        *row("ExitButton") << "Выход" << button << QString();
        *row("pbox") << QString::fromUtf8(s.picture) << graphic << QString();
        *row("ProgressPanel") << "Ход расчета" << int(QAccessible::Grouping) << QString();
        *row("ProgressLabel") << "Стадия расчета" << int(QAccessible::StaticText) << QString();
        *row("ProgressBar") << "Ход расчета" << int(QAccessible::ProgressBar) << QString();
        *row("CancelButton") << "Отменить" << button << QString();
        *row("") << QString::fromUtf8(s.title) << int(QAccessible::Window) << QString();
    }
    QTest::newRow("dcurve pbox") << "dcurve"
                                 << "pbox"
                                 << "Кривая D-разбиения в плоскости m" << graphic << QString();
    QTest::newRow("dcurve window")
        << "dcurve" << QString()
        << "Кривая D-разбиения в плоскости параметра m квазиоптимального регулятора"
        << int(QAccessible::Window) << QString();
}

// Every row builds its own Program, so no row depends on what another did to the windows.
void TestAccessibility::controlNames() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, label);

    Program program;
    QWidget *form = program.window(window);
    // findChild looks below the form and would not return the form itself, so an empty control
    // name selects it directly.
    QObject *object = control.isEmpty() ? form : form->findChild<QWidget *>(control);
    QVERIFY(object);
    QAccessibleInterface *iface = accessible(object);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(int(iface->role()), role);

    // Asks for the objects that label this control. Exactly one is wanted, so a control tied to
    // two labels fails as well. The label keeps its equals sign in its own name, "kx11 =", while
    // the control is named "kx11".
    const auto labels = iface->relations(QAccessible::Label);
    if (label.isEmpty()) {
        QVERIFY(labels.isEmpty());
    } else {
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->text(QAccessible::Name), label);
    }
}

void TestAccessibility::everyObjectNamed_data() {
    QTest::addColumn<QString>("window");
    for (const char *key : {"main", "calcopt", "dcurve", "model", "summary"})
        QTest::newRow(key) << key;
}

// The whole tree of each window, as a screen reader walks it (labels, the combo box's list and
// its items, hidden buttons included): nothing without a name.
void TestAccessibility::everyObjectNamed() {
    QFETCH(QString, window);
    Program program;
    QStringList unnamed;
    // The walk starts at depth 0 with the window itself, so its own name is checked too. The
    // windows are not shown first, which means the names have to be there from construction.
    collectUnnamed(accessible(program.window(window)), 0, unnamed);
    QCOMPARE(unnamed, QStringList());
}

// Qt's file dialog as the windows show it: every object a screen reader meets has a name but
// the groups that only hold named objects.
void TestAccessibility::fileDialogPartsNamed() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFileDialog dialog(nullptr, QStringLiteral("Сохранить проект"));
    // Only Qt's own dialog is built of widgets that can be found and named here; a native one is
    // drawn by the platform.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Проект Kalvor (*.kalvor)")});
    // An empty temporary folder keeps the file list the same on every machine, so the walk does
    // not depend on the files found there.
    dialog.setDirectory(folder.path());
    kalvor::nameFileDialogParts(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A std::function, since the lambda has to call itself by name. It is captured by reference
    // and is used only while `collect` is in scope.
    const std::function<void(QAccessibleInterface *, int, QStringList &)> collect =
        [&collect](QAccessibleInterface *iface, int depth, QStringList &unnamed) {
            const QAccessible::Role role = iface->role();
            const bool group = role == QAccessible::Client || role == QAccessible::Pane ||
                               role == QAccessible::Grouping || role == QAccessible::Dialog;
            // A group is excused only while it has children to speak for it. An unnamed group with
            // nothing inside is still reported.
            if (iface->text(QAccessible::Name).isEmpty() && (!group || iface->childCount() == 0))
                unnamed << QStringLiteral("role %1 at depth %2").arg(int(role)).arg(depth);
            for (int i = 0; i < iface->childCount(); ++i)
                if (QAccessibleInterface *child = iface->child(i))
                    collect(child, depth + 1, unnamed);
        };
    // The combo boxes are named by what they choose, their value is the choice.
    for (const auto &[objectName, name] :
         {std::pair{"lookInCombo", "Папка"}, std::pair{"fileTypeCombo", "Тип файла"}}) {
        auto *combo = dialog.findChild<QComboBox *>(QLatin1String(objectName));
        QVERIFY(combo);
        QCOMPARE(accessible(combo)->text(QAccessible::Name), QString::fromUtf8(name));
        QCOMPARE(accessible(combo)->text(QAccessible::Value), combo->currentText());
        // Its text too, from which a screen reader reads the value of a box that is not edited.
        QAccessibleTextInterface *text = accessible(combo)->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), combo->currentText());
    }
    QStringList unnamed;
    collect(accessible(&dialog), 0, unnamed);
    QCOMPARE(unnamed, QStringList());
}

// A file type chosen with the arrow keys in the dialog's type box is said; one chosen in its
// open list is not (the list says its items itself).
void TestAccessibility::fileTypeChangeIsSaid() {
    QFileDialog dialog(nullptr, QStringLiteral("Сохранить рисунок"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Рисунок PNG (*.png)"),
                           QStringLiteral("Рисунок SVG (*.svg)"),
                           QStringLiteral("Документ PDF (*.pdf)")});
    kalvor::nameFileDialogParts(dialog);
    dialog.show();
    // Being exposed is not enough here: keyboard focus goes to the active window, and the key
    // presses below depend on it.
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    // Focus is given for the Tab reason, as a keyboard user would reach the box, and may arrive
    // only after some events, hence the repeated check.
    types->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(types->hasFocus());
    // With the list closed, each arrow key changes the choice at once. From PNG the steps go to
    // SVG, to PDF and back to SVG, and every notice must replace the one before it.
    QTest::keyClick(types, Qt::Key_Down);
    QCOMPARE(shownNotice(dialog), QStringLiteral("Рисунок SVG (*.svg)"));
    QTest::keyClick(types, Qt::Key_Down);
    QCOMPARE(shownNotice(dialog), QStringLiteral("Документ PDF (*.pdf)"));
    QTest::keyClick(types, Qt::Key_Up);
    QCOMPARE(shownNotice(dialog), QStringLiteral("Рисунок SVG (*.svg)"));
    // The editable combo box of the main window is read from its edit field: no text of its own.
    Program program;
    QVERIFY(!accessible(program.main.findChild<QComboBox *>(QStringLiteral("ComboBox1")))
                 ->textInterface());
}

// The name says what is being chosen and the value says the choice. Choosing an item must change
// the value and leave the name as it was.
void TestAccessibility::comboBoxValueIsItsText() {
    Program program;
    auto *combo = program.main.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    QAccessibleInterface *iface = accessible(combo);
    // No task is chosen at the start, so the value is empty and not the first item.
    QCOMPARE(iface->text(QAccessible::Value), QString());
    combo->setCurrentIndex(1);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Выберите решаемую задачу"));
    QCOMPARE(iface->text(QAccessible::Value), combo->itemText(1));
    // Child 0 is the list with its items and child 1 the edit field. indexOfChild() has to agree
    // with child(), or a screen reader walking from the field to its neighbours would lose its
    // place.
    QCOMPARE(iface->childCount(), 2);
    QCOMPARE(iface->child(1)->object(), combo->lineEdit());
    QCOMPARE(iface->indexOfChild(iface->child(1)), 1);
    QCOMPARE(iface->child(0)->childCount(), 3); // the three tasks
}

void TestAccessibility::progressStageIsDescribed() {
    Program program;
    auto *panel = program.model.findChild<kalvor::ProgressPanel *>(QStringLiteral("ProgressPanel"));
    QVERIFY(panel);
    // The stage is set directly on the panel, so no computation is needed. It has to reach the
    // description of both parts, since their names are fixed and do not tell the stage.
    panel->setStage(kalvor::tuningStage(2));
    for (const char *part : {"ProgressLabel", "ProgressBar"})
        QCOMPARE(accessible(panel->findChild<QWidget *>(QLatin1String(part)))
                     ->text(QAccessible::Description),
                 QStringLiteral("Настройка коэффициента усиления: проход 2 из 3"));
}

void TestAccessibility::pictureMenuOpensByAction_data() {
    QTest::addColumn<QString>("window");
    for (const char *key : {"calcopt", "dcurve", "model"})
        QTest::newRow(key) << key;
}

// The picture takes no keyboard focus, so its context menu opens through its action.
void TestAccessibility::pictureMenuOpensByAction() {
    QFETCH(QString, window);
    Program program;
    QWidget *form = program.window(window);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    auto *box = form->findChild<kalvor::PaintBox *>(QStringLiteral("pbox"));
    QAccessibleActionInterface *actions = accessible(box)->actionInterface();
    // Without an action interface a client that works through actions could not open the menu at
    // all.
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    // The action may open the menu later, from the event loop, so the visibility check below is
    // repeated until it holds.
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    QMenu *menu = box->contextMenu();
    QTRY_VERIFY(menu->isVisible());
    QAccessibleInterface *menuIface = accessible(menu);
    QCOMPARE(menuIface->text(QAccessible::Name), QStringLiteral("Меню рисунка"));
    // Built in the order of the menu, so position is tested as well as wording. For the two charts
    // it comes to 4 + 1 + 1 + 2 + 1 = 9 items, and for the D-curve to 4 + 1 + 1 + 1 = 7.
    QStringList items = {QStringLiteral("Копировать рисунок"), QStringLiteral("Сохранить рисунок…"),
                         QStringLiteral("Сохранить данные…"), QStringLiteral("Печать…")};
    if (window != QLatin1String("dcurve")) // the windows with a computation of their own
        items << QStringLiteral("Рассчитать заново");
    items << QStringLiteral("Исходный масштаб"); // every picture zooms
    if (window != QLatin1String("dcurve"))       // the charts, to compare
        items << QStringLiteral("Оставить для сравнения") << QStringLiteral("Убрать сравнение");
    items << QStringLiteral("Открыть в отдельном окне"); // every picture, large
    if (window == QLatin1String("dcurve")) // and the switch of its stable intervals' marks
        items << QStringLiteral("Показывать устойчивые интервалы");
    // The count is compared first, so that child(i) stays within the menu below and an added item
    // is not overlooked.
    QCOMPARE(menuIface->childCount(), items.size());
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(menuIface->child(i)->text(QAccessible::Name), items[i]);
    menu->close();
}

void TestAccessibility::menuItemsTellTheirShortcuts_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QKeySequence>("keys");
    // An empty sequence marks an item that must report neither a key binding nor an accelerator.
    const QKeySequence none;
    QTest::newRow("open design") << "main"
                                 << "Открыть проект…" << QKeySequence(Qt::CTRL | Qt::Key_O);
    QTest::newRow("save design") << "main"
                                 << "Сохранить проект" << QKeySequence(Qt::CTRL | Qt::Key_S);
    QTest::newRow("save design as")
        << "main"
        << "Сохранить проект как…" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    QTest::newRow("recent designs") << "main"
                                    << "Недавние проекты" << none;
    QTest::newRow("copy picture") << "calcopt"
                                  << "Копировать рисунок" << none;
    QTest::newRow("compute again") << "calcopt"
                                   << "Рассчитать заново" << QKeySequence(Qt::Key_F5);
    QTest::newRow("whole view") << "dcurve"
                                << "Исходный масштаб" << QKeySequence(Qt::CTRL | Qt::Key_0);
}

// A menu item gives its shortcut as the accelerator of its key binding ("mnemonic;path;
// accelerator", the field Orca speaks), keeps its name and role, and is pressed by its action.
void TestAccessibility::menuItemsTellTheirShortcuts() {
    QFETCH(QString, window);
    QFETCH(QString, item);
    QFETCH(QKeySequence, keys);
    Program program;
    QWidget *form = program.window(window);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // The main window's items sit in its design menu; those of the other windows belong to the
    // context menu of their picture.
    QMenu *menu = window == QLatin1String("main")
                      ? program.main.designMenu()
                      : form->findChild<kalvor::PaintBox *>(QStringLiteral("pbox"))->contextMenu();
    // The menu is really opened, because the rectangle and focus checks below need one that is
    // laid out and visible.
    menu->popup(form->mapToGlobal(QPoint(20, 20)));
    QTRY_VERIFY(menu->isVisible());
    QAccessibleInterface *menuIface = accessible(menu);
    QAccessibleInterface *found = nullptr;
    for (int i = 0; i < menuIface->childCount(); ++i)
        if (menuIface->child(i)->text(QAccessible::Name) == item)
            found = menuIface->child(i);
    // The item's text is the failure message, so a renamed entry is recognised at once.
    QVERIFY2(found, qPrintable(item));
    QCOMPARE(found->role(), QAccessible::MenuItem);
    // The item has to lead back to its menu and lie within it on the screen, so that a reader can
    // move up from the item and locate it.
    QCOMPARE(found->parent()->object(), menu);
    QVERIFY(found->rect().intersects(menuIface->rect()));
    QAccessibleActionInterface *actions = found->actionInterface();
    QVERIFY(actions);
    // value(0) gives an empty string for an empty list, so an item with no action fails the next
    // check instead of reading past the end.
    const QString action = actions->actionNames().value(0);
    QVERIFY(!action.isEmpty());
    const QStringList bindings = actions->keyBindingsForAction(action);
    // Taken from the sequence and not written out, because the native text of a shortcut differs
    // between platforms.
    const QString shown = keys.toString(QKeySequence::NativeText);
    // Joining gives the same text whether the binding comes as one string or as three fields. The
    // mnemonic and the path are empty, so with the native text "Ctrl+O" the result is ";;Ctrl+O".
    if (keys.isEmpty())
        QVERIFY2(bindings.isEmpty(), qPrintable(bindings.join(u';')));
    else
        QCOMPARE(bindings.join(u';'), QStringLiteral(";;") + shown);
    // For an item without a shortcut `shown` is empty, so this also requires an empty accelerator.
    QCOMPARE(found->text(QAccessible::Accelerator), shown);
    // The item focused as the menu's active one, as the keys move to it.
    menu->setActiveAction(qobject_cast<QAction *>(found->object()));
    QVERIFY(found->state().focused);
    menu->close();
}

// The reports of a window's activation that the keyboard focus makes are not passed on to a
// screen reader, whatever the window's state; a control's, and other reports, are.
void TestAccessibility::activationByFocusNotPassedOn() {
    Program program;
    program.main.show();
    program.main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&program.main));
    // A new State has no bits set. In a state change event the set bits name what changed, so each
    // of these two reports exactly one change.
    QAccessible::State active;
    active.active = true;
    QAccessible::State focused;
    focused.focused = true;
    QAccessibleStateChangeEvent activation(&program.main, active);
    // The one event of the four that is held back: the change is to `active` and the object is a
    // window.
    QVERIFY(kalvor::repeatsWindowActivation(&activation));
    QAccessibleStateChangeEvent focus(&program.main, focused);
    QVERIFY(!kalvor::repeatsWindowActivation(&focus));
    auto *box = program.main.findChild<QWidget *>(QStringLiteral("qEdit"));
    QVERIFY(box);
    // The same `active` change on an edit box. The object makes the difference here, not the bit.
    QAccessibleStateChangeEvent control(box, active);
    QVERIFY(!kalvor::repeatsWindowActivation(&control));
    // This event is not a state change at all and carries no changed bits, so the filter must tell
    // the event types apart.
    QAccessibleEvent shown(&program.main, QAccessible::ObjectShow);
    QVERIFY(!kalvor::repeatsWindowActivation(&shown));
}

namespace {

// Presses a button as an accessibility client does, through its action.
void pressByAction(QWidget *button) {
    // No mouse or key event is sent, so a block on input events alone would not stop this press.
    accessible(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace

// A screen reader presses buttons through their actions, which the event loop of a handler
// waiting for its computation carries out: they are dropped as the input is. The computation
// is held at its first stage until both presses have reached their buttons.
void TestAccessibility::actionsDuringComputationDropped() {
    Program program;
    // A first synthesis fills the record that the tuning computation works on. It also shows that
    // this button does fill A11, which the check at the end relies on.
    QTest::mouseClick(program.main.findChild<QPushButton *>(QStringLiteral("GetCoefButton")),
                      Qt::LeftButton);
    auto *A11Edit = program.main.findChild<QLineEdit *>(QStringLiteral("A11Edit"));
    QVERIFY(!A11Edit->text().isEmpty());
    // Emptied as a marker: a second synthesis would fill it again.
    A11Edit->clear();
    program.model.show();
    QVERIFY(QTest::qWaitForWindowExposed(&program.model));

    auto *getCoef = program.main.findChild<QPushButton *>(QStringLiteral("GetCoefButton"));
    auto *calc = program.model.findChild<QPushButton *>(QStringLiteral("CalcButton"));
    std::promise<void> bothPressed;
    // Counts the clicks that arrive while work is in progress. This shows that the presses did
    // reach the buttons, so their having no effect is not due to their getting lost.
    int presses = 0;
    for (QPushButton *button : {getCoef, calc})
        connect(button, &QPushButton::clicked, &program.model, [&] {
            // The mouse click that starts the computation is not counted, as no work is in
            // progress when this slot sees it. The promise is fulfilled exactly at the second
            // press, because setting it twice would throw.
            if (kalvor::workInProgress() && ++presses == 2)
                bothPressed.set_value();
        });
    std::future<void> pressed = bothPressed.get_future();
    // Atomic because the stage observer increments it on the computing thread while the test reads
    // it on its own.
    std::atomic<int> computations = 0;
    program.model.setStageObserver([&](const QString &stage) {
        // The counter moves only at the first tuning stage, so it counts computations and not
        // stages. The test on its old value keeps the presses to the first computation.
        if (stage != kalvor::tuningStage(1) || computations++ != 0)
            return;
        // Widgets may be used only on the user-interface thread, so the presses are queued there
        // while this thread goes on to wait for them.
        QMetaObject::invokeMethod(
            &program.main,
            [&] {
                QVERIFY(kalvor::workInProgress());
                pressByAction(getCoef);
                pressByAction(calc);
            },
            Qt::QueuedConnection);
        // Holds the computation at its first stage until both presses have arrived. The limit
        // turns a lost press into a failed count below instead of a test that hangs.
        pressed.wait_for(std::chrono::seconds(20));
    });

    // Returns after the handler has finished, including the event loop it ran while waiting, so
    // the numbers compared below are final.
    QTest::mouseClick(calc, Qt::LeftButton);
    QCOMPARE(presses, 2);
    QCOMPARE(computations.load(), 1);
    QVERIFY(A11Edit->text().isEmpty()); // the synthesis did not run again
    QVERIFY(!kalvor::workInProgress());
    QTRY_VERIFY(!calc->isVisible()); // the one computation ended in the done state
}

void TestAccessibility::hiddenButtonOfThePairDoesNothing_data() {
    QTest::addColumn<bool>("done");
    QTest::newRow("Рассчитать in the done state") << true;
    QTest::newRow("Выход in the ready state") << false;
}

// An accessibility client reaches the hidden button of the pair too; it does nothing.
void TestAccessibility::hiddenButtonOfThePairDoesNothing() {
    QFETCH(bool, done);
    SimulationWindow<TCalcOptForm> w;
    int computations = 0;
    // One computation may report this stage more than once, since the series and its output share
    // the name. The test therefore compares the count before and after and expects no particular
    // number.
    w.form.setStageObserver([&](const QString &stage) {
        if (stage == kalvor::simulationStage())
            ++computations;
    });
    // The window starts in the ready state; a finished computation brings it to the done state,
    // where the other button of the pair is hidden.
    if (done) {
        w.calculate();
        QTRY_VERIFY(w.done());
    }
    const int before = computations;
    QWidget *hidden = w.button(done ? "CalcButton" : "ExitButton");
    pressByAction(hidden);
    QTest::qWait(300); // the action clicks after 100 ms
    // Three effects are excluded: a new computation, a closed window, and a switch of the pair to
    // its other state.
    QCOMPARE(computations, before);
    QVERIFY(w.form.isVisible());
    QCOMPARE(w.done(), done);
}

// An empty y0 leaves the window without a computation. The expected parts need not adjoin, so a
// row can leave out values that it does not test.
void TestAccessibility::chartDescriptions_data() {
    QTest::addColumn<bool>("tuning"); // the gain-tuning window, else the optimal control one
    QTest::addColumn<QString>("y0");
    QTest::addColumn<bool>("thenExit");
    QTest::addColumn<QStringList>("expected"); // parts of the description, in order

    const QString empty = kalvor::emptyChartDescription();
    QTest::newRow("optimal control, before") << false << QString() << false << QStringList{empty};
    // The control signal starts at its lowest value, so -1,507 is expected twice: as the first
    // value and as the lower end of the range. Y starts at the y(0) of 10 that the row enters.
    QTest::newRow("optimal control, computed")
        << false << "10" << false
        << QStringList{"Время от 0 до 5, шагов: 50.",
                       "Зелёная кривая X1, переменная состояния x1: в начале 1,656,",
                       "Синяя кривая X2, переменная состояния x2: в начале 0,6343,",
                       "Красная кривая Y, выход объекта y: в начале 10,",
                       "до 10,09.",
                       "Жёлтая кривая U, управляющий сигнал u: в начале -1,507,",
                       "значения от -1,507 до"};
    QTest::newRow("optimal control, closed after computing")
        << false << "10" << true << QStringList{empty};
    // Every sample 0: the chart stops after its vertical grid.
    QTest::newRow("optimal control, interrupted")
        << false << "0" << false << QStringList{kalvor::interruptedChartDescription()};
    QTest::newRow("gain tuning, before") << true << QString() << false << QStringList{empty};
    // The caption gives m as -8,4375 with all five digits, while the values of the curves are
    // rounded to four.
    QTest::newRow("gain tuning, computed")
        << true << "10" << false
        << QStringList{
               "Время от 0 до 5, шагов: 50.", "Красная кривая Y, выход объекта y: в начале 10,",
               "Жёлтая кривая U, управляющий сигнал u: в начале -1,5,", "Надпись: m = -8,4375.",
               "Итоговое m = -8,4375 лежит в области устойчивости: замкнутая система устойчива."};
    QTest::newRow("gain tuning, closed after computing")
        << true << "10" << true << QStringList{empty};
}

void TestAccessibility::chartDescriptions() {
    QFETCH(bool, tuning);
    QFETCH(QString, y0);
    QFETCH(bool, thenExit);
    QFETCH(QStringList, expected);

    // A generic lambda, because the two window fixtures are different types. A failed check inside
    // it leaves the lambda alone; nothing follows its call in the test, so the result is the same.
    const auto check = [&](auto &w) {
        if (!y0.isEmpty()) {
            w.edit("y0Edit")->setText(y0);
            // Zero output alone is not enough for a chart of zeros: a nonzero y'(0) would still
            // set the system moving.
            if (y0 == QLatin1String("0"))
                w.edit("y1Edit")->setText(QStringLiteral("0"));
            w.calculate();
            // An interrupted chart reports itself through a message box, so waiting for the done
            // state alone could run into the time limit.
            QTRY_VERIFY(w.done() || !w.messages.boxes.isEmpty());
        }
        if (thenExit) {
            QTest::mouseClick(w.button("ExitButton"), Qt::LeftButton);
            QTRY_VERIFY(!w.form.isVisible());
        }
        const QString description = descriptionOf(&w.form);
        // Each search starts where the last match ended. The parts must therefore come in order,
        // and one piece of text cannot satisfy two of them.
        qsizetype from = 0;
        for (const QString &part : expected) {
            const qsizetype at = description.indexOf(part, from);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("«%1» not after %2 in «%3»")
                                             .arg(part)
                                             .arg(from)
                                             .arg(description)));
            from = at + part.size();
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

void TestAccessibility::dCurveDescriptions_data() {
    QTest::addColumn<TRegulatorData>("data");
    QTest::addColumn<bool>("thenHide");
    QTest::addColumn<QStringList>("expected");

    // At frequency 0 the curve starts at U(0) = b0/a1 − 1/r0 = 6/3 + 8 = 10, which is the point
    // the row expects.
    const TRegulatorData example = dCurveRecord(3, -0.125, -0.05);
    // Some of the numbers are beginnings only: "-5,13" also matches a longer number such as
    // -5,131, so further digits do not matter.
    QTest::newRow("example record")
        << example << false
        << QStringList{"Зелёная кривая D-разбиения для частот от 0 до 200",
                       "мнимая часть V от -5,13",
                       "до 5,13",
                       "При частоте 0 кривая проходит через точку U = 10, V = 0,",
                       "при частоте 200 через точки U = 0,00",
                       "U(0) = 10."};
    // b0 = -1, a1 = 1, a2 = 2, b1 = r1 = 0: U(0) = -2 is the smallest real part; the whole curve
    // is drawn, its real part rising to -0,875 at ω = √3.
    TRegulatorData rising = dCurveRecord(1, 1, 0);
    // These values give U(0) = b0/a1 − 1/r0 = −1/1 − 1/1 = −2.
    rising.a2 = 2;
    rising.b0 = -1;
    rising.b1 = 0;
    QTest::newRow("U(0) the smallest: the whole curve")
        << rising << false
        << QStringList{"Зелёная кривая D-разбиения для частот от 0 до 200",
                       "По горизонтали действительная часть U от -2 до -0,875",
                       "При частоте 0 кривая проходит через точку U = -2, V = 0,", "U(0) = -2."};
    // Hiding the window has to take the description back to the empty one, so a reader is not told
    // of a curve that no longer shows.
    QTest::newRow("hidden again") << example << true
                                  << QStringList{kalvor::emptyDCurveDescription()};
    QTest::newRow("a1 = 0: nothing drawn")
        << dCurveRecord(0, -0.125, -0.05) << false
        << QStringList{kalvor::failedDCurveDescription(
               QStringLiteral("Invalid floating point operation."))};
    // b1 = a2 = r1 = 0 makes V 0 everywhere: ky = 0 stops the drawing at the horizontal grid,
    // after U(0) = b0/a1 − 1/r0 = 10 is written.
    TRegulatorData flat = dCurveRecord(3, -0.125, 0.0);
    flat.a2 = 0.0;
    flat.b1 = 0.0;
    QTest::newRow("maxV = 0: interrupted after U(0)")
        << flat << false
        << QStringList{"Рисунок не закончен: построение кривой прервано ошибкой: Invalid floating "
                       "point operation. U(0) = 10."};
}

Q_DECLARE_METATYPE(TRegulatorData)

void TestAccessibility::dCurveDescriptions() {
    QFETCH(TRegulatorData, data);
    QFETCH(bool, thenHide);
    QFETCH(QStringList, expected);

    // Declared before the form, and so destroyed after it, because the form is handed a reference
    // to it.
    kalvor::RecordedMessages messages;
    TDCurveForm form(data, messages);
    // Nothing has been drawn before the first show. The curve may come some events after the
    // window is exposed, hence the repeated check for a changed description.
    QCOMPARE(descriptionOf(&form), kalvor::emptyDCurveDescription());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(descriptionOf(&form) != kalvor::emptyDCurveDescription());
    if (thenHide)
        form.hide();
    const QString description = descriptionOf(&form);
    qsizetype from = 0;
    for (const QString &part : expected) {
        const qsizetype at = description.indexOf(part, from);
        // The failure message prints the missing part beside the whole description, which shows
        // whether the words or their order differ.
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("«%1» not in «%2»").arg(part, description)));
        from = at + part.size();
    }
}

// The words of one small chart, whole: time span, per curve colour, legend, meaning, first and
// last value and range, rounded to four significant digits, then the caption.
void TestAccessibility::chartDescriptionFormat() {
    // Three samples for two steps, as the starting point counts too. The values try out the
    // rounding: 1.23456 becomes 1,235, 0.000123456 becomes 0,0001235 without an exponent, 12345678
    // becomes 12350000, and 1.5e-7 keeps its exponent.
    const double x1[] = {1.23456, -0.5, 0.000123456};
    const double x2[] = {0, 0, 0};
    // The largest value lies in the middle, so a range taken from the first and last samples alone
    // would give 2 and not 12350000.
    const double y[] = {-7, 12345678, 2};
    const double u[] = {1.5e-7, 2, 3};
    const kalvor::ChartCaption caption{QStringLiteral("m = -8,4375"), 356, 358};
    // The whole text is compared, so the order of the curves, the punctuation and the spaces count
    // as well.
    QCOMPARE(kalvor::chartDescription(2.5, 2, kalvor::chartSeries(x1, x2, y, u), caption, russian),
             QStringLiteral(
                 "Время от 0 до 2,5, шагов: 2. "
                 "Зелёная кривая X1, переменная состояния x1: в начале 1,235, в конце 0,0001235, "
                 "значения от -0,5 до 1,235. "
                 "Синяя кривая X2, переменная состояния x2: в начале 0, в конце 0, значения от 0 "
                 "до 0. "
                 "Красная кривая Y, выход объекта y: в начале -7, в конце 2, значения от -7 до "
                 "12350000. "
                 "Жёлтая кривая U, управляющий сигнал u: в начале 1,5E-7, в конце 3, значения от "
                 "1,5E-7 до 3. "
                 "Надпись: m = -8,4375."));
}

void TestAccessibility::roundedNumbers_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("inRussian");
    QTest::addColumn<QString>("inEnglish");
    QTest::newRow("zero") << 0.0 << 4 << "0"
                          << "0";
    QTest::newRow("four digits") << 10.0872894567 << 4 << "10,09"
                                 << "10.09";
    QTest::newRow("negative") << -1.50657 << 4 << "-1,507"
                              << "-1.507";
    // The digits are a maximum and not a fixed width: with 15 allowed, -8.4375 gets no zeros
    // added.
    QTest::newRow("exact") << -8.4375 << 15 << "-8,4375"
                           << "-8.4375";
    QTest::newRow("small") << 0.00120551 << 4 << "0,001206"
                           << "0.001206";
    // The exponent is written without a plus sign or leading zeros, in the style that number() in
    // the summary uses too.
    QTest::newRow("tiny, scientific") << 1.23456e-9 << 3 << "1,23E-9"
                                      << "1.23E-9";
    // Rounding to four digits gives 1.235E5, but the value is written out in full, with zeros in
    // the lost places.
    QTest::newRow("large, integral") << 123456.0 << 4 << "123500"
                                     << "123500";
    // Rounding carries through every nine to 10.00, and the trailing zeros are then dropped, which
    // leaves 10.
    QTest::newRow("rounds up a digit") << 9.99996 << 4 << "10"
                                       << "10";
    QTest::newRow("one digit") << 0.26 << 1 << "0,3"
                               << "0.3";
}

void TestAccessibility::roundedNumbers() {
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, inRussian);
    QFETCH(QString, inEnglish);
    QCOMPARE(kalvor::writeRoundedNumber(value, digits, russian), inRussian);
    QCOMPARE(kalvor::writeRoundedNumber(value, digits, english), inEnglish);
}

// The closing equals sign or colon is removed together with the space before it. An apostrophe or
// brackets inside the label stay, and a label with neither ending is returned unchanged.
void TestAccessibility::labelNames_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name");
    QTest::newRow("edit label") << "kx11 ="
                                << "kx11";
    QTest::newRow("prime") << "y'(0) ="
                           << "y'(0)";
    QTest::newRow("heading") << "Выберите решаемую задачу:"
                             << "Выберите решаемую задачу";
    QTest::newRow("plain text") << "Управляемость"
                                << "Управляемость";
}

void TestAccessibility::labelNames() {
    QFETCH(QString, label);
    QFETCH(QString, name);
    QCOMPARE(kalvor::labelName(label), name);
}

// Supplies main() with the application object that widgets need. The moc output has to be included
// in this source because the class with Q_OBJECT is defined here and not in a header.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"

// Each save and each opened design is said once, with the file's name.
void TestAccessibility::filesSavedAndOpenedAreSaid() {
    Program program;
    program.main.setTaskWindows(&program.calcOpt, &program.dCurve, &program.model);
    program.main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&program.main));
    QTemporaryDir dir;
    // Stands in for the file dialogs and replies with the queued answers, so each answer has to be
    // queued before the action that asks is triggered.
    filetest::ScriptedDialogs dialogs;
    // The notices below must show the file's name without its folder, and the Cyrillic letters
    // must come through unchanged.
    const QString design = dir.filePath(QStringLiteral("опыт.kalvor"));
    const auto designAction = [&](const char *name) {
        return program.main.findChild<QAction *>(QLatin1String(name));
    };
    dialogs.answers << design;
    designAction("saveDesignAsAction")->trigger();
    QCOMPARE(shownNotice(program.main), QStringLiteral("Файл «опыт.kalvor» сохранён"));
    // Opens the file that the step before has just saved, so the test needs no prepared design.
    dialogs.answers << design;
    designAction("openDesignAction")->trigger();
    QCOMPARE(shownNotice(program.main), QStringLiteral("Проект «опыт.kalvor» открыт"));

    QCOMPARE(program.messages.boxes.size(), 0);

    // The picture belongs to a simulation window with its own message list, which is why the
    // message boxes are checked separately for the two.
    SimulationWindow<TCalcOptForm> w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    // The picture and the series are saved from a computed chart, so the computation must have
    // finished before the menu is used.
    w.calculate();
    QTRY_VERIFY(w.done());
    for (const QString &name : {QStringLiteral("рисунок.svg"), QStringLiteral("ряды.csv")}) {
        dialogs.answers << dir.filePath(name);
        // The extension decides which of the two menu actions is triggered, so one loop covers
        // both kinds of file.
        pictureMenuItem(w.form, name.endsWith(QLatin1String(".csv")) ? "saveDataAction"
                                                                     : "savePictureAction")
            ->trigger();
        // The file is looked for on the disk as well, so that the notice alone cannot make the
        // test pass.
        QVERIFY(QFileInfo::exists(dir.filePath(name)));
        QCOMPARE(shownNotice(w.form), QStringLiteral("Файл «%1» сохранён").arg(name));
    }
    // A cancelled dialog saves nothing and says nothing new.
    dialogs.answers << QString();
    pictureMenuItem(w.form, "savePictureAction")->trigger();
    // The notice of the last save in the loop is still showing; a cancelled dialog neither
    // replaces nor clears it.
    QCOMPARE(shownNotice(w.form), QStringLiteral("Файл «ряды.csv» сохранён"));
    QCOMPARE(w.messages.boxes.size(), 0);
}

// A window shown again does not say again what it said before it was hidden.
void TestAccessibility::noticeNotSaidAgainOnShow() {
    SimulationWindow<TCalcOptForm> w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    w.calculate();
    QTRY_VERIFY(w.done());
    // Makes sure there was a notice before the window is hidden. Without this check the empty text
    // at the end would prove nothing.
    QVERIFY(shownNotice(w.form).startsWith(QStringLiteral("График построен: ")));
    w.form.hide();
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    // The notice is looked up once the window is exposed again, when one repeated on showing would
    // be visible.
    QCOMPARE(shownNotice(w.form), QString());
}
