// The files the program writes and reads without any window: design files (the text, the
// reader's complaints, the file's problems), atomic saves that fail, and CSV series for the
// check by Python's csv and numpy (check_csv.py reads what writesCsvForPython leaves).
#include "DesignFile.h"
#include "SafeFile.h"
#include "SeriesCsv.h"
#include "file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using kalvor::Design;

namespace {

// A design whose every text differs from the windows' defaults and from every other text.
Design unusualDesign() {
    Design design;
    // Counts on through all windows without starting again, which keeps the texts apart: box
    // number 3, if in MainForm (8 letters), gets 3,5e-8 between its space and its quote. The
    // quote, the backslash and the tab need escapes in JSON, and the ё needs UTF-8.
    int n = 0;
    for (const kalvor::DesignSection &section : kalvor::designSections())
        for (const QString &box : section.boxes)
            design[section.window][box] =
                QStringLiteral(" %1,5e-%2 \"ё\\\t").arg(++n).arg(section.window.size());
    // Set after the loop, which would overwrite it. The tests below search the written design for
    // this very text, so a change here must be made there too.
    design[QStringLiteral("MainForm")][QStringLiteral("ComboBox1")] =
        QStringLiteral("Моделирование вручную");
    design[QStringLiteral("CalcOptForm")][QStringLiteral("NEdit")] = QString();
    return design;
}

// Fixed locales, one with a decimal comma and one with a full stop, so that the results do not
// depend on the settings of the machine.
const QLocale russian(QLocale::Russian, QLocale::Russia);
const QLocale english(QLocale::English, QLocale::UnitedStates);

// The windows' defaults with some texts of their own.
Design designWith(const std::map<QString, QString> &mainTexts) {
    // Each box starts as "1", which has no separator and so reads the same in either locale; only
    // the texts passed in can make a difference.
    Design design;
    for (const kalvor::DesignSection &section : kalvor::designSections())
        for (const QString &box : section.boxes)
            design[section.window][box] = QStringLiteral("1");
    // The names must be boxes of MainForm: indexing adds an unknown name as a new entry instead of
    // refusing it.
    for (const auto &[box, text] : mainTexts)
        design[QStringLiteral("MainForm")][box] = text;
    return design;
}

// A design as the first version of the format wrote it: every text a string as typed.
QByteArray version1Text(const Design &design) {
    // Built by hand because designText writes version 2. QJsonObject keeps its keys sorted,
    // capitals first, so MainForm comes ahead of "format" and "version" in this text, and the
    // reader has to cope with that order.
    QJsonObject top{{QStringLiteral("format"), QStringLiteral("Kalvor design")},
                    {QStringLiteral("version"), 1}};
    for (const auto &[window, texts] : design) {
        QJsonObject section;
        for (const auto &[box, text] : texts)
            section[box] = text;
        top[window] = section;
    }
    return QJsonDocument(top).toJson();
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    // The stand-by text makes a file that does not open differ from an empty one, and it shows up
    // in the message of a failed comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    // A short write counts as a failure as well; WriteOnly empties a file that already exists.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data has added, and
// runs a slot without such a partner once. The slots share no state: those that need files make
// their own folder, except writesCsvForPython, which leaves its files for the Python check.
class TestFiles : public QObject {
    Q_OBJECT
private slots:
    void designReadsBackAsWritten();
    void badDesigns_data();
    void badDesigns();
    void designFileProblems();
    void numberTextsInEveryLocale();
    void version1Separators_data();
    void version1Separators();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void shortestTexts();
    void writesCsvForPython();
};

void TestFiles::designReadsBackAsWritten() {
    const Design design = unusualDesign();
    // Written and read with the same default locale, so that no separator changes on the way and
    // the designs can be compared text by text.
    const QByteArray text = kalvor::designText(design);
    const kalvor::DesignReading reading = kalvor::parseDesign(text);
    // Checked before the design is dereferenced; on failure the reader's own complaint becomes the
    // test's message.
    QVERIFY2(reading.design.has_value(), qPrintable(reading.problem));
    QCOMPARE(*reading.design, design);
    // Human-readable: one box per line, the format and its version first.
    QVERIFY(text.startsWith("{\n  \"format\": \"Kalvor design\",\n  \"version\": 2,\n"));
    // The line ends without a comma, so this also requires ComboBox1 to be the last box of its
    // section.
    QVERIFY(text.contains("\n    \"ComboBox1\": \"Моделирование вручную\"\n"));
}

void TestFiles::badDesigns_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    // The rows below are this one good design with a single edit, so the reader has one thing to
    // complain of, or a known first one.
    const QByteArray good = kalvor::designText(unusualDesign());
    const auto edited = [&](const QByteArray &from, const QByteArray &to) {
        QByteArray bytes = good;
        // Only the first occurrence is replaced; a box name that several windows share is edited
        // in the window written first.
        const qsizetype at = bytes.indexOf(from);
        // Without this check an edit whose text is not found would have no valid position to
        // replace at. It works only in builds that keep Q_ASSERT.
        Q_ASSERT(at >= 0);
        return bytes.replace(at, from.size(), to);
    };
    QTest::newRow("empty") << QByteArray() << "это не файл проекта Kalvor (текст не в формате JSON";
    QTest::newRow("not JSON") << QByteArray("kx11 = 0\n")
                              << "это не файл проекта Kalvor (текст не в формате JSON";
    QTest::newRow("a JSON array") << QByteArray("[1, 2]") << "это не файл проекта Kalvor";
    QTest::newRow("another format")
        << edited("\"Kalvor design\"", "\"Calvor design\"")
        << "это не файл проекта Kalvor (нет ключа «format» со значением «Kalvor design»)";
    // One byte over the limit. Spaces alone are not JSON either, so the expected reason shows that
    // the size is checked before the text is parsed.
    QTest::newRow("too long") << QByteArray(kalvor::kDesignMaxBytes + 1, ' ')
                              << "это не файл проекта Kalvor (файл больше 8 МБ)";
    QTest::newRow("newer version")
        << edited("\"version\": 2", "\"version\": 3")
        << "файл записан более новой версией Kalvor (версия формата 3, эта программа читает "
           "версии до 2)";
    QTest::newRow("no version") << edited("\"version\": 2,", "") << "нет ключа «version»";
    // 1.5 lies below the newest version, 2, so comparing sizes alone would let it through; the
    // version has to be a whole number.
    QTest::newRow("fractional version")
        << edited("\"version\": 2", "\"version\": 1.5") << "неверный номер версии формата";
    QTest::newRow("version as text")
        << edited("\"version\": 2", "\"version\": \"1\"") << "неверный номер версии формата";
    QTest::newRow("unknown window")
        << edited("\"version\": 2,", "\"version\": 2, \"DCurveForm\": {},")
        << "неизвестный ключ «DCurveForm»";
    // The rename leaves ModelForm missing and ModelForm2 unknown. The unknown key is the one to be
    // reported, which names what stands in the file.
    QTest::newRow("missing window")
        << edited("\"ModelForm\"", "\"ModelForm2\"") << "неизвестный ключ «ModelForm2»";
    QTest::newRow("unknown box") << edited("\"kx12Edit\"", "\"kx13Edit\"")
                                 << "неизвестный ключ «kx13Edit» в разделе «MainForm»";
    // As with the window, a renamed box is both missing and unknown, and the unknown name is
    // reported.
    QTest::newRow("missing box") << edited("\"b1Edit\"", "\"b1Edit-\"")
                                 << "неизвестный ключ «b1Edit-» в разделе «MainForm»";
    QTest::newRow("box as number") << edited("\"NEdit\": {\"text\": \"\"}", "\"NEdit\": 50")
                                   << "значение ключа «NEdit» в разделе «CalcOptForm» — не текст";
    // The object form of a box may hold "text" and nothing else.
    QTest::newRow("typed text with another key")
        << edited("\"NEdit\": {\"text\": \"\"}", "\"NEdit\": {\"text\": \"\", \"x\": \"\"}")
        << "значение ключа «NEdit» в разделе «CalcOptForm» — не текст";
    // Version 1 knows plain strings only. Lowering the number makes the object form, which version
    // 2 allows, a wrong value.
    QTest::newRow("typed text of a number in version 1")
        << edited("\"version\": 2", "\"version\": 1")
        << "значение ключа «kx11Edit» в разделе «MainForm» — не текст";
    // The empty section comes first and the full one later. The repeat is reported, not the boxes
    // that the empty section lacks.
    QTest::newRow("window twice") << edited("\"version\": 2,", "\"version\": 2, \"ModelForm\": {},")
                                  << "ключ «ModelForm» повторяется";
    // The edit makes kx11Edit appear twice and kx12Edit not at all; the repeat has to win over the
    // missing box.
    QTest::newRow("box twice") << edited("\"kx12Edit\"", "\"kx11Edit\"")
                               << "ключ «kx11Edit» повторяется в разделе «MainForm»";
    QTest::newRow("box twice, written with an escape")
        << edited("\"kx12Edit\"", "\"kx\\u00311Edit\"")
        << "ключ «kx11Edit» повторяется в разделе «MainForm»";
    QTest::newRow("typed text twice")
        << edited("\"NEdit\": {\"text\": \"\"}", "\"NEdit\": {\"text\": \"\", \"text\": \"1\"}")
        << "ключ «text» повторяется в значении ключа «NEdit»";
    // One character over the limit. The letter x is one byte and one character, so the row does
    // not depend on which of the two is counted.
    QTest::newRow("text longer than a box takes")
        << edited("Моделирование вручную", QByteArray(kalvor::kDesignMaxTextLength + 1, 'x'))
        << QStringLiteral("текст ключа «ComboBox1» в разделе «MainForm» длиннее %1 знаков")
               .arg(kalvor::kDesignMaxTextLength);
    QTest::newRow("half a surrogate pair")
        << edited("Моделирование вручную", "\\ud800")
        << "значение ключа «ComboBox1» в разделе «MainForm» — не текст в UTF-8";
    // The edit moves the boxes of MainForm under a new key "x" and leaves a text in their place.
    // The unknown key is expected to be reported before the wrong value of MainForm.
    QTest::newRow("window as text")
        << edited("\"MainForm\": {", "\"MainForm\": \"\", \"x\": {") << "неизвестный ключ «x»";

    // Every box of every window, left out one at a time.
    for (const kalvor::DesignSection &section : kalvor::designSections())
        for (const QString &box : section.boxes) {
            // A fresh text for each box, so that only one box is missing at a time.
            QByteArray bytes = kalvor::designText(unusualDesign());
            // The line of that box in that window's section, without it.
            const qsizetype sectionAt = bytes.indexOf("\"" + section.window.toUtf8() + "\": {");
            // The search starts at the window's own heading, because another window may have a box
            // of the same name.
            const qsizetype lineAt = bytes.indexOf("    \"" + box.toUtf8() + "\":", sectionAt);
            const qsizetype lineEnd = bytes.indexOf('\n', lineAt);
            // The extra 1 takes the line feed too, or an empty line would stay behind.
            bytes.remove(lineAt, lineEnd - lineAt + 1);
            // Needed only when the last box was removed: the line before it still ends in a comma,
            // which JSON does not allow before a closing brace. For any other box the pattern is
            // not found and nothing changes.
            bytes.replace(",\n  }", "\n  }"); // no comma after the last box
            QTest::addRow("without %s of %s", qPrintable(box), qPrintable(section.window))
                << bytes
                << QStringLiteral("нет ключа «%1» в разделе «%2»").arg(box, section.window);
        }
}

void TestFiles::badDesigns() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    const kalvor::DesignReading reading = kalvor::parseDesign(bytes);
    QVERIFY(!reading.design);
    // Only the start is compared, so a row may give the fixed part of a message and leave out the
    // details that follow it, as the rows about JSON do with their open bracket.
    QVERIFY2(reading.problem.startsWith(problem), qPrintable(reading.problem));
}

