#include "NumberText.h"

#include <kalvor/Arith.h>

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

// The minus sign and the dashes that typesetting and word processors put in its place: the
// minus U+2212, the figure dash U+2012, the en dash U+2013, the small and the full-width
// hyphen-minus U+FE63 and U+FF0D. Each reads as '-'.
bool isMinus(QChar c) {
    switch (c.unicode()) {
    case u'-':
    case 0x2212:
    case 0x2012:
    case 0x2013:
    case 0xFE63:
    case 0xFF0D:
        return true;
    default:
        return false;
    }
}

bool isSign(QChar c) {
    return c == QLatin1Char('+') || isMinus(c);
}

// A sign as the C library writes it.
char plainSign(QChar c) {
    return isMinus(c) ? '-' : '+';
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

namespace {

// A text read by the grammar of readNumber with `separator` as its decimal separator: the
// same number in the C locale's notation, and where the separator stands in the text.
struct NumberScan {
    std::string plain;
    qsizetype separatorAt = -1; // an index into the whole text, or -1 without a separator
};

std::optional<NumberScan> scanNumber(const QString &text, const QString &separator) {
    const QStringView body = trimmed(text);
    const qsizetype offset = body.isEmpty() ? 0 : body.data() - text.data();
    NumberScan scan;
    std::string &plain = scan.plain;
    qsizetype i = 0;
    if (i < body.size() && isSign(body[i]))
        plain += plainSign(body[i++]);
    int mantissaDigits = 0;
    while (i < body.size()) {
        if (isDigit(body[i])) {
            plain += static_cast<char>(body[i++].unicode());
            ++mantissaDigits;
        } else if (scan.separatorAt < 0 && !separator.isEmpty() &&
                   body.mid(i).startsWith(separator)) {
            plain += '.';
            scan.separatorAt = offset + i;
            i += separator.size();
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
            plain += plainSign(body[i++]);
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
    return scan;
}

} // namespace

std::optional<double> readNumber(const QString &text, const QLocale &locale) {
    const std::optional<NumberScan> scan = scanNumber(text, locale.decimalPoint());
    if (!scan)
        return std::nullopt;
    // Underflow rounds towards zero and is no fault; beyond the range of a double is.
    const double value = strtod_l(scan->plain.c_str(), nullptr, cLocale());
    if (std::isinf(value))
        raiseFault(FpFault::Overflow);
    return value;
}

std::optional<QString> withSeparator(const QString &text, const QString &from, const QString &to) {
    const std::optional<NumberScan> scan = scanNumber(text, from);
    if (!scan)
        return std::nullopt;
    QString out = text;
    if (scan->separatorAt >= 0)
        out.replace(scan->separatorAt, from.size(), to);
    return out;
}

std::optional<QString> plainNumberText(const QString &text, const QLocale &locale) {
    return withSeparator(text, locale.decimalPoint(), QStringLiteral("."));
}

std::optional<QString> localNumberText(const QString &plainText, const QLocale &locale) {
    return withSeparator(plainText, QStringLiteral("."), locale.decimalPoint());
}

std::optional<std::int32_t> readInteger(const QString &text) {
    const QStringView body = trimmed(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < body.size() && isSign(body[i]))
        negative = isMinus(body[i++]);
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
