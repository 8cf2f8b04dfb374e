/*
 * Turns text and file names from elsewhere into a form fit for one line of a message. Text is
 * taken as UTF-16 and native names as bytes; both are cut into whole code points and passed to one
 * routine, which copies a character or writes its escape. Bytes that form no UTF-8 are escaped
 * singly, so decoding never stops at a bad name. Nothing here keeps state between calls.
 */
#include "OutsideText.h"

#include <QChar>
#include <QDir>
#include <QFile>

#include <cstring>

namespace kalvor {

namespace {

// Decides by Unicode category rather than by a list of characters, so spaces, letters and
// combining marks pass and are shown as they are.
bool acts(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Upper-case hexadecimal digits, at least `digits` of them.
QString hex(char32_t value, int digits) {
    return QStringLiteral("%1")
        .arg(static_cast<uint>(value), digits, 16, QLatin1Char('0'))
        .toUpper();
}

// The backslash is doubled so that an escape can't be confused with the same characters typed in
// the text: a real line break gives \n, a typed backslash and n give \\n.
void appendVisible(QString &out, char32_t c) {
    switch (c) {
    case U'\\':
        out += QLatin1String("\\\\");
        return;
    case U'\n':
        out += QLatin1String("\\n");
        return;
    case U'\r':
        out += QLatin1String("\\r");
        return;
    case U'\t':
        out += QLatin1String("\\t");
        return;
    default:
        break;
    }
    if (acts(c)) {
        out += QLatin1String("\\u{") + hex(c, 4) + QLatin1Char('}');
        return;
    }
    const char32_t one[1] = {c};
    out += QString::fromUcs4(one, 1);
}

// The length of the valid UTF-8 sequence at `bytes[i]` and its character, or 0 when the byte
// there begins none.
int utf8Sequence(const QByteArray &bytes, qsizetype i, char32_t &character) {
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    // C0 and C1 could only begin overlong forms, so two-byte sequences start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong form
        else if (lead == 0xED)
            high = 0x9F; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // Checked before the following bytes are read; a sequence cut off by the end of the name
    // counts as invalid.
    if (i + length > bytes.size())
        return 0;
    // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2
    // 82 AC gives 2, then 0x82, then 0x20AC.
    char32_t value = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if (k == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    character = value;
    return length;
}

} // namespace

QString visibleText(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            appendVisible(out, QChar::surrogateToUcs4(unit, text[i + 1]));
            ++i;
        } else {
            // A lone surrogate also comes here and is escaped by its category.
            appendVisible(out, unit.unicode());
        }
    }
    return out;
}

QString visibleFileName(const QByteArray &nativeName) {
    QString out;
    out.reserve(nativeName.size());
    for (qsizetype i = 0; i < nativeName.size();) {
        char32_t character = 0;
        const int length = utf8Sequence(nativeName, i, character);
        if (length == 0) {
            // The cast keeps a byte such as 0xFF from being sign-extended. Only this byte is
            // consumed, so the next is tried afresh: E2 82 41 becomes \xE2\x82A.
            out += QLatin1String("\\x") + hex(static_cast<unsigned char>(nativeName[i]), 2);
            ++i;
            continue;
        }
        appendVisible(out, character);
        i += length;
    }
    return out;
}

QString visibleFileName(const QString &path) {
    return visibleText(QDir::toNativeSeparators(path));
}

bool nameRoundTrips(const QByteArray &nativeName) {
    return QFile::encodeName(QFile::decodeName(nativeName)) == nativeName;
}

QString systemReason(int errorNumber) {
    char buffer[256];
    // The GNU strerror_r, which may give a text of its own instead of filling the buffer.
    return QString::fromLocal8Bit(strerror_r(errorNumber, buffer, sizeof buffer));
}

} // namespace kalvor
