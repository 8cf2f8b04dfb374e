// Reading and writing numbers as text, in a comma and a full-stop locale.
#include "NumberText.h"

#include <kalvor/Arith.h>

#include <QLocale>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>

using kalvor::readInteger;
using kalvor::readNumber;
using kalvor::writeNumber;

// Qt Test keeps the cells of a data table as meta types, so the optionals have to be declared
// before they can be columns or be fetched.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<std::int32_t>)

namespace {

// Named locales instead of the system's, so that the rows mean the same on any machine: a decimal
// comma for Russian, a full stop for English.
const QLocale russian(QLocale::Russian, QLocale::Russia);
const QLocale english(QLocale::English, QLocale::UnitedStates);

// Marks the rows whose text must be refused.
constexpr std::optional<double> fails = std::nullopt;

} // namespace

// Each test is a pair: the slot ending in _data fills a table and its partner runs once per row.
// Malformed text is expected to give an empty optional, while a number too large for a double is
// expected as an exception, hence a test of its own for overflow.
class TestNumberText : public QObject {
    Q_OBJECT
private slots:
    void readsStrictly_data();
    void readsStrictly();
    void overflowIsAFault_data();
    void overflowIsAFault();
    void readsIntegers_data();
    void readsIntegers();
    void writesGeneralFormat_data();
    void writesGeneralFormat();
    void writtenTextReadsBack_data();
    void writtenTextReadsBack();
};

void TestNumberText::readsStrictly_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("expected");

    struct Row {
        const char *name;
        const char *ruText;
        const char *enText;
        std::optional<double> value;
    };
    // The same number typed for each locale; a row whose two texts differ only in the
    // separator checks that each locale takes its own.
    const Row rows[] = {
        {"integer", "3", "3", 3.0},
        {"decimal", "0,15", "0.15", 0.15},
        {"negative", "-2,5", "-2.5", -2.5},
        {"plus sign", "+6", "+6", 6.0},
        {"spaces around", "  0,1  ", "  0.1  ", 0.1},
        {"leading zeros", "007", "007", 7.0},
        {"no integer part", ",5", ".5", 0.5},
        {"no fraction digits", "5,", "5.", 5.0},
        {"exponent", "1e3", "1e3", 1000.0},
        {"capital exponent, sign", "1,5E-6", "1.5E-6", 1.5e-6},
        {"exponent plus", "2,5e+2", "2.5e+2", 250.0},
        {"largest double", "1,7976931348623157e308", "1.7976931348623157e308", DBL_MAX},
        {"underflow to zero", "1e-400", "1e-400", 0.0},
        {"smallest subnormal", "4,9406564584124654e-324", "4.9406564584124654e-324",
         4.9406564584124654e-324},
        {"empty", "", "", fails},
        {"only spaces", "   ", "   ", fails},
        {"sign alone", "-", "-", fails},
        {"separator alone", ",", ".", fails},
        {"two signs", "--1", "--1", fails},
        {"space after sign", "- 1", "- 1", fails},
        {"space inside", "1 5", "1 5", fails},
        {"two separators", "1,5,0", "1.5.0", fails},
        {"thousands separator", "1\u00a0000", "1,000", fails},
        {"letters", "abc", "abc", fails},
        {"trailing letter", "3x", "3x", fails},
        {"exponent without digits", "1e", "1e", fails},
        {"exponent sign only", "1e+", "1e+", fails},
        {"exponent alone", "e5", "e5", fails},
        {"separator in exponent", "1e2,5", "1e2.5", fails},
        {"space before exponent", "1 e2", "1 e2", fails},
        {"tab around", "\t1", "\t1", fails},
        {"infinity", "inf", "inf", fails},
        {"not a number", "nan", "nan", fails},
        {"hexadecimal", "0x10", "0x10", fails},
        {"arabic-indic digit", "\u0661", "\u0661", fails},
        // The minus signs of typesetting and word processors.
        {"minus sign", "\u22123", "\u22123", -3.0},
        {"figure dash", "\u20122,5", "\u20122.5", -2.5},
        {"en dash", "\u20130,5", "\u20130.5", -0.5},
        {"small hyphen-minus", "\uFE637", "\uFE637", -7.0},
        {"full-width hyphen-minus", "\uFF0D1e2", "\uFF0D1e2", -100.0},
        {"minus sign in the exponent", "1,5E\u22123", "1.5E\u22123", 1.5e-3},
        {"minus sign, zero", "\u22120", "\u22120", -0.0},
        {"em dash", "\u20143", "\u20143", fails},
        {"hyphen", "\u20103", "\u20103", fails},
        {"two minus signs", "\u2212-3", "\u2212-3", fails},
    };
    // Each entry becomes two rows. The prefix keeps their names apart, so that a failure tells
    // which locale it came from.
    for (const Row &row : rows) {
        // The texts hold characters outside ASCII, such as the minus sign U+2212, and are decoded
        // from UTF-8 here.
        QTest::addRow("ru: %s", row.name) << russian << QString::fromUtf8(row.ruText) << row.value;
        QTest::addRow("en: %s", row.name) << english << QString::fromUtf8(row.enText) << row.value;
    }
    // The other locale's separator does not convert.
    QTest::newRow("ru: full stop") << russian << QStringLiteral("1.5") << fails;
    QTest::newRow("en: comma") << english << QStringLiteral("1,5") << fails;
}

