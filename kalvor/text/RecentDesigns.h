#pragma once

// The designs used lately, kept in the desktop's list of recently used files (the freedesktop
// recently-used.xbel in the user's data folder), where the file chooser and the desktop show them
// too; the program keeps nothing of its own. A list that cannot be read is left as it is: the
// program then shows no recent designs and adds none.

#include <QString>
#include <QStringList>

namespace kalvor {

// The list's file.
QString recentlyUsedFile();

// The existing design files that this program used, the latest first, at most `count`.
QStringList recentDesigns(int count = 8);

// Puts `path` at the top of the list as used by this program now. False when the list was
// broken and left alone, or could not be written; the program goes on either way.
bool addRecentDesign(const QString &path);

} // namespace kalvor
