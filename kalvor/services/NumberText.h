#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

class QLineEdit;

namespace kalvor {

// Reads a decimal number: optional spaces around, an optional sign, digits with at most
// one decimal separator of the locale, an optional exponent (E or e, optional sign,
// digits). Anything else (an empty text, a thousands separator, the other separator,
// "inf", hexadecimal) does not convert and gives nullopt. A number that converts but lies
// beyond the range of a double throws the overflow fault, as holding it would.
std::optional<double> readNumber(const QString &text, const QLocale &locale);

// Reads the texts of edit boxes in order, each converted right after it is taken. The first
// text that does not convert gives nullopt, and the boxes after it are not looked at.
std::optional<std::vector<double>> readNumbers(std::initializer_list<const QLineEdit *> edits,
                                               const QLocale &locale);

// Reads a decimal integer in the 32-bit range (optional spaces and sign, digits only).
std::optional<std::int32_t> readInteger(const QString &text);

// Writes a value in the general format: at most 15 significant digits, no trailing zeros,
// the locale's decimal separator; fixed notation from 0.00001 up to 15 digits before the
// separator, scientific otherwise (1,5E-6, 1E20).
QString writeNumber(long double value, const QLocale &locale);

// The value rounded to `digits` significant digits (1 to 15), written in the general format:
// the form of the numbers that a screen reader says (10,09 rather than 10,0872894567123).
QString writeRoundedNumber(double value, int digits, const QLocale &locale);

} // namespace kalvor
