#include "NumberText.h"

#include <kalvor/Arith.h>

#include <QLineEdit>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace kalvor {

namespace {

// Only the space counts as a blank around a number; a tab or a no-break space does not.
bool isBlank(QChar c) {
    return c == QLatin1Char(' ');
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSign(QChar c) {
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

// The text without the blanks around it.
QStringView trimmed(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return QStringView(text).mid(begin, end - begin);
}

// The C library's own "C" locale: QApplication sets the process locale from the
// environment, and strtod would then expect that locale's separator instead of '.'.
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c;
}

} // namespace

std::optional<double> readNumber(const QString &text, const QLocale &locale) {
    const QStringView body = trimmed(text);
    const QString separator = locale.decimalPoint();
    std::string plain; // the same number in the C locale's notation, for strtod
    qsizetype i = 0;
    if (i < body.size() && isSign(body[i]))
        plain += static_cast<char>(body[i++].unicode());
    int mantissaDigits = 0;
    bool seenSeparator = false;
    while (i < body.size()) {
        if (isDigit(body[i])) {
            plain += static_cast<char>(body[i++].unicode());
            ++mantissaDigits;
        } else if (!seenSeparator && !separator.isEmpty() && body.mid(i).startsWith(separator)) {
            plain += '.';
            i += separator.size();
            seenSeparator = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < body.size() && (body[i] == QLatin1Char('e') || body[i] == QLatin1Char('E'))) {
        plain += 'e';
        ++i;
        if (i < body.size() && isSign(body[i]))
            plain += static_cast<char>(body[i++].unicode());
        int exponentDigits = 0;
        while (i < body.size() && isDigit(body[i])) {
            plain += static_cast<char>(body[i++].unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != body.size())
        return std::nullopt;

    // Underflow rounds towards zero and is no fault; beyond the range of a double is.
    const double value = strtod_l(plain.c_str(), nullptr, cLocale());
    if (std::isinf(value))
        raiseFault(FpFault::Overflow);
    return value;
}

std::optional<std::vector<double>> readNumbers(std::initializer_list<const QLineEdit *> edits,
                                               const QLocale &locale) {
    std::vector<double> values;
    values.reserve(edits.size());
    for (const QLineEdit *edit : edits) {
        const std::optional<double> value = readNumber(edit->text(), locale);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

std::optional<std::int32_t> readInteger(const QString &text) {
    const QStringView body = trimmed(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < body.size() && isSign(body[i]))
        negative = body[i++] == QLatin1Char('-');
    if (i == body.size())
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (; i < body.size(); ++i) {
        if (!isDigit(body[i]))
            return std::nullopt;
        magnitude = magnitude * 10 + (body[i].unicode() - '0');
        if (magnitude > std::int64_t{1} << 31)
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

QString writeNumber(long double value, const QLocale &locale) {
    if (value == 0.0L)
        return QStringLiteral("0");
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");

    // Rounded to fifteen significant digits, d.dddddddddddddde±x. The separator printf
    // puts between the digits depends on the process locale, so only digits are taken.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14Le", value);
    const std::string formatted(buffer);
    const std::size_t ePos = formatted.find('e');
    const bool negative = formatted[0] == '-';
    std::string digits;
    for (std::size_t k = 0; k < ePos; ++k)
        if (formatted[k] >= '0' && formatted[k] <= '9')
            digits += formatted[k];
    const int exponent = std::atoi(formatted.c_str() + ePos + 1);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    const QString separator = locale.decimalPoint();
    QString out = negative ? QStringLiteral("-") : QString();
    const int digitCount = static_cast<int>(digits.size());
    // The exponent of the rounded value decides: fixed from 0.00001 up to fifteen digits
    // before the separator.
    if (exponent < -5 || exponent >= 15) {
        out += QLatin1Char(digits[0]);
        if (digitCount > 1)
            out += separator + QString::fromLatin1(digits.c_str() + 1);
        out += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent < 0) {
        out += QLatin1Char('0') + separator + QString(-exponent - 1, QLatin1Char('0')) +
               QString::fromLatin1(digits.c_str());
    } else {
        const int integerDigits = exponent + 1;
        if (digitCount <= integerDigits) {
            out += QString::fromLatin1(digits.c_str()) +
                   QString(integerDigits - digitCount, QLatin1Char('0'));
        } else {
            out += QString::fromLatin1(digits.c_str(), integerDigits) + separator +
                   QString::fromLatin1(digits.c_str() + integerDigits);
        }
    }
    return out;
}

QString writeRoundedNumber(double value, int digits, const QLocale &locale) {
    if (!std::isfinite(value))
        return writeNumber(value, locale);
    // The decimal rounding of the C library, read back as the nearest double.
    const QString rounded = QString::number(value, 'e', std::clamp(digits, 1, 15) - 1);
    return writeNumber(rounded.toDouble(), locale);
}

} // namespace kalvor
