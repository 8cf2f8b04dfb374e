/*
 * Runs the main window, where the plant is typed, its ranks and synthesis are computed and the
 * task windows are opened. A synthesis ends by replacing data_, enabling GoButton and emitting
 * recordChanged. The texts of the boxes also form a design that is opened and saved as a file:
 * fileDesign_ holds them as last read or written, and the difference from it decides whether
 * closing, logging out or opening another design asks first. The click handlers return at once
 * while a computation runs and do their work under guardHandler(), which reports faults to
 * messages_.
 */
#include "Main.h"

#include "Accessibility.h"
#include "Appearance.h"
#include "FileDialogs.h"
#include "HandlerGuard.h"
#include "Help.h"
#include "LongWork.h"
#include "NumberBoxes.h"
#include "NumberText.h"
#include "OutsideText.h"
#include "PlantRanks.h"
#include "RecentDesigns.h"
#include "ResultBox.h"
#include "SafeFile.h"
#include "SimulationForm.h"
#include "Synthesis.h"
#include "ToolTips.h"

#include <kalvor/Arith.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSessionManager>
#include <QStatusBar>
#include <QUrl>

#include <vector>

namespace {

// The design's decimal defaults, in the separator of the user's locale so that they
// always convert.
QString decimalText(double value) {
    return kalvor::writeNumber(value, QLocale());
}

// GoButtonClick() recognises a task by how its text begins, so a change to the first words of an
// item here needs the same change in its table of keys.
const QString taskItems[] = {
    QStringLiteral("Расчет оптимально-управляющего сигнала и оптимального переходного процесса"),
    QStringLiteral(
        "Расчет кривой D-разбиения в плоскости параметра m квазиоптимального регулятора"),
    QStringLiteral("Моделирование оптимального процесса настройки коэффициента усиления "
                   "регулятора квазиоптимальной системы"),
};

// Shows a result from its first character on, as a number is read, even when the field
// is too narrow for all of it; a screen reader says it (kalvor::showResult).
void showResult(QLineEdit *edit, const QString &text) {
    kalvor::showResult(*edit, text);
}

} // namespace

// The labels of the window, which name its boxes.
struct TMainForm::Labels {
    // These pointers serve only while the constructor runs: addLabels() fills them and
    // nameControls() is their last reader. The latter dereferences them unchecked, so a label
    // added here must be filled there too.
    QLabel *kx11, *kx12, *kx21, *kx22, *ku1, *ku2, *ky1, *ky2;
    QLabel *rankU, *rankY;
    QLabel *q, *a1, *a2, *b0, *b1;
    QLabel *A11, *A12, *A22;
    QLabel *task;
};

// The order matters: the tab sequence, the names and the connections all use controls that
// addControls() has made. With a set-up other than Whole, the help, the design actions and the
// file drops wait until completeSetUp() is called.
TMainForm::TMainForm(kalvor::MessageSink &messages, QWidget *parent, SetUp setUp)
    : QWidget(parent), messages_(messages) {
    kalvor::installAccessibleInterfaces();
    setUpWindow();
    const Labels labels = addLabels();
    addControls();
    setTabSequence();
    nameControls(labels);
    connectButtons();
    takeSession();
    if (setUp == SetUp::Whole)
        completeSetUp();
}

// May be called again without harm: the flag is raised before the work, so actions and help are
// added once. designMenu() puts the actions made here into its menu when that is first built, so
// they have to exist by then.
void TMainForm::completeSetUp() {
    if (setUpComplete_)
        return;
    setUpComplete_ = true;
    addHelp();
    addDesignActions();
    takeDesigns();
}

void TMainForm::setUpWindow() {
    setWindowTitle(QStringLiteral("Kalvor"));
    setFont(kalvor::mainWindowFont());
    QPalette look = palette();
    // The background takes the colour of button faces in place of the palette's own window colour.
    look.setColor(QPalette::Window, look.color(QPalette::Button));
    setPalette(look);
    // The last two numbers are the outer size: DCurve.cpp takes kFrameWidth and kFrameHeight off
    // the same kind of arguments to get the client area.
    kalvor::placeWindow(*this, 192, 107, 662, 404);
}