void TestFiles::designFileProblems() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("нет.kalvor"));
    QCOMPARE(kalvor::readDesignFile(missing).problem, QStringLiteral("файл не найден"));
    QCOMPARE(kalvor::readDesignFile(dir.path()).problem, QStringLiteral("это папка, а не файл"));
    // A file that cannot be read, whoever reads it: a folder's entry that the system refuses
    // to read as a file.
    const QString unreadable = QStringLiteral("/proc/self/mem");
    const kalvor::DesignReading reading = kalvor::readDesignFile(unreadable);
    QVERIFY(!reading.design);
    // What follows the colon is the system's own reason and is left open.
    QVERIFY2(reading.problem.startsWith(QStringLiteral("файл не читается: ")),
             qPrintable(reading.problem));
    QCOMPARE(kalvor::openFailureText(missing, QStringLiteral("файл не найден")),
             QStringLiteral("Не удалось открыть проект «%1»: файл не найден.").arg(missing));

    // The Cyrillic file name checks the path handling along with the contents.
    const QString good = dir.filePath(QStringLiteral("проект.kalvor"));
    QVERIFY(writeBytes(good, kalvor::designText(unusualDesign())));
    const kalvor::DesignReading read = kalvor::readDesignFile(good);
    QVERIFY2(read.design.has_value(), qPrintable(read.problem));
    // unusualDesign builds the same texts on each call, so a second call can serve as the expected
    // value.
    QCOMPARE(*read.design, unusualDesign());
}

