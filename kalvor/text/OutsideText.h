#pragma once

// Texts that come from outside the program (a key of a design file, a file's name) shown in
// the program's own sentences: every character that would act rather than show is written
// out, so that such a text can neither break a sentence into lines nor turn its direction.
// Only Qt Core is used here.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace kalvor {

// The text with its line breaks, tabs, other control and format characters (the marks that
// turn the direction of writing, zero-width characters), lone halves of surrogate pairs and
// backslashes written as escapes: "\n", "\r", "\t", "\\", "\u{202E}". A text without them is
// given back as it is.
QString visibleText(QStringView text);

// A file's name as the system gives it (bytes): valid UTF-8 as its characters, through
// visibleText(), every other byte as "\xNN".
QString visibleFileName(const QByteArray &nativeName);

// A file's name held as a QString (from a file dialog or a dropped address).
QString visibleFileName(const QString &path);

// Whether `nativeName` is exactly the bytes that the QString of that name gives back, so
// that the program can name the same file again through Qt (false for bytes that are no
// text in the locale's encoding).
bool nameRoundTrips(const QByteArray &nativeName);

// The system's own words for an error number (strerror, in the user's language).
QString systemReason(int errorNumber);

} // namespace kalvor
