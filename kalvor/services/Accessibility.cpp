#include "Accessibility.h"

#include "LongWork.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

namespace kalvor {

namespace {

// A combo box named by its accessible name. Qt's own interface names a combo box by its
// current text on Linux, so an empty combo box has no name at all and a chosen one says only
// its item, not what it is for. Its value is the current text; its children are, as in Qt's
// own interface, the list of items and the edit field of an editable combo box.
//
// A combo box that cannot be edited shows its current text also as its text: Orca reads a combo
// box's value from its edit field, else from the selected item of its list, which Qt does not
// report, else from the box's own text; without one it says the name alone.
class NamedComboBox final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit NamedComboBox(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface && !combo()->isEditable())
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The current text, read only, without a caret or selection.
    void selection(int, int *startOffset, int *endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        if (startOffset > endOffset)
            return QString();
        return combo()->currentText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(combo()->currentText().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override {
        const int count = characterCount();
        if (offset < 0 || offset > count) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        *startOffset = 0;
        *endOffset = count;
        return QString();
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return combo()->accessibleName().isEmpty() ? combo()->currentText()
                                                       : combo()->accessibleName();
        case QAccessible::Value:
            return combo()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    int childCount() const override { return combo()->lineEdit() ? 2 : 1; }

    QAccessibleInterface *child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(combo()->view());
        if (index == 1 && combo()->lineEdit())
            return QAccessible::queryAccessibleInterface(combo()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override {
        if (!child)
            return -1;
        if (child->object() == combo()->view())
            return 0;
        if (combo()->lineEdit() && child->object() == combo()->lineEdit())
            return 1;
        return -1;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view()->isVisible();
        s.editable = combo()->isEditable();
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override {
        if (actionName == showMenuAction() || actionName == pressAction()) {
            if (workInProgress()) // input is dropped while a computation runs
                return;
            if (combo()->view()->isVisible())
                combo()->hidePopup();
            else
                combo()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QComboBox *combo() const { return static_cast<QComboBox *>(object()); }
};

// An edit box with its text. Qt's own interface answers every question about text attributes
// with an empty run at the offset asked ((0-0), (1-1), ...), and Orca, which builds the line
// it speaks from those runs, then drops the last character ("1" for 10, nothing for 0). Here
// the whole text is one run without attributes. The rest is what Qt's own interface does for
// a box that shows its text as typed.
class LineEditText final : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditText(QLineEdit *edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return shownText();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString &text) override {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        if (!edit()->isReadOnly())
            edit()->setText(text);
    }

    // A box whose name says more than its label ("Ранг управляемости" beside "Ранг =") is
    // reported by its name alone: a screen reader speaks the label of a labelled box instead of
    // its name, and boxes labelled alike would sound alike.
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        QList<std::pair<QAccessibleInterface *, QAccessible::Relation>> all =
            QAccessibleWidget::relations(match);
        const QString name = edit()->accessibleName();
        all.removeIf([&name](const std::pair<QAccessibleInterface *, QAccessible::Relation> &r) {
            return (r.second & QAccessible::Label) && !name.isEmpty() &&
                   labelName(r.first->text(QAccessible::Name)) != name;
        });
        return all;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (edit()->isReadOnly())
            s.readOnly = true;
        else
            s.editable = true;
        s.selectableText = true;
        if (edit()->echoMode() != QLineEdit::Normal)
            s.passwordEdit = true;
        return s;
    }

    // Selection and caret.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !edit()->hasSelectedText())
            return;
        *startOffset = edit()->selectionStart();
        *endOffset = *startOffset + edit()->selectionLength();
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            edit()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }

    // The text; words, lines and the like come from Qt's boundary finder over it.
    QString text(int startOffset, int endOffset) const override {
        if (startOffset > endOffset)
            return QString();
        return shownText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(shownText().size()); }

    QRect characterRect(int offset) const override {
        const QString shown = shownText();
        if (offset < 0 || offset > shown.size())
            return QRect();
        QStyleOptionFrame option;
        option.initFrom(edit());
        const QRect contents =
            edit()->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit());
        const QFontMetrics metrics(edit()->font());
        const QMargins margins = edit()->textMargins();
        const int left =
            contents.left() + margins.left() + 2 + metrics.horizontalAdvance(shown.left(offset));
        const int width = offset < shown.size() ? metrics.horizontalAdvance(shown.at(offset)) : 1;
        const int top = contents.top() + (contents.height() - metrics.height() + 1) / 2;
        const QRect local(left, top, width, metrics.height());
        return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        edit()->setCursorPosition(endIndex);
        edit()->setCursorPosition(startIndex);
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override {
        const int count = characterCount();
        if (offset < 0 || offset > count) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        *startOffset = 0;
        *endOffset = count;
        return QString();
    }

    // Editing by an assistive client.
    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override {
        if (edit()->isReadOnly() || startOffset < 0 || endOffset < startOffset)
            return;
        QString changed = edit()->text();
        changed.replace(startOffset, endOffset - startOffset, text);
        edit()->setText(changed);
        edit()->setCursorPosition(startOffset + static_cast<int>(text.size()));
    }

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(object()); }
    QString shownText() const {
        return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : edit()->displayText();
    }
};

// The control that a closed popup menu gives the keyboard back to is reported as focused: Qt
// reports the focus only when it moves between controls, and a screen reader would otherwise
// still take the menu's last item for the focus (and say nothing of the same menu opened again).
class FocusBackFromPopup final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::FocusIn &&
            static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason &&
            QAccessible::isActive())
            if (auto *control = qobject_cast<QWidget *>(watched);
                control && control->window()->windowType() != Qt::Popup &&
                !QApplication::activePopupWidget()) {
                QAccessibleEvent focus(control, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
        return false;
    }
};

// A menu item that tells its shortcut. Qt's own item hands a screen reader the shortcut as the
// "path" field of its key binding ("mnemonic;path;accelerator"), which Orca does not speak; as the
// accelerator, Orca says it after the item's name ("Сохранить проект Ctrl+S").
class MenuItemWithShortcut final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit MenuItemWithShortcut(QAction *action) : action_(action) {}

    bool isValid() const override { return action_ && menu(); }
    QObject *object() const override { return action_; }
    QWindow *window() const override {
        QMenu *owner = menu();
        return owner ? owner->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override {
        return QAccessible::queryAccessibleInterface(menu());
    }
    QAccessibleInterface *child(int index) const override {
        return index == 0 && submenu() ? QAccessible::queryAccessibleInterface(submenu()) : nullptr;
    }
    int childCount() const override { return submenu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return child && submenu() && child->object() == submenu() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (!action_)
            return QString();
        if (kind == QAccessible::Name)
            return withoutMnemonicMarks(action_->text());
        if (kind == QAccessible::Accelerator)
            return shortcutText();
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        QMenu *owner = menu();
        if (!owner)
            return QRect();
        const QRect area = owner->actionGeometry(action_);
        return QRect(owner->mapToGlobal(area.topLeft()), area.size());
    }
    QAccessible::Role role() const override {
        return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        QMenu *owner = menu();
        if (!owner) {
            state.invalid = true;
            return state;
        }
        state.invisible = !owner->isVisible() || !action_->isVisible();
        state.disabled = !action_->isEnabled();
        state.focusable = action_->isEnabled() && !action_->isSeparator();
        state.focused = owner->activeAction() == action_;
        state.checkable = action_->isCheckable();
        state.checked = action_->isChecked();
        state.hasPopup = submenu() != nullptr;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    QStringList actionNames() const override {
        if (!action_ || !action_->isEnabled() || action_->isSeparator())
            return {};
        return {submenu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString &name) override {
        if (!actionNames().contains(name))
            return;
        if (name == pressAction())
            action_->trigger();
        else if (QMenu *owner = menu())
            owner->setActiveAction(action_);
    }
    QStringList keyBindingsForAction(const QString &) const override {
        const QString shortcut = shortcutText();
        if (shortcut.isEmpty())
            return {};
        return {QString(), QString(), shortcut};
    }

private:
    // The menu that shows the item: the visible one where the action stands in several.
    QMenu *menu() const {
        if (!action_)
            return nullptr;
        QMenu *first = nullptr;
        for (QObject *owner : action_->associatedObjects())
            if (auto *candidate = qobject_cast<QMenu *>(owner)) {
                if (candidate->isVisible())
                    return candidate;
                if (!first)
                    first = candidate;
            }
        return first;
    }
    QMenu *submenu() const { return action_ ? action_->menu<QMenu *>() : nullptr; }
    QString shortcutText() const {
        return action_ ? action_->shortcut().toString(QKeySequence::NativeText) : QString();
    }
    static QString withoutMnemonicMarks(QString text) {
        // "&&" is a written ampersand; a single one marks the mnemonic.
        text.replace(QLatin1String("&&"), QString(QChar(0x1)));
        text.remove(QLatin1Char('&'));
        return text.replace(QChar(0x1), QLatin1Char('&'));
    }

    QPointer<QAction> action_;
};

const QString noticeName = QStringLiteral("AccessibleNotice");

QAccessibleInterface *programInterfaces(const QString &className, QObject *object) {
    // The windows are plain widgets, which Qt presents as mere groups: a screen reader that
    // looks for the program's windows finds them as windows.
    if (className == QLatin1String("QWidget") &&
        static_cast<QWidget *>(object)->windowType() == Qt::Window)
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    // The progress indicator is a panel within its window, not a frame of its own.
    if (className == QLatin1String(ProgressPanel::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Grouping);
    if (className == QLatin1String("QComboBox"))
        return new NamedComboBox(static_cast<QComboBox *>(object));
    if (className == QLatin1String("QWidget") && object->objectName() == noticeName)
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    if (className == QLatin1String("QLineEdit"))
        return new LineEditText(static_cast<QLineEdit *>(object));
    if (className == QLatin1String("QAction")) {
        auto *action = static_cast<QAction *>(object);
        for (QObject *owner : action->associatedObjects())
            if (qobject_cast<QMenu *>(owner))
                return new MenuItemWithShortcut(action);
    }
    return nullptr;
}

} // namespace

void installAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(programInterfaces);
        reportWindowActivationChangesOnly();
        if (QCoreApplication *application = QCoreApplication::instance())
            application->installEventFilter(new FocusBackFromPopup(application));
        return true;
    }();
    (void)installed;
}

QString labelName(const QString &labelText) {
    QString name = labelText.trimmed();
    if (name.endsWith(QLatin1Char('=')) || name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

void tieLabel(QLabel &label, QWidget &control, const QString &description) {
    label.setBuddy(&control);
    nameControl(control, labelName(label.text()), description);
}

void nameControl(QWidget &control, const QString &name, const QString &description) {
    control.setAccessibleName(name);
    if (!description.isEmpty())
        control.setAccessibleDescription(description);
}

void showResult(QLineEdit &edit, const QString &text) {
    const bool unchanged = edit.text() == text;
    edit.setText(text);
    edit.setCursorPosition(0);
    if (unchanged) {
        QAccessibleTextUpdateEvent event(&edit, 0, text, text);
        QAccessible::updateAccessibility(&event);
    }
}

void settleCaret(QLineEdit &edit) {
    edit.setCursorPosition(edit.cursorPosition());
}

namespace {

// The notice of a window. It hides when its window hides: a notice still shown would show
// again with the window, and a screen reader would say it again, long after it happened.
class Notice final : public QWidget {
public:
    explicit Notice(QWidget &window) {
        // Named before it joins the window, so that its interface is made as a notification.
        setObjectName(noticeName);
        setParent(&window);
        setGeometry(0, 0, 0, 0);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        window.installEventFilter(this);
        later_.setSingleShot(true);
        later_.setInterval(kLaterMs);
        QObject::connect(&later_, &QTimer::timeout, this, [this] { showPending(); });
    }

    // Shows the text now; or, while its window is not active (a dialog has just closed and the
    // window it came from is not yet active again, the help window has just been shown), once it
    // is, or kLaterMs later at the latest: Orca ignores a notice of a window that is not active.
    void say(const QString &text) {
        hide();
        setAccessibleName(text);
        pending_ = !parentWidget()->isActiveWindow();
        if (pending_)
            later_.start();
        else
            show();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != parent())
            return false;
        if (event->type() == QEvent::Hide) {
            pending_ = false;
            hide();
        } else if (event->type() == QEvent::WindowActivate) {
            // After the activation itself has been handled.
            QTimer::singleShot(0, this, [this] { showPending(); });
        }
        return false;
    }

private:
    void showPending() {
        if (!pending_)
            return;
        pending_ = false;
        later_.stop();
        show();
    }

    static constexpr int kLaterMs = 1000;
    QTimer later_;
    bool pending_ = false;
};

} // namespace

namespace {

Notice &noticeOf(QWidget &widget) {
    installAccessibleInterfaces(); // the notice's interface is the program's own
    QWidget *window = widget.window();
    auto *notice = dynamic_cast<Notice *>(
        window->findChild<QWidget *>(noticeName, Qt::FindDirectChildrenOnly));
    return notice ? *notice : *new Notice(*window);
}

// Drops what is reported while a QuietAccessibility lives.
void dropReport(QAccessibleEvent *) {}

// Passes every report on to the platform's bridge but a repeated activation (see
// repeatsWindowActivation).
void reportChangesOnly(QAccessibleEvent *event) {
    if (repeatsWindowActivation(event))
        return;
    // Handed on as if no handler were installed; the handler in place is kept.
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(current);
}

} // namespace

bool repeatsWindowActivation(QAccessibleEvent *event) {
    if (event->type() != QAccessible::StateChanged ||
        !static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().active)
        return false;
    auto *window = qobject_cast<QWidget *>(event->object());
    return window && window->isWindow();
}

void reportWindowActivationChangesOnly() {
    static const bool installed = [] {
        // A handler installed before (a test's recorder) stays in place.
        if (const QAccessible::UpdateHandler previous =
                QAccessible::installUpdateHandler(reportChangesOnly))
            QAccessible::installUpdateHandler(previous);
        return true;
    }();
    (void)installed;
}

QuietAccessibility::QuietAccessibility()
    : previous_(QAccessible::installUpdateHandler(dropReport)) {}

QuietAccessibility::~QuietAccessibility() {
    QAccessible::installUpdateHandler(previous_);
}

void announce(QWidget &widget, const QString &text) {
    noticeOf(widget).say(text);
}

QString fileSavedText(const QString &path) {
    return QStringLiteral("Файл «%1» сохранён").arg(QFileInfo(path).fileName());
}

QString designOpenedText(const QString &path) {
    return QStringLiteral("Проект «%1» открыт").arg(QFileInfo(path).fileName());
}

void announceFileSaved(QWidget &widget, const QString &path) {
    announce(widget, fileSavedText(path));
}

void announceDesignOpened(QWidget &widget, const QString &path) {
    announce(widget, designOpenedText(path));
}

} // namespace kalvor