void TestFiles::numberTextsInEveryLocale() {
    const Design typedInRussian = designWith({
        {QStringLiteral("qEdit"), QStringLiteral("0,15")},
        {QStringLiteral("a2Edit"), QStringLiteral(" -2,5e-3 ")},
        {QStringLiteral("kx11Edit"), QStringLiteral("1.5")}, // no number in this locale
        {QStringLiteral("b1Edit"), QStringLiteral("abc")},
        {QStringLiteral("ComboBox1"), QStringLiteral("0,5")}, // a text, never a number
    });
    // A text that is a number in the writer's locale is stored with a full stop and keeps its
    // spaces and exponent as typed. One that is no number there is wrapped in an object, which
    // marks it as not to be converted.
    const QByteArray text = kalvor::designText(typedInRussian, russian);
    QVERIFY(text.contains("\"qEdit\": \"0.15\""));
    QVERIFY(text.contains("\"a2Edit\": \" -2.5e-3 \""));
    // As a plain string this "1.5" would be taken for a stored number and shown as "1,5" in
    // Russian, which is not what was typed.
    QVERIFY(text.contains("\"kx11Edit\": {\"text\": \"1.5\"}"));
    QVERIFY(text.contains("\"b1Edit\": {\"text\": \"abc\"}"));
    QVERIFY(text.contains("\"ComboBox1\": \"0,5\""));
    QVERIFY(!text.contains("0,15"));

    // Plain strings are turned to the reader's separator, here the full stop they already have;
    // wrapped texts come out untouched.
    const kalvor::DesignReading inEnglish = kalvor::parseDesign(text, english);
    QVERIFY2(inEnglish.design.has_value(), qPrintable(inEnglish.problem));
    const auto &texts = inEnglish.design->at(QStringLiteral("MainForm"));
    QCOMPARE(texts.at(QStringLiteral("qEdit")), QStringLiteral("0.15"));
    QCOMPARE(texts.at(QStringLiteral("a2Edit")), QStringLiteral(" -2.5e-3 "));
    QCOMPARE(texts.at(QStringLiteral("kx11Edit")), QStringLiteral("1.5"));
    QCOMPARE(texts.at(QStringLiteral("b1Edit")), QStringLiteral("abc"));
    QCOMPARE(texts.at(QStringLiteral("ComboBox1")), QStringLiteral("0,5"));
    // And back: written in English, read in Russian, the Russian design again but for the
    // text that was no number where it was typed and is one where it was saved again.
    const kalvor::DesignReading back =
        kalvor::parseDesign(kalvor::designText(*inEnglish.design, english), russian);
    QVERIFY2(back.design.has_value(), qPrintable(back.problem));
    Design expected = typedInRussian;
    expected[QStringLiteral("MainForm")][QStringLiteral("kx11Edit")] = QStringLiteral("1,5");
    QCOMPARE(*back.design, expected);
}

