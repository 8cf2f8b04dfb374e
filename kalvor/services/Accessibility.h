#pragma once

// What a screen reader learns about the controls and pictures of the windows. Nothing here
// changes a pixel or the tab order.

#include <QAccessible>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

namespace kalvor {

// Installs the accessible interfaces of the program's own kinds of control: a window made of a
// plain widget is a window, the progress indicator a panel, and a combo box is named by its
// accessible name rather than by its current text (the paint box, a picture, installs its own).
// Idempotent; called by the constructors that need it, before any interface of such a control
// exists.
void installAccessibleInterfaces();

// Qt reports a window's activation each time the keyboard focus enters or leaves its native
// window, also when a popup menu takes the keys and gives them back while the window stays the
// active one (Orca then says the window's title and role, "… рамка", after the menu's first
// item), and at a window's first focus as a deactivation. Whether `event` is such a report: a
// window's activation changed only by the focus. The window's own activation events, which the
// bridge passes on as well, tell the real changes.
bool repeatsWindowActivation(QAccessibleEvent *event);

// Passes the reports of the program on to the screen reader without those (installed by
// installAccessibleInterfaces, unless another handler of reports is in place).
void reportWindowActivationChangesOnly();

// The accessible name that a label gives the control it stands by: its text without the
// trailing " =" or ":" ("kx11 =" gives "kx11", "Выберите решаемую задачу:" gives
// "Выберите решаемую задачу").
QString labelName(const QString &labelText);

// Ties a label to the control it stands by: the label becomes the control's buddy (a screen
// reader reports the control as labelled by it), and the control is named after it.
void tieLabel(QLabel &label, QWidget &control, const QString &description = QString());

// Names a control whose label does not name it alone (several "Ранг =" labels, results).
void nameControl(QWidget &control, const QString &name, const QString &description = QString());

// Shows a result in an edit box from its first character on. A changed text is announced by
// the edit box itself; a result computed anew that equals the shown text is announced all
// the same, as the same text update, so that a screen reader says the value of every
// computation.
void showResult(QLineEdit &edit, const QString &text);

// Qt's line edit reports its caret as moved the first time it takes the focus (the position it
// reported last starts unknown). For an empty box that report comes before the focus, and Orca,
// taking it for the focus, says nothing of the box. Reported once here, before anyone listens.
void settleCaret(QLineEdit &edit);

// Says `text` to a screen reader as it happens, once, without a box: a notification of the
// window of `widget` shows with the text as its name (the notice has no size and paints nothing).
// A notification that shows is what Orca speaks whatever has the focus; a change of a control's
// value or text it speaks only for the focused control, and a change of a name or description
// it cannot speak at all, as Qt sends those without their text.
void announce(QWidget &widget, const QString &text);

// What is said of a file written, by its name without the folder: "Файл «рисунок.png» сохранён".
QString fileSavedText(const QString &path);

// What is said of a design opened: "Проект «опыт.kalvor» открыт".
QString designOpenedText(const QString &path);

// Say those to a screen reader (announce), in the window of `widget`.
void announceFileSaved(QWidget &widget, const QString &path);
void announceDesignOpened(QWidget &widget, const QString &path);

// While it lives, nothing is reported to a screen reader: for a change of many boxes at once
// (an opened design fills them all), whose hundred reports would overflow Orca's queue of
// events, and Orca then drops what arrives meanwhile, the notice of the change among them. A
// screen reader reads the boxes' texts as they are when it comes to them.
class QuietAccessibility {
public:
    QuietAccessibility();
    ~QuietAccessibility();
    QuietAccessibility(const QuietAccessibility &) = delete;
    QuietAccessibility &operator=(const QuietAccessibility &) = delete;

private:
    QAccessible::UpdateHandler previous_;
};

} // namespace kalvor
