// The number reader and writer, in a locale with a decimal comma (Russian) and one with a
// full stop (English), on arbitrary UTF-8 and UTF-16 text, on text built from pieces near
// the grammar, and on arbitrary doubles and extended values to write. Properties:
//   - no crash, no sanitizer report;
//   - readNumber accepts exactly the texts of the strict grammar below, and the value of an
//     accepted text is strtod's (C locale, the separator mapped to '.'): the same bits, or
//     the overflow fault where strtod gives an infinity;
//   - readInteger accepts exactly blanks, an optional sign, decimal digits, blanks, with a
//     value in the 32-bit range;
//   - what writeNumber writes for a finite double the grammar accepts, with at most 15
//     significant digits; read back, it gives a double whose text is the same, and a
//     double that is itself the reading of a text comes back bit for bit. The one known
//     exception: the largest doubles (from about 1.797693134862315E308 up to the largest,
//     1.7976931348623157E308) round to the 15-digit text 1.79769313486232E308, which lies
//     beyond the double range, so reading it back is the overflow fault.
//
// The grammar: blanks (the space U+0020 only), an optional sign (+, or for the minus -, U+2212,
// U+2012, U+2013, U+FE63 or U+FF0D), decimal digits 0-9 with at
// most one decimal separator of the locale and at least one digit, an optional exponent
// (E or e, an optional sign, at least one digit), blanks. Nothing else: no other blank, no
// thousands separator, no other separator, no "inf" or "nan", no hexadecimal, no other
// digits, no NUL.
#include "FuzzSupport.h"

#include "NumberText.h"

#include <kalvor/Arith.h>

#include <QLocale>
#include <QString>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace {

using kalvor::FpError;
using kalvor::fuzz::bitsOf;
using kalvor::fuzz::ByteReader;
using kalvor::fuzz::require;

locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c;
}

// The range of s without its leading and trailing blanks, which the grammar allows.
std::pair<std::size_t, std::size_t> withoutOuterBlanks(const std::u16string &s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && s[begin] == u' ')
        ++begin;
    while (end > begin && s[end - 1] == u' ')
        --end;
    return {begin, end};
}

// A minus sign of the grammar: the hyphen-minus and the signs of typesetting that stand for it.
bool isMinus(char16_t c) {
    return c == u'-' || c == u'\u2212' || c == u'\u2012' || c == u'\u2013' || c == u'\uFE63' ||
           c == u'\uFF0D';
}