void TestFiles::version1Separators_data() {
    QTest::addColumn<QLocale>("reader");
    QTest::addColumn<QStringList>("written"); // qEdit, a2Edit, b1Edit, ComboBox1
    QTest::addColumn<QStringList>("read");
    // Version 1 stored texts as typed, so the reader has to tell the separator from the texts
    // themselves. The first three are number boxes; the fourth is the ComboBox1 text, which stays
    // "0,5" throughout.
    const QStringList commas{"0,15", "2,5", "3", "0,5"};
    const QStringList stops{"0.15", "2.5", "3", "0,5"};
    QTest::newRow("commas, read in English") << english << commas << stops;
    QTest::newRow("commas, read in Russian") << russian << commas << commas;
    // The ComboBox1 text has a comma beside the full stops of the numbers, and the numbers are
    // converted all the same: its comma does not count as a sign of the separator used.
    QTest::newRow("full stops, read in Russian")
        << russian << stops << QStringList{"0,15", "2,5", "3", "0,5"};
    QTest::newRow("full stops, read in English") << english << stops << stops;
    // qEdit has a comma and a2Edit a full stop, so the separator cannot be told and no text is
    // changed.
    const QStringList both{"0,15", "2.5", "3", "0,5"};
    QTest::newRow("both separators stay as typed") << english << both << both;
    // The only comma is in the ComboBox1 text, so there is nothing to convert; an exponent without
    // a separator stays as it is.
    const QStringList integers{"1", "-2", "1e5", "x,5"};
    QTest::newRow("no separator") << russian << integers << integers;
}