TMainForm::Labels TMainForm::addLabels() {
    // Starts with null pointers; the captions and headings that name no box are added below
    // without being kept.
    Labels labels{};
    kalvor::addHeading(*this, QStringLiteral("Исходные данные:"), 8, 8, 12);
    labels.kx11 = kalvor::addLabel(*this, QStringLiteral("kx11 ="), 16, 40);
    labels.kx12 = kalvor::addLabel(*this, QStringLiteral("kx12 ="), 144, 40);
    labels.kx21 = kalvor::addLabel(*this, QStringLiteral("kx21 ="), 16, 72);
    labels.kx22 = kalvor::addLabel(*this, QStringLiteral("kx22 ="), 144, 72);
    labels.ku1 = kalvor::addLabel(*this, QStringLiteral("ku1 ="), 280, 40);
    labels.ku2 = kalvor::addLabel(*this, QStringLiteral("ku2 ="), 280, 72);
    labels.ky1 = kalvor::addLabel(*this, QStringLiteral("ky1 ="), 408, 40);
    labels.ky2 = kalvor::addLabel(*this, QStringLiteral("ky2 ="), 408, 72);
    kalvor::addLabel(*this, QStringLiteral("Управляемость"), 304, 96);
    kalvor::addLabel(*this, QStringLiteral("Наблюдаемость"), 440, 96);
    labels.rankU = kalvor::addLabel(*this, QStringLiteral("Ранг ="), 272, 128);
    labels.rankY = kalvor::addLabel(*this, QStringLiteral("Ранг ="), 408, 128);
    kalvor::addHeading(*this, QStringLiteral("Введите:"), 8, 160, 12);
    labels.q = kalvor::addLabel(*this, QStringLiteral("q ="), 16, 192);
    labels.a1 = kalvor::addLabel(*this, QStringLiteral("a1 ="), 128, 192);
    labels.a2 = kalvor::addLabel(*this, QStringLiteral("a2 ="), 240, 192);
    labels.b0 = kalvor::addLabel(*this, QStringLiteral("b0 ="), 352, 192);
    labels.b1 = kalvor::addLabel(*this, QStringLiteral("b1 ="), 464, 192);
    labels.A11 = kalvor::addLabel(*this, QStringLiteral("A11 ="), 128, 240);
    labels.A12 = kalvor::addLabel(*this, QStringLiteral("A12 ="), 280, 240);
    labels.A22 = kalvor::addLabel(*this, QStringLiteral("A22 ="), 432, 240);
    labels.task =
        kalvor::addHeading(*this, QStringLiteral("Выберите решаемую задачу:"), 8, 272, 12);
    return labels;
}

// The object name given to an edit box is the one by which designBox() finds it, so renaming a box
// here also cuts it off from the designs that mention it.
void TMainForm::addControls() {
    // Created in the order of the tab sequence.
    kx11Edit = kalvor::addEdit(*this, "kx11Edit", 56, 32, 65, QStringLiteral("0"));
    kx21Edit = kalvor::addEdit(*this, "kx21Edit", 56, 64, 65, QStringLiteral("-2"));
    kx12Edit = kalvor::addEdit(*this, "kx12Edit", 192, 32, 65, QStringLiteral("1"));
    kx22Edit = kalvor::addEdit(*this, "kx22Edit", 192, 64, 65, QStringLiteral("-5"));
    ku1Edit = kalvor::addEdit(*this, "ku1Edit", 320, 32, 65, QStringLiteral("0"));
    ku2Edit = kalvor::addEdit(*this, "ku2Edit", 320, 64, 65, QStringLiteral("1"));
    ky1Edit = kalvor::addEdit(*this, "ky1Edit", 456, 32, 65, QStringLiteral("1"));
    ky2Edit = kalvor::addEdit(*this, "ky2Edit", 456, 64, 65, QStringLiteral("2"));
    RankButton =
        kalvor::addButton(*this, "RankButton", 8, 120, 113, QStringLiteral("Вычислить ранг"));
    RankUEdit = kalvor::addEdit(*this, "RankUEdit", 320, 120, 65, QString());
    RankYEdit = kalvor::addEdit(*this, "RankYEdit", 456, 120, 65, QString());
    // A separate set of inputs starts here: GetCoefButtonClick() reads the five boxes from q to b1
    // and none of the matrix boxes above. The fractions go through decimalText() because the boxes
    // are read back in the user's locale; whole numbers have no separator and can stay literals.
    qEdit = kalvor::addEdit(*this, "qEdit", 48, 184, 65, decimalText(0.15));
    a1Edit = kalvor::addEdit(*this, "a1Edit", 160, 184, 65, QStringLiteral("3"));
    a2Edit = kalvor::addEdit(*this, "a2Edit", 272, 184, 65, decimalText(2.5));
    b0Edit = kalvor::addEdit(*this, "b0Edit", 384, 184, 65, QStringLiteral("6"));
    b1Edit = kalvor::addEdit(*this, "b1Edit", 496, 184, 65, decimalText(0.1));
    A11Edit = kalvor::addEdit(*this, "A11Edit", 168, 232, 89, QString());
    // Stands to the left of A11Edit but comes after it in the tab sequence.
    GetCoefButton =
        kalvor::addButton(*this, "GetCoefButton", 8, 232, 105, QStringLiteral("Вычислить"));
    A12Edit = kalvor::addEdit(*this, "A12Edit", 320, 232, 89, QString());
    A22Edit = kalvor::addEdit(*this, "A22Edit", 472, 232, 89, QString());

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Has to come before the calls below: a combo box has a line edit only while it is editable,
    // and the completer, settleCaret() and designBox() work on that line edit.
    ComboBox1->setEditable(true);
    // The text is exactly what was chosen or typed: no completion, and Enter adds no item.
    ComboBox1->setCompleter(nullptr);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    for (const QString &item : taskItems)
        ComboBox1->addItem(item);
    // Adding the first item to an empty combo box makes it current. Going back to no item leaves
    // the field empty, so a click on GoButton without a choice ends in its warning and not in the
    // first task.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());
    ComboBox1->setGeometry(8, 296, 641, 21);
    kalvor::settleCaret(*ComboBox1->lineEdit());

    GoButton = kalvor::addButton(*this, "GoButton", 56, 336, 89, QStringLiteral("Решить"));
    // There is no record to solve with yet. GetCoefButtonClick() enables the button after a
    // synthesis and startAfresh() disables it again.
    GoButton->setEnabled(false);
    QuitButton = kalvor::addButton(*this, "QuitButton", 496, 336, 75, QStringLiteral("Выход"));
}