// The text in the C notation of strtod when the grammar accepts it, nullopt otherwise.
std::optional<std::string> grammarNotation(const QString &text, char16_t separator) {
    const std::u16string s = text.toStdU16String();
    std::size_t begin, end;
    std::tie(begin, end) = withoutOuterBlanks(s);
    std::string c;
    std::size_t i = begin;
    const auto digit = [&](std::size_t k) { return k < end && s[k] >= u'0' && s[k] <= u'9'; };
    const auto sign = [&](std::size_t k) { return k < end && (s[k] == u'+' || isMinus(s[k])); };
    const auto signChar = [&](std::size_t k) { return s[k] == u'+' ? '+' : '-'; };
    if (sign(i))
        c += signChar(i++);
    int digits = 0, separators = 0;
    for (; i < end; ++i) {
        if (digit(i)) {
            ++digits;
            c += static_cast<char>(s[i]);
        } else if (s[i] == separator && separators == 0) {
            ++separators;
            c += '.';
        } else {
            break;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < end && (s[i] == u'e' || s[i] == u'E')) {
        c += 'e';
        ++i;
        if (sign(i))
            c += signChar(i++);
        if (!digit(i))
            return std::nullopt;
        while (digit(i))
            c += static_cast<char>(s[i++]);
    }
    if (i != end)
        return std::nullopt;
    return c;
}

struct Reading {
    bool accepted = false;
    bool overflow = false;
    double value = 0;
};

Reading read(const QString &text, const QLocale &locale) {
    Reading r;
    try {
        const std::optional<double> value = kalvor::readNumber(text, locale);
        r.accepted = value.has_value();
        r.value = value.value_or(0);
    } catch (const FpError &error) {
        require(error.fault() == kalvor::FpFault::Overflow, "the reader threw another fault");
        r.accepted = r.overflow = true;
    }
    return r;
}

const QLocale &comma() {
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

const QLocale &fullStop() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

void checkReader(const QString &text, const QLocale &locale) {
    const char16_t separator = locale.decimalPoint().at(0).unicode();
    const Reading r = read(text, locale);
    const std::optional<std::string> notation = grammarNotation(text, separator);
    require(r.accepted == notation.has_value(),
            r.accepted ? "the reader accepts a text outside the grammar"
                       : "the reader refuses a text of the grammar");
    if (!notation)
        return;
    const double expected = strtod_l(notation->c_str(), nullptr, cLocale());
    if (std::isinf(expected)) {
        require(r.overflow, "a text beyond the double range read without the overflow fault");
    } else {
        require(!r.overflow, "a text within the double range read as an overflow");
        require(bitsOf(r.value) == bitsOf(expected), "the reader and strtod differ");
    }
}

void checkIntegerReader(const QString &text) {
    const std::optional<std::int32_t> value = kalvor::readInteger(text);
    const std::u16string s = text.toStdU16String();
    std::size_t begin, end;
    std::tie(begin, end) = withoutOuterBlanks(s);
    std::string c;
    bool wellFormed = begin < end;
    for (std::size_t i = begin; i < end && wellFormed; ++i) {
        const bool sign = i == begin && (s[i] == u'+' || isMinus(s[i]));
        wellFormed = sign || (s[i] >= u'0' && s[i] <= u'9');
        c += sign && s[i] != u'+' ? '-' : static_cast<char>(s[i]);
    }
    wellFormed = wellFormed && c.find_first_of("0123456789") != std::string::npos;
    std::optional<std::int32_t> expected;
    if (wellFormed) {
        errno = 0;
        const long long v = std::strtoll(c.c_str(), nullptr, 10);
        if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX)
            expected = static_cast<std::int32_t>(v);
    }
    require(value == expected, "readInteger differs from the integer grammar");
}

int significantDigits(const QString &text) {
    int count = 0;
    bool leading = true;
    for (const QChar c : text) {
        if (c == QLatin1Char('E'))
            break;
        if (c.unicode() >= '1' && c.unicode() <= '9')
            leading = false;
        if (c.isDigit() && !leading)
            ++count;
    }
    return count;
}

// The 15-digit text of the largest doubles: beyond the double range.
bool isLargestDoublesText(QString text, const QLocale &locale) {
    text.replace(locale.decimalPoint(), QStringLiteral("."));
    return text == QStringLiteral("1.79769313486232E308") ||
           text == QStringLiteral("-1.79769313486232E308");
}

void checkWriter(double value, const QLocale &locale) {
    const QString text = kalvor::writeNumber(value, locale);
    if (!std::isfinite(value)) {
        require(!read(text, locale).accepted, "the text of a NaN or infinity reads back");
        return;
    }
    const char16_t separator = locale.decimalPoint().at(0).unicode();
    require(grammarNotation(text, separator).has_value(), "the writer writes outside the grammar");
    require(significantDigits(text) <= 15, "the writer writes more than 15 significant digits");
    const Reading back = read(text, locale);
    require(back.accepted, "the writer's text does not read back");
    if (isLargestDoublesText(text, locale)) {
        require(back.overflow, "the 15-digit text of a largest double reads back");
        return;
    }
    require(!back.overflow, "the writer's text reads back as an overflow");
    const QString again = kalvor::writeNumber(back.value, locale);
    require(again == text, "the double read back has another text");
    const Reading twice = read(again, locale);
    require(!twice.overflow && bitsOf(twice.value) == bitsOf(back.value),
            "a double read from a text does not come back bit for bit");
}

// Pieces of text near the grammar, and the usual ways of leaving it.
QString nearGrammar(ByteReader &in, std::size_t pieces) {
    static const char16_t *const kPieces[] = {
        u"0",        u"1",      u"2",    u"3",
        u"4",        u"5",      u"6",    u"7",
        u"8",        u"9",      u"0",    u"1",
        u"5",        u"9",      u",",    u".",
        u",",        u".",      u"-",    u"+",
        u"e",        u"E",      u" ",    u" ",
        u"\t",       u"\u00A0",
        u"\u202F", // a no-break space, the Russian thousands separator
        u"inf",      u"nan",    u"INF",  u"NAN",
        u"infinity", u"0x",     u"x1p3", u"\u0663", // Arabic-Indic 3
        u"\uFF13",                                  // fullwidth 3
        u"\u2212",                                  // minus sign
        u"\uFF45",                                  // fullwidth e
        u"\u066B",                                  // Arabic decimal separator
        u"400",      u"308",    u"324",  u"999999999999999999",
        u"1,000",    u"1.000",  u"'",    u"_",
        u"d",
    };
    QString text;
    for (std::size_t k = 0; k < pieces; ++k) {
        const std::uint8_t b = in.byte();
        if (b == 255)
            text += QChar(u'\0');
        else
            text += QString::fromUtf16(kPieces[b % (sizeof kPieces / sizeof kPieces[0])]);
    }
    return text;
}

void checkText(const QString &text) {
    checkReader(text, comma());
    checkReader(text, fullStop());
    checkIntegerReader(text);
    for (const QLocale *locale : {&comma(), &fullStop()}) {
        const Reading r = read(text, *locale);
        if (r.accepted && !r.overflow)
            checkWriter(r.value, *locale);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    ByteReader in(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0: // UTF-8, valid or not
        checkText(QString::fromUtf8(reinterpret_cast<const char *>(data + 1),
                                    static_cast<qsizetype>(size - 1)));
        break;
    case 1: { // UTF-16 code units, lone surrogates and NUL included
        QString text;
        for (std::size_t k = 1; k + 1 < size; k += 2)
            text += QChar(static_cast<char16_t>(data[k] | data[k + 1] << 8));
        checkText(text);
        break;
    }
    case 2:
        checkText(nearGrammar(in, size - 1));
        break;
    case 3: { // doubles to write: any bit pattern, or the edges and moderate values
        do {
            const double value = in.number();
            checkWriter(value, comma());
            checkWriter(value, fullStop());
        } while (!in.atEnd());
        break;
    }
    default: { // extended values, which the program writes too: any 80-bit pattern
        long double value = 0;
        std::memcpy(&value, data + 1, std::min<std::size_t>(size - 1, 10));
        for (const QLocale *locale : {&comma(), &fullStop()}) {
            const QString text = kalvor::writeNumber(value, *locale);
            if (std::isfinite(value))
                require(grammarNotation(text, locale->decimalPoint().at(0).unicode()).has_value(),
                        "the writer writes an extended value outside the grammar");
        }
        break;
    }
    }
    return 0;
}