void TestFiles::version1Separators() {
    QFETCH(QLocale, reader);
    QFETCH(QStringList, written);
    QFETCH(QStringList, read);
    // The order must match that of the lists in the data rows, which are paired with these names
    // by index.
    const QStringList boxes{"qEdit", "a2Edit", "b1Edit", "ComboBox1"};
    std::map<QString, QString> texts;
    for (qsizetype i = 0; i < boxes.size(); ++i)
        texts[boxes[i]] = written[i];
    const kalvor::DesignReading reading =
        kalvor::parseDesign(version1Text(designWith(texts)), reader);
    QVERIFY2(reading.design.has_value(), qPrintable(reading.problem));
    QStringList got;
    for (const QString &box : boxes)
        got << reading.design->at(QStringLiteral("MainForm")).at(box);
    QCOMPARE(got, read);
}

void TestFiles::failedSaveKeepsTheOldFile_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("the disk refuses the size") << "size";
    QTest::newRow("the folder is a file") << "folder";
}

void TestFiles::failedSaveKeepsTheOldFile() {
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("проект.kalvor"));
    const QByteArray old = "the old design\n";
    QVERIFY(writeBytes(path, old));
    // Longer than the 1024 bytes allowed below and than the old contents, so a cut-off or
    // half-replaced file would be noticed.
    const QByteArray longer(4096, 'x');

    kalvor::WriteProblem problem;
    QString expectedReason;
    if (how == QLatin1String("size")) {
        // The limit lasts until the end of this branch. It has to be gone before the last save of
        // the test, which writes the same 4096 bytes and must succeed.
        const filetest::FileSizeLimit limit(1024);
        problem = kalvor::saveAtomically(path, [&](QIODevice &device, QString &) {
            return kalvor::writeAll(device, longer.constData(), longer.size());
        });
        // The reason is asked of the system rather than spelled out, because its wording depends
        // on the machine's language.
        expectedReason = QString::fromLocal8Bit(std::strerror(EFBIG));
    } else {
        // The old file is the parent folder's name: nothing can be made inside it.
        const QString inside = path + QStringLiteral("/проект.kalvor");
        problem = kalvor::saveAtomically(inside, [&](QIODevice &device, QString &) {
            return kalvor::writeAll(device, longer.constData(), longer.size());
        });
        expectedReason = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    }
    QVERIFY2(problem.contains(expectedReason), qPrintable(problem));
    // The failed save must not have touched the old file, neither its contents nor its name.
    QCOMPARE(readAll(path), old);
    // Nothing else is left in the folder: no temporary file of the failed save.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("проект.kalvor")});
    QCOMPARE(kalvor::saveFailureText(path, problem),
             QStringLiteral("Не удалось сохранить файл «%1»: %2.").arg(path, problem));

    // The same save without the obstacle replaces the old file whole.
    QCOMPARE(kalvor::saveBytes(path, longer), kalvor::WriteProblem());
    QCOMPARE(readAll(path), longer);
}

