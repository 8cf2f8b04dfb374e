#pragma once

// The tooltips of a window's boxes: an input box says in one line of the guide what to type
// into it; a result box shows its whole value, which a narrow box cuts at its edge. Nothing
// here changes an accessible name or description.

#include <QString>

class QLocale;
class QWidget;

namespace kalvor {

// The guide's line for the input box of that object name in the locale's language, empty for
// a name that is no input box.
QString inputToolTip(const QString &objectName, const QLocale &locale);

// The text that a tooltip shows for `text`: the text itself, as plain text, also when Qt would
// take it for markup (it is then written as markup that shows exactly its characters).
QString shownToolTip(const QString &text);

// Gives every input box of `window` its line and every result box of it its whole value, kept
// current as the value changes; each shown as shownToolTip() says.
void addToolTips(QWidget &window);

} // namespace kalvor
