#include "Accessibility.h"

#include "LongWork.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace kalvor {

namespace {

// A combo box named by its accessible name. Qt's own interface names a combo box by its
// current text on Linux, so an empty combo box has no name at all and a chosen one says only
// its item, not what it is for. Its value is the current text; its children are, as in Qt's
// own interface, the list of items and the edit field of an editable combo box.
class NamedComboBox final : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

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
    return nullptr;
}

} // namespace

void installAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(programInterfaces);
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

} // namespace kalvor