void TestNumberText::readsStrictly() {
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(std::optional<double>, expected);
    const std::optional<double> read = readNumber(text, locale);
    // Compared before the values, so that neither optional is dereferenced while empty.
    QCOMPARE(read.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(*read, *expected);
        // -0.0 and 0.0 compare as equal, so the row "minus sign, zero" needs the sign bit to be
        // checked by itself.
        QCOMPARE(std::signbit(*read), std::signbit(*expected));
    }
}

// Too large is a fault, while too small is not: 1e-400 quietly reads as 0 in the table above.
void TestNumberText::overflowIsAFault_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("1e400") << QStringLiteral("1e400");
    QTest::newRow("-1e400") << QStringLiteral("-1e400");
    // The comma is needed because the test reads in Russian; with a full stop the text would be
    // refused as no number. The largest double is about 1.798e308, so this is only just too large.
    QTest::newRow("just beyond the largest double") << QStringLiteral("1,8e308");
    // Also beyond the 80-bit extended format, which ends near 1e4932, so the fault must come
    // whether or not the conversion passes through such a format.
    QTest::newRow("beyond the extended range") << QStringLiteral("1e5000");
}

void TestNumberText::overflowIsAFault() {
    QFETCH(QString, text);
    try {
        readNumber(text, russian);
        // Reached only when readNumber returned, which fails the test; another kind of exception
        // is not caught here and fails it too.
        QFAIL("no fault");
    } catch (const kalvor::FpError &error) {
        QCOMPARE(error.fault(), kalvor::FpFault::Overflow);
    }
}

void TestNumberText::readsIntegers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<std::int32_t>>("expected");
    using Int = std::optional<std::int32_t>;
    QTest::newRow("plain") << QStringLiteral("100") << Int(100);
    // Spaces around the number and typographic minus signs are taken as for decimal numbers, and
    // the em dash is refused here too.
    QTest::newRow("spaces and sign") << QStringLiteral("  -5 ") << Int(-5);
    QTest::newRow("plus") << QStringLiteral("+7") << Int(7);
    QTest::newRow("minus sign") << QStringLiteral("\u221250") << Int(-50);
    // The smallest value has no positive counterpart in 32 bits, so it cannot be read as
    // 2147483648 and negated afterwards in that type.
    QTest::newRow("en dash") << QStringLiteral("\u20132147483648") << Int(INT32_MIN);
    QTest::newRow("em dash") << QStringLiteral("\u201450") << Int();
    QTest::newRow("zero") << QStringLiteral("0") << Int(0);
    QTest::newRow("largest") << QStringLiteral("2147483647") << Int(INT32_MAX);
    QTest::newRow("smallest") << QStringLiteral("-2147483648") << Int(INT32_MIN);
    // The rows on either side of each limit pin the range down: 2147483647 is taken and 2147483648
    // is not. Out of range gives an empty optional here, not a fault as with readNumber.
    QTest::newRow("one beyond largest") << QStringLiteral("2147483648") << Int();
    QTest::newRow("one beyond smallest") << QStringLiteral("-2147483649") << Int();
    // Too long for a 64-bit integer as well, so a wider type in between does not help.
    QTest::newRow("many digits") << QStringLiteral("99999999999999999999999") << Int();
    QTest::newRow("decimal") << QStringLiteral("1,5") << Int();
    // 1e3 is a whole number in value, but only a sign and digits are accepted.
    QTest::newRow("exponent") << QStringLiteral("1e3") << Int();
    QTest::newRow("empty") << QString() << Int();
    QTest::newRow("sign alone") << QStringLiteral("-") << Int();
    QTest::newRow("hexadecimal") << QStringLiteral("0x10") << Int();
    QTest::newRow("letters") << QStringLiteral("N") << Int();
}

