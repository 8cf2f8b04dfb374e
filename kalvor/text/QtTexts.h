#pragma once

class QCoreApplication;

namespace kalvor {

// Puts Qt's own texts in Russian, the program's language, whatever the system's locale: the
// file dialog, the line edits' context menu, the message boxes' buttons. Qt's translations
// are looked for where Qt keeps them; without them those texts stay in English. Returns
// whether they were found.
bool installQtRussianTexts(QCoreApplication &app);

} // namespace kalvor