void TMainForm::setTabSequence() {
    QWidget *const tabOrder[] = {
        kx11Edit,   kx21Edit,      kx12Edit,  kx22Edit, ku1Edit,   ku2Edit,  ky1Edit,   ky2Edit,
        RankButton, RankUEdit,     RankYEdit, qEdit,    a1Edit,    a2Edit,   b0Edit,    b1Edit,
        A11Edit,    GetCoefButton, A12Edit,   A22Edit,  ComboBox1, GoButton, QuitButton};
    // Each call puts its second control straight after its first, so the pairs must be given from
    // the front: the 23 controls are chained by 22 calls, beginning with kx11Edit and kx21Edit.
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

void TMainForm::nameControls(const Labels &labels) {
    // Each box is named by the label beside it; a result says what it is the result of.
    const struct {
        QLabel *label;
        QLineEdit *edit;
        // Plain UTF-8 bytes, turned into a QString in the loop.
        const char *description;
    } inputs[] = {
        {labels.kx11, kx11Edit, "Матрица состояния, строка 1, столбец 1"},
        {labels.kx21, kx21Edit, "Матрица состояния, строка 2, столбец 1"},
        {labels.kx12, kx12Edit, "Матрица состояния, строка 1, столбец 2"},
        {labels.kx22, kx22Edit, "Матрица состояния, строка 2, столбец 2"},
        {labels.ku1, ku1Edit, "Вектор входа, элемент 1"},
        {labels.ku2, ku2Edit, "Вектор входа, элемент 2"},
        {labels.ky1, ky1Edit, "Вектор выхода, элемент 1"},
        {labels.ky2, ky2Edit, "Вектор выхода, элемент 2"},
        {labels.q, qEdit, "Вес выхода в критерии качества"},
        {labels.a1, a1Edit, "Коэффициент a1 знаменателя передаточной функции объекта"},
        {labels.a2, a2Edit, "Коэффициент a2 знаменателя передаточной функции объекта"},
        {labels.b0, b0Edit, "Коэффициент b0 числителя передаточной функции объекта"},
        {labels.b1, b1Edit, "Коэффициент b1 числителя передаточной функции объекта"},
    };
    for (const auto &input : inputs)
        kalvor::tieLabel(*input.label, *input.edit, QString::fromUtf8(input.description));
    // Results carry a name of their own because their labels do not suffice: both rank boxes stand
    // beside the same text, "Ранг =", and would sound alike.
    const struct {
        QLabel *label;
        QLineEdit *edit;
        const char *name;
        const char *description;
    } results[] = {
        {labels.rankU, RankUEdit, "Ранг управляемости",
         "Результат проверки ранга: ранг матрицы управляемости"},
        {labels.rankY, RankYEdit, "Ранг наблюдаемости",
         "Результат проверки ранга: ранг матрицы наблюдаемости"},
        {labels.A11, A11Edit, "A11", "Результат синтеза: элемент A11 решения уравнения Риккати"},
        {labels.A12, A12Edit, "A12", "Результат синтеза: элемент A12 решения уравнения Риккати"},
        {labels.A22, A22Edit, "A22", "Результат синтеза: элемент A22 решения уравнения Риккати"},
    };
    for (const auto &result : results) {
        kalvor::fitResults(*result.edit);
        // Only the buddy is set here, since the name comes from the table and not from the label.
        result.label->setBuddy(result.edit);
        kalvor::nameControl(*result.edit, QString::fromUtf8(result.name),
                            QString::fromUtf8(result.description));
    }
    kalvor::tieLabel(*labels.task, *ComboBox1);
    // The line edit and the list are widgets of their own inside the combo box, so each is given a
    // name besides the box's.
    kalvor::nameControl(*ComboBox1->lineEdit(), kalvor::labelName(labels.task->text()));
    kalvor::nameControl(*ComboBox1->view(), QStringLiteral("Список задач"));
}

void TMainForm::connectButtons() {
    connect(RankButton, &QPushButton::clicked, this, &TMainForm::RankButtonClick);
    connect(GetCoefButton, &QPushButton::clicked, this, &TMainForm::GetCoefButtonClick);
    connect(GoButton, &QPushButton::clicked, this, &TMainForm::GoButtonClick);
    connect(QuitButton, &QPushButton::clicked, this, &TMainForm::QuitButtonClick);
}

void TMainForm::addHelp() {
    kalvor::addToolTips(*this);
    kalvor::addHelpKey(*this, kalvor::HelpSection::MainWindow);
}

void TMainForm::addDesignActions() {
    // The design's keys act anywhere in the window; the same three in the menu of its
    // background.
    const struct {
        // A reference to the member itself, so that the loop below stores each new action in the
        // window.
        QAction *&action;
        const char *name;
        const char *text;
        QKeySequence keys;
        void (TMainForm::*click)();
    } designActions[] = {
        {openDesignAction_, "openDesignAction", "Открыть проект…", QKeySequence::Open,
         &TMainForm::OpenDesignClick},
        {saveDesignAction_, "saveDesignAction", "Сохранить проект", QKeySequence::Save,
         &TMainForm::SaveDesignClick},
        {saveDesignAsAction_, "saveDesignAsAction", "Сохранить проект как…",
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &TMainForm::SaveDesignAsClick},
    };
    for (const auto &d : designActions) {
        d.action = new QAction(QString::fromUtf8(d.text), this);
        d.action->setObjectName(QLatin1String(d.name));
        d.action->setShortcut(d.keys);
        // With this context the keys work whichever control of the window has the focus.
        d.action->setShortcutContext(Qt::WindowShortcut);
        connect(d.action, &QAction::triggered, this, d.click);
        // The shortcut belongs to the window through this call. Without it the action would be
        // attached to no widget until designMenu() is first built, and its keys would do nothing
        // before then.
        addAction(d.action);
    }
}

// Reaches the boxes of the main window; those of the task windows are not known until
// setTaskWindows(), which calls takeDesignTexts() once more.
void TMainForm::takeDesigns() {
    setAcceptDrops(true);
    takeDesignTexts();
}

void TMainForm::takeSession() {
    // A logout asks about unsaved changes as closing does, and waits when the user cancels.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager &manager) {
                    // The answer is false when the user cancels or when the save they asked for
                    // fails; either way the logout is stopped, so the changes are still there to
                    // be dealt with.
                    if (!commitData(manager.allowsInteraction()))
                        manager.cancel();
                });
}