void TestNumberText::readsIntegers() {
    QFETCH(QString, text);
    QFETCH(std::optional<std::int32_t>, expected);
    // No locale is passed, since a whole number has no decimal separator.
    QCOMPARE(readInteger(text), expected);
}

void TestNumberText::writesGeneralFormat_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("ruText");
    QTest::addColumn<QString>("enText");
    auto row = [](const char *name, double value, const char *ru, const char *en) {
        QTest::newRow(name) << value << QString::fromUtf8(ru) << QString::fromUtf8(en);
    };
    row("zero", 0.0, "0", "0");
    // The sign of a negative zero is dropped in the text, although readNumber keeps it.
    row("negative zero", -0.0, "0", "0");
    row("minus one", -1.0, "-1", "-1");
    row("integer", 3.0, "3", "3");
    row("fraction", 0.75, "0,75", "0.75");
    row("negative fraction", -2.5, "-2,5", "-2.5");
    row("no trailing zeros", 0.15, "0,15", "0.15");
    // The sum is 0.30000000000000004 as a double; rounded to 15 significant digits the tail goes,
    // and trailing zeros are not written.
    row("binary noise rounded away", 0.1 + 0.2, "0,3", "0.3");
    row("third, 15 digits", 1.0 / 3.0, "0,333333333333333", "0.333333333333333");
    row("two thirds rounded up", 2.0 / 3.0, "0,666666666666667", "0.666666666666667");
    row("15 digits before the separator", 999999999999999.0, "999999999999999", "999999999999999");
    // Fixed notation ends where more than 15 digits would be needed before the separator; the
    // exponent is written with a capital E and no plus sign.
    row("16 digits before the separator", 1e15, "1E15", "1E15");
    // The notation is chosen after rounding: 15 digits turn 999999999999999.7 into
    // 1000000000000000, which has 16 and so gets an exponent.
    row("rounds up to 16 digits", 999999999999999.7, "1E15", "1E15");
    row("fraction rounded to 15 digits", 123456789012345.6, "123456789012346", "123456789012346");
    row("large", 1e20, "1E20", "1E20");
    row("large with mantissa", -2.5e100, "-2,5E100", "-2.5E100");
    row("largest double", DBL_MAX, "1,79769313486232E308", "1.79769313486232E308");
    // The lower border of fixed notation: 0.00001 is still written out, and the slightly smaller
    // 0.0000099 becomes 9.9E-6.
    row("smallest fixed", 0.00001, "0,00001", "0.00001");
    row("below fixed", 0.0000099, "9,9E-6", "9.9E-6");
    row("small", 1e-6, "1E-6", "1E-6");
    row("small with mantissa", 1.5e-6, "1,5E-6", "1.5E-6");
    row("negative small", -1.5e-300, "-1,5E-300", "-1.5E-300");
    row("subnormal", 4.9406564584124654e-324, "4,94065645841247E-324", "4.94065645841247E-324");
}

void TestNumberText::writesGeneralFormat() {
    QFETCH(double, value);
    QFETCH(QString, ruText);
    QFETCH(QString, enText);
    QCOMPARE(writeNumber(value, russian), ruText);
    QCOMPARE(writeNumber(value, english), enText);
}

void TestNumberText::writtenTextReadsBack_data() {
    QTest::addColumn<double>("value");
    // Sixteen significant digits, one more than the text keeps, so this value cannot come back
    // exactly.
    QTest::newRow("solution") << 0.08650653166048127;
    QTest::newRow("negative gain") << -0.1349483818227377;
    QTest::newRow("large") << 6.02214076e23;
    QTest::newRow("small") << -1.602176634e-19;
}

// What the program shows converts back, to 15 significant digits, in the same locale.
void TestNumberText::writtenTextReadsBack() {
    QFETCH(double, value);
    for (const QLocale &locale : {russian, english}) {
        // Writing and reading take the same locale; the capital E of large and small values has to
        // be accepted by the reader.
        const std::optional<double> read = readNumber(writeNumber(value, locale), locale);
        QVERIFY(read.has_value());
        // Rounding to 15 digits moves a value by at most half a unit of the last one, 5e-15 of the
        // value in the worst case. For 0.08650653166048127 the text ends in 4813, a difference of
        // 3e-17 where about 4.3e-16 is allowed.
        QVERIFY(std::fabs(*read - value) <= std::fabs(value) * 5e-15);
    }
}

// No application object is created; these tests need neither events nor windows.
QTEST_APPLESS_MAIN(TestNumberText)
#include "test_numbertext.moc"
