#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace kalvor {

// Reads a decimal number: optional spaces around, an optional sign, digits with at most
// one decimal separator of the locale, an optional exponent (E or e, optional sign,
// digits). Anything else (an empty text, a thousands separator, the other separator,
// "inf", hexadecimal) does not convert and gives nullopt. A number that converts but lies
// beyond the range of a double throws the overflow fault, as holding it would. The minus
// sign may also be one of the signs that typesetting puts in its place: the minus U+2212,
// the dashes U+2012 and U+2013, the hyphen-minus forms U+FE63 and U+FF0D.
std::optional<double> readNumber(const QString &text, const QLocale &locale);

// A text that has the form of readNumber with the decimal separator `from`, the separator
// replaced by `to` and everything else as it was; nullopt for a text of another form. Only the
// form is looked at, not the value (1e400 has the form).
std::optional<QString> withSeparator(const QString &text, const QString &from, const QString &to);

// A number text of `locale` in the form that is the same in every locale, the separator a
// full stop ("0,15" -> "0.15" in a Russian locale), and back.
std::optional<QString> plainNumberText(const QString &text, const QLocale &locale);
std::optional<QString> localNumberText(const QString &plainText, const QLocale &locale);

// Reads a decimal integer in the 32-bit range (optional spaces and sign, digits only; the
// minus sign as for readNumber).
std::optional<std::int32_t> readInteger(const QString &text);

// Writes a value in the general format: at most 15 significant digits, no trailing zeros,
// the locale's decimal separator; fixed notation from 0.00001 up to 15 digits before the
// separator, scientific otherwise (1,5E-6, 1E20).
QString writeNumber(long double value, const QLocale &locale);

// The value rounded to `digits` significant digits (1 to 15), written in the general format:
// the form of the numbers that a screen reader says (10,09 rather than 10,0872894567123).
QString writeRoundedNumber(double value, int digits, const QLocale &locale);

} // namespace kalvor