namespace {

QString designFilter() {
    return QStringLiteral("Проект Kalvor (*.%1)").arg(QLatin1String(kalvor::kDesignSuffix));
}

// The bytes of the name of the one local file dragged, as its address spells them.
QByteArray draggedFile(const QMimeData *mime) {
    // An empty result stands for "nothing to take", and several files at once give it too: there
    // is one design to a window.
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return {};
    const QUrl url = mime->urls().constFirst();
    // A file address may name a host. One that names another machine is refused, because its path
    // would be looked up on this one.
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return {};
    // Going through the percent-encoded form keeps the name byte for byte: "a%20b" becomes "a b",
    // and an escape such as %FF, which is not valid UTF-8, comes out as that single byte where a
    // decoded QString could not hold it.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

} // namespace

// Built at the first request and then kept as a child of the window, so later requests return the
// same menu.
QMenu *TMainForm::designMenu() {
    if (!designMenu_) {
        designMenu_ = new QMenu(this);
        designMenu_->setObjectName(QStringLiteral("designMenu"));
        designMenu_->setAccessibleName(QStringLiteral("Меню проекта"));
        designMenu_->addActions({openDesignAction_, saveDesignAction_, saveDesignAsAction_});
        // The designs used lately, read from the desktop's list each time the menu opens.
        QMenu *recent = designMenu_->addMenu(QStringLiteral("Недавние проекты"));
        recent->setObjectName(QStringLiteral("recentDesignsMenu"));
        recent->setAccessibleName(recent->title());
        const auto fill = [this, recent] {
            // Deletes the items of the previous filling, which the submenu owns, and their
            // connections with them.
            recent->clear();
            for (const QString &path : kalvor::recentDesigns()) {
                // The item shows the bare file name, so two designs of the same name in different
                // folders look alike; the tips carry the whole path.
                QAction *item = recent->addAction(QFileInfo(path).fileName());
                item->setToolTip(QDir::toNativeSeparators(path));
                item->setStatusTip(QDir::toNativeSeparators(path));
                // The path is captured by value: the loop variable and the list behind it are gone
                // by the time the item is clicked. The inner function may refer to it, since
                // guardHandler() runs it within the click.
                connect(item, &QAction::triggered, this, [this, path] {
                    if (!kalvor::workInProgress())
                        kalvor::guardHandler(messages_, [this, &path] { openDesign(path); });
                });
            }
            recent->menuAction()->setEnabled(!recent->isEmpty());
        };
        fill();
        // Tied to the opening of the outer menu and not of the submenu itself: a submenu disabled
        // for being empty cannot be opened, so it would never get the chance to fill again.
        connect(designMenu_, &QMenu::aboutToShow, recent, fill);
    }
    return designMenu_;
}

void TMainForm::contextMenuEvent(QContextMenuEvent *event) {
    // Reached from the window's background and its labels; the edit boxes have menus of
    // their own.
    if (kalvor::workInProgress())
        return;
    QMenu *menu = designMenu();
    // popup() returns while the menu is still open, which is why the menu belongs to the window
    // and not to this call.
    menu->popup(event->globalPos());
    // Opened by a key, the menu starts at its first item, which a screen reader then says.
    if (event->reason() == QContextMenuEvent::Keyboard)
        menu->setActiveAction(menu->actions().constFirst());
    event->accept();
}

void TMainForm::keyPressEvent(QKeyEvent *event) {
    // Shift+F10, the desktops' other menu key, does what the Menu key does: it asks the focused
    // control for its menu, and a control without one passes the question to the window.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // Without a focused control the window itself is asked. The event carries the middle of
        // the target as its position, so the menu opens over the control and not wherever the
        // mouse happens to be.
        QWidget *target = focusWidget() ? focusWidget() : this;
        const QPoint centre = target->rect().center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, centre,
                                    target->mapToGlobal(centre));
        // sendEvent() delivers before it returns, so the event can live on the stack.
        QCoreApplication::sendEvent(target, &menuEvent);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Looks at the number and the place of the files only. A file that is no design is accepted here
// and turned away after the drop, when openDesign() reads it.
void TMainForm::dragEnterEvent(QDragEnterEvent *event) {
    if (!draggedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMainForm::dropEvent(QDropEvent *event) {
    const QByteArray path = draggedFile(event->mimeData());
    // Unlike the drag, the drop changes the boxes, so it is refused while a computation runs.
    if (path.isEmpty() || kalvor::workInProgress()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    openDesign(path);
}

// Turns the two names used in a design file into a live edit box. The result is null for an
// unknown window, for a task window that has not been set and for a box that the window lacks, so
// callers must check it.
QLineEdit *TMainForm::designBox(const QString &window, const QString &box) const {
    const QWidget *form = window == QLatin1String("MainForm")      ? this
                          : window == QLatin1String("CalcOptForm") ? calcOptForm_
                          : window == QLatin1String("ModelForm")   ? modelForm_
                                                                   : nullptr;
    if (!form)
        return nullptr;
    // The line edit of the combo box is not a direct child of the window, so the search below
    // would miss it; of the three windows, only this one answers to the name.
    if (box == QLatin1String("ComboBox1"))
        return form == this ? ComboBox1->lineEdit() : nullptr;
    // Limited to direct children, so a line edit nested inside another control is not taken for a
    // box of the design.
    return form->findChild<QLineEdit *>(box, Qt::FindDirectChildrenOnly);
}

kalvor::Design TMainForm::design() const {
    kalvor::Design design;
    for (const kalvor::DesignSection &section : kalvor::designSections())
        for (const QString &box : section.boxes) {
            const QLineEdit *edit = designBox(section.window, box);
            // A box that cannot be found still gets an entry, with an empty text. Two designs
            // taken at different times therefore have the same keys, and comparing them compares
            // texts alone.
            design[section.window][box] = edit ? edit->text() : QString();
        }
    return design;
}

// Entries without a matching box are skipped, and boxes that the design does not mention keep
// their text.
void TMainForm::applyDesign(const kalvor::Design &design) {
    for (const auto &[window, texts] : design)
        for (const auto &[box, text] : texts)
            if (QLineEdit *edit = designBox(window, box)) {
                if (edit == ComboBox1->lineEdit())
                    ComboBox1->setEditText(text);
                else
                    edit->setText(text);
            }
}

// Goes over to the bytes of the name, the form that the other overload works with because it can
// hold names that a QString cannot.
bool TMainForm::openDesign(const QString &path) {
    return openDesign(QFile::encodeName(path));
}

// The file is read before anything is asked or changed, so a bad file costs the user nothing.
// False means that the boxes, the results and the current file name have been left as they were,
// unless the user chose to save first.
bool TMainForm::openDesign(const QByteArray &nativePath) {
    const kalvor::DesignReading reading = kalvor::readDesignFile(nativePath);
    if (!reading.design) {
        messages_.show(kalvor::MessageKind::File,
                       kalvor::openFailureText(nativePath, reading.problem));
        return false;
    }
    if (!maySetDesignAside())
        return false;
    {
        const kalvor::QuietAccessibility quiet; // the boxes' changes, not their notice
        // Each changed text also runs updateDesignModified() against the previous file's design,
        // so the modified mark means nothing until designFileChanged() has run. The closing brace
        // ends the quiet before the announcement below.
        applyDesign(*reading.design);
    }
    // The ranks, the synthesis and the task windows' pictures belong to the previous texts.
    startAfresh();
    const QString path = QFile::decodeName(nativePath);
    // Must follow applyDesign(), because it takes the texts now in the boxes as those of the file;
    // called earlier, it would leave the freshly opened design marked as modified.
    designFileChanged(path);
    // A name that no QString holds could not be saved to again: the next save asks.
    if (!kalvor::nameRoundTrips(nativePath))
        designPath_.clear();
    kalvor::announceDesignOpened(*this, path);
    return true;
}

namespace {

// One question for the whole program, created at its first use. While it is empty,
// maySetDesignAside() asks in a message box.
TMainForm::SaveQuestion &saveQuestion() {
    static TMainForm::SaveQuestion question;
    return question;
}

TMainForm::SaveAnswer askInABox(QWidget *parent, const QString &text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Kalvor"), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    // The text contains a file name; left to detect the format, the box could read characters such
    // as < and > in it as markup.
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Save)->setText(QStringLiteral("Сохранить"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("Не сохранять"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return TMainForm::SaveAnswer::Save;
    case QMessageBox::Discard:
        return TMainForm::SaveAnswer::Discard;
    // Whatever is not a clear Save or Discard counts as Cancel, the answer that loses nothing.
    default:
        return TMainForm::SaveAnswer::Cancel;
    }
}

} // namespace

void TMainForm::setSaveQuestion(SaveQuestion question) {
    saveQuestion() = std::move(question);
}

// True means that the caller may go on and replace or drop the texts. The modified mark needs a
// design file to compare with, so texts typed before any file was opened or saved are given up
// without a question.
bool TMainForm::maySetDesignAside() {
    if (!isWindowModified())
        return true;
    const QString text = QStringLiteral("Сохранить изменения в проекте «%1»?")
                             .arg(QFileInfo(designPath_).fileName());
    const SaveAnswer answer = saveQuestion() ? saveQuestion()(this, text) : askInABox(this, text);
    switch (answer) {
    case SaveAnswer::Save:
        // A failed save gives false, like Cancel: the window stays open with its changes after the
        // failure has been shown.
        return saveDesignTo(designPath_);
    case SaveAnswer::Discard:
        return true;
    case SaveAnswer::Cancel:
        break;
    }
    return false;
}

bool TMainForm::commitData(bool interactionAllowed) {
    // Without a way to ask, the changes are neither saved nor given up behind the user's back:
    // the session goes on and the file stays as the user last saved it.
    if (!interactionAllowed)
        return true;
    return maySetDesignAside();
}

// Called once the texts in the boxes and the file agree, after a successful read or write.
void TMainForm::designFileChanged(const QString &path) {
    // Made absolute, so that a later save reaches the same file even if the working directory has
    // changed.
    designPath_ = QFileInfo(path).absoluteFilePath();
    kalvor::addRecentDesign(designPath_); // a list that cannot be written is no failure
    // Taken before updateDesignModified() below, which then finds no difference and clears the
    // mark.
    fileDesign_ = design();
    // Qt replaces [*] with its modified mark while the window is modified and with nothing
    // otherwise; setWindowModified() needs this placeholder in the title.
    setWindowTitle(QStringLiteral("%1[*] — Kalvor").arg(QFileInfo(designPath_).fileName()));
    updateDesignModified();
}

void TMainForm::updateDesignModified() {
    setWindowModified(fileDesign_ && design() != *fileDesign_);
}

QStatusBar *TMainForm::statusBar() {
    if (!statusBar_) {
        // Below the designed window: the window grows by the bar's height, no control moves.
        statusBar_ = new QStatusBar(this);
        statusBar_->setObjectName(QStringLiteral("statusBar"));
        statusBar_->setSizeGripEnabled(false);
        // Taken before the resize, so that the bar adds its height exactly once; the member is
        // already set, and later calls skip this branch.
        const int designedHeight = height();
        resize(width(), designedHeight + statusBar_->sizeHint().height());
        // A window that is still hidden gets its resize event only when it is shown, so the bar is
        // placed here without waiting for it.
        placeStatusBar();
        // A child added to a window already on the screen stays hidden until it is shown
        // explicitly.
        statusBar_->show();
    }
    return statusBar_;
}

// Resizes also arrive before there is a bar, hence the check. The bar keeps to the bottom edge: in
// a window 420 high, a bar of 22 starts at 398.
void TMainForm::placeStatusBar() {
    if (statusBar_) {
        const int barHeight = statusBar_->sizeHint().height();
        statusBar_->setGeometry(0, height() - barHeight, width(), barHeight);
    }
}

void TMainForm::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeStatusBar();
}

// Drops what was computed but leaves the typed texts alone, so openDesign() can call it after
// filling the boxes.
void TMainForm::startAfresh() {
    for (QLineEdit *result : {RankUEdit, RankYEdit, A11Edit, A12Edit, A22Edit})
        result->clear();
    // Emptied before the windows are dealt with and before recordChanged, so nothing that reacts
    // to either finds the old synthesis here.
    data_ = TRegulatorData{};
    GoButton->setEnabled(false);
    for (QWidget *window : {calcOptForm_, dCurveForm_, modelForm_}) {
        // A simulation window clears itself and may stay open; another kind of window is closed.
        // The cast of a null pointer gives null, so a window that was never set passes both
        // branches.
        if (auto *simulation = qobject_cast<TSimulationForm *>(window))
            simulation->startAfresh();
        else if (window)
            window->close();
    }
    emit recordChanged();
}

// On failure designPath_, the title and fileDesign_ stay as they were, so the design still counts
// as modified and the next close asks again.
bool TMainForm::saveDesignTo(const QString &path) {
    const kalvor::WriteProblem problem = kalvor::saveBytes(path, kalvor::designText(design()));
    if (!problem.isEmpty()) {
        messages_.show(kalvor::MessageKind::File, kalvor::saveFailureText(path, problem));
        return false;
    }
    designFileChanged(path);
    // The status bar names the whole path; a screen reader hears the file's name.
    statusBar()->showMessage(
        QStringLiteral("Проект сохранен: %1").arg(QDir::toNativeSeparators(designPath_)), 10000);
    kalvor::announceFileSaved(*this, path);
    return true;
}

void TMainForm::OpenDesignClick() {
    if (kalvor::workInProgress())
        return;
    kalvor::guardHandler(messages_, [this] {
        const kalvor::FileAnswer answer = kalvor::fileDialogs().openFile(
            this, {QStringLiteral("Открыть проект"),
                   {designFilter()},
                   designFilter(),
                   designPath_.isEmpty() ? QDir::homePath() : designPath_});
        // An empty path means that the dialog was cancelled.
        if (!answer.path.isEmpty())
            openDesign(answer.path);
    });
}

void TMainForm::SaveDesignClick() {
    if (kalvor::workInProgress())
        return;
    // The first save of a design has no file yet and asks for a name. The call stands outside
    // guardHandler() because SaveDesignAsClick() has a guard of its own.
    if (designPath_.isEmpty()) {
        SaveDesignAsClick();
        return;
    }
    kalvor::guardHandler(messages_, [this] { saveDesignTo(designPath_); });
}

void TMainForm::SaveDesignAsClick() {
    if (kalvor::workInProgress())
        return;
    kalvor::guardHandler(messages_, [this] {
        const QString proposed =
            designPath_.isEmpty()
                ? QDir::home().filePath(
                      QStringLiteral("проект.%1").arg(QLatin1String(kalvor::kDesignSuffix)))
                : designPath_;
        const kalvor::FileAnswer answer = kalvor::fileDialogs().saveFile(
            this, {QStringLiteral("Сохранить проект"), {designFilter()}, designFilter(), proposed});
        if (answer.path.isEmpty())
            return;
        QString path = answer.path;
        // Added only where there is no suffix at all: "plant" gets the design's suffix, while
        // "plant.v2" is saved under that very name.
        if (QFileInfo(path).suffix().isEmpty())
            path += QLatin1Char('.') + QLatin1String(kalvor::kDesignSuffix);
        saveDesignTo(path);
    });
}

void TMainForm::takeDesignTexts() {
    // An edit box cuts a text at 32767 characters by default; a box of a design takes every
    // text that a design file may hold.
    for (const kalvor::DesignSection &section : kalvor::designSections())
        for (const QString &box : section.boxes)
            if (QLineEdit *edit = designBox(section.window, box)) {
                edit->setMaxLength(kalvor::kDesignMaxTextLength);
                // This method runs both from takeDesigns() and from setTaskWindows(). The unique
                // connection keeps the main window's boxes from being connected twice, and Qt can
                // check for it only with a member function, not with a lambda.
                connect(edit, &QLineEdit::textChanged, this, &TMainForm::updateDesignModified,
                        Qt::UniqueConnection);
            }
}

void TMainForm::setTaskWindows(QWidget *calcOpt, QWidget *dCurve, QWidget *model) {
    // Any of the three may be null; the uses below and in the other methods check for it.
    calcOptForm_ = calcOpt;
    dCurveForm_ = dCurve;
    modelForm_ = model;
    // Has to follow the assignments above, since designBox() finds the task windows' boxes through
    // these members.
    takeDesignTexts();
    // Only the main window keeps the program running.
    for (QWidget *window : {calcOptForm_, dCurveForm_, modelForm_})
        if (window)
            window->setAttribute(Qt::WA_QuitOnClose, false);
    // A new or emptied record makes the curve's window repaint; qOverload<>() picks the update()
    // without arguments.
    if (dCurveForm_)
        connect(this, &TMainForm::recordChanged, dCurveForm_, qOverload<>(&QWidget::update));
}

void TMainForm::RankButtonClick() {
    // Nothing acts while a computation runs (kalvor::workInProgress).
    if (kalvor::workInProgress())
        return;
    kalvor::guardHandler(messages_, [this] {
        const QLocale locale;
        QLineEdit *wrong = nullptr;
        const auto read = kalvor::readNumbers(
            {kx11Edit, kx12Edit, kx21Edit, kx22Edit, ku1Edit, ku2Edit, ky1Edit, ky2Edit}, locale,
            &wrong);
        // Set by readNumbers() on failure, which is the only case where wrong is followed. The
        // ranks of an earlier click stay in their boxes.
        if (!read) {
            messages_.error(QStringLiteral("Неверно введено число!"));
            kalvor::pointAtWrongNumber(*wrong);
            return;
        }
        // The numbers come in the order of the boxes listed above: 0 to 3 are the state matrix row
        // by row, 4 and 5 the input vector, 6 and 7 the output vector. The list must not be
        // reordered without the indices.
        const std::vector<double> &v = *read;
        // With the default texts the input vector is (0, 1) and the matrix times it is (1, −5), so
        // the determinant is 0·(−5) − 1·1 = −1 and the rank is 2.
        const int rankU = kalvor::controllabilityRank(v[0], v[1], v[2], v[3], v[4], v[5]);
        // With the defaults the output vector is (1, 2) and its product with the matrix is (−4,
        // −9); the determinant is 1·(−9) − 2·(−4) = −1, again rank 2.
        const int rankY = kalvor::observabilityRank(v[0], v[1], v[2], v[3], v[6], v[7]);
        showResult(RankUEdit, QString::number(rankU));
        showResult(RankYEdit, QString::number(rankY));
        kalvor::announce(
            *RankButton,
            QStringLiteral("Ранг управляемости %1, ранг наблюдаемости %2").arg(rankU).arg(rankY));
        if (rankU == 0 && rankY == 0)
            messages_.warning(QStringLiteral("Система не управляема и не наблюдаема"));
    });
}

void TMainForm::GetCoefButtonClick() {
    if (kalvor::workInProgress())
        return;
    kalvor::guardHandler(messages_, [this] {
        const QLocale locale;
        QLineEdit *wrong = nullptr;
        const auto read =
            kalvor::readNumbers({qEdit, a1Edit, a2Edit, b0Edit, b1Edit}, locale, &wrong);
        if (!read) {
            messages_.error(QStringLiteral("Не введено или неверно введено число!"));
            kalvor::pointAtWrongNumber(*wrong);
            return;
        }
        // In the order of the list above: q, a1, a2, b0, b1.
        const std::vector<double> &v = *read;
        // Everything is computed aside and becomes the record only when the click reaches
        // its end, so the task windows never see parts of two syntheses.
        TRegulatorData next = kalvor::solveRiccati(v[0], v[1], v[2], v[3], v[4]);
        showResult(A11Edit, kalvor::writeNumber(next.A11, locale));
        showResult(A12Edit, kalvor::writeNumber(next.A12, locale));
        showResult(A22Edit, kalvor::writeNumber(next.A22, locale));
        kalvor::announce(*GetCoefButton,
                         QStringLiteral("A11 = %1, A12 = %2, A22 = %3")
                             .arg(A11Edit->text(), A12Edit->text(), A22Edit->text()));
        // A warning and no refusal: the gains are still computed and the record is still replaced.
        // The numbers are already in their boxes when it appears.
        if (!kalvor::constraintsHold(next))
            messages_.warning(QStringLiteral("Не выполняются ограничения!"));
        // Works on next, so it has to come before the copy into data_. If it faults, the earlier
        // record and the state of GoButton remain.
        kalvor::computeGains(next);
        data_ = next;
        // Stays enabled when the input texts are edited afterwards: the tasks then still use the
        // last synthesis, not what is typed.
        GoButton->setEnabled(true);
        emit recordChanged();
    });
}

void TMainForm::GoButtonClick() {
    if (kalvor::workInProgress())
        return;
    kalvor::guardHandler(messages_, [this] {
        // The field is editable, so the text may be typed as well as chosen.
        const QString text = ComboBox1->currentText();
        const struct {
            QString key;
            QWidget *window;
        } tasks[] = {
            {QStringLiteral("Расчет оптим"), calcOptForm_},
            {QStringLiteral("Расчет кривой"), dCurveForm_},
            {QStringLiteral("Моделирование"), modelForm_},
        };
        for (const auto &task : tasks) {
            // The beginning is enough, so "Расчет кривой" alone opens the curve, while a small
            // first letter does not match. Two of the tasks begin with the same word, which is why
            // their keys reach into the second.
            if (text.startsWith(task.key, Qt::CaseSensitive)) {
                // A known task whose window was not set ends here quietly, without the warning for
                // an unknown one.
                if (task.window) {
                    // show() would leave a minimised window minimised.
                    if (task.window->isMinimized())
                        task.window->showNormal();
                    else
                        task.window->show();
                    // Needed for a window that is already open behind others, where showing it
                    // changes nothing.
                    task.window->raise();
                    task.window->activateWindow();
                }
                return;
            }
        }
        messages_.warning(QStringLiteral("Выберите решаемую задачу"));
    });
}

void TMainForm::QuitButtonClick() {
    if (kalvor::workInProgress())
        return;
    // Goes through closeEvent(), so leaving by the button asks about unsaved changes just as the
    // window's own close button does.
    kalvor::guardHandler(messages_, [this] { close(); });
}

void TMainForm::closeEvent(QCloseEvent *event) {
    // Asked before any task window is closed, so that after Cancel everything is still open.
    if (!maySetDesignAside()) {
        event->ignore();
        return;
    }
    kalvor::guardHandler(messages_, [this] {
        for (QWidget *window : {calcOptForm_, dCurveForm_, modelForm_})
            if (window)
                window->close();
    });
    // Stands outside the guard above, so a fault while closing a task window is reported but does
    // not keep the program running.
    event->accept();
    // The program ends with its main window, whatever else is open.
    QCoreApplication::exit(0);
}