void TestFiles::shortestTexts() {
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {0.1, "0.1"},
        {-1.5, "-1.5"},
        {-0.0, "-0"},
        {1e20, "1e+20"},
        {1.5e-7, "1.5e-07"},
        {5e-324, "5e-324"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {10.0, "10"},
        {0.30000000000000004, "0.30000000000000004"},
    };
    // The form with fewer characters is used: 1e20 becomes "1e+20" and not 21 digits, while 10
    // stays "10" and not "1e+01". The digits are as many as are needed to read the same double
    // back: one for 5e-324, seventeen for 0.30000000000000004.
    for (const auto &c : cases)
        QCOMPARE(kalvor::shortestText(c.value), QByteArray(c.text));
}

void TestFiles::writesCsvForPython() {
    // Doubles of every kind: the ends of the range, subnormals, both zeros, random bits.
    std::vector<double> a = {0.0,
                             -0.0,
                             5e-324,
                             -DBL_MIN,
                             DBL_MAX,
                             -DBL_MAX,
                             0.1,
                             1.0 / 3.0,
                             -8.4375,
                             1e-5,
                             123456789012345680.0};
    // The fixed seed gives the same series on each run, so a failure can be repeated.
    std::mt19937_64 bits(20);
    while (a.size() < 5000) {
        const double v = std::bit_cast<double>(bits());
        // Random bits can also form infinities and NaNs, about one pattern in 2048; these are left
        // out and the loop draws again until there are 5000 values.
        if (std::isfinite(v))
            a.push_back(v);
    }
    // The same values in reverse order, so that two exchanged columns would show.
    std::vector<double> b(a.rbegin(), a.rend());
    const double m = -8.4375;
    const std::int64_t rows = static_cast<std::int64_t>(a.size());

    const QString folder = QString::fromLocal8Bit(qgetenv("KALVOR_CSV_FOLDER"));
    // The test fails rather than skips without the folder, since the Python check would have
    // nothing to read.
    QVERIFY2(!folder.isEmpty(), "KALVOR_CSV_FOLDER names the folder that check_csv.py reads");
    QDir().mkpath(folder);
    const QString base = folder + QStringLiteral("/series");
    std::vector<double> shares;
    const kalvor::WriteProblem problem =
        kalvor::saveAtomically(base + QStringLiteral(".csv"), [&](QIODevice &device, QString &) {
            // The columns hold bare pointers into a and b, so neither vector may grow or go away
            // before writeCsv returns.
            return kalvor::writeCsv(device,
                                    {{QStringLiteral("i"), kalvor::RowNumber{}},
                                     {QStringLiteral("ω"), a.data()},
                                     {QStringLiteral("U"), b.data()},
                                     {QStringLiteral("m"), m}},
                                    rows, [&](double share) { shares.push_back(share); });
        });
    QCOMPARE(problem, kalvor::WriteProblem());
    // With 5000 rows a report comes every 50 rows, from 0 to 0.99, and the closing 1.0 only after
    // the last write.
    QVERIFY(!shares.empty() && shares.back() == 1.0);
    QVERIFY(std::is_sorted(shares.begin(), shares.end()));

    std::vector<double> expected;
    // Row after row in the order of the CSV columns, four doubles each: 5000 rows make 160000
    // bytes, in the byte order of the machine.
    for (std::int64_t r = 0; r < rows; ++r)
        expected.insert(expected.end(), {static_cast<double>(r), a[r], b[r], m});
    QVERIFY(writeBytes(base + QStringLiteral(".f64"),
                       QByteArray(reinterpret_cast<const char *>(expected.data()),
                                  static_cast<qsizetype>(expected.size() * sizeof(double)))));
    // The column names as UTF-8 without a line end, for comparing with the first line of the CSV
    // file.
    QVERIFY(writeBytes(base + QStringLiteral(".header"), QStringLiteral("i,ω,U,m").toUtf8()));
}

// Starts a core application without a window system, so the tests also run where there is no
// display.
QTEST_GUILESS_MAIN(TestFiles)
#include "test_files.moc"
