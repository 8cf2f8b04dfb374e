#include "DesignFile.h"

#include "NumberText.h"
#include "OutsideText.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>
#include <vector>

namespace kalvor {

namespace {

const QString formatKey = QStringLiteral("format");
const QString versionKey = QStringLiteral("version");

QString notADesign() {
    return QStringLiteral("это не файл проекта Kalvor");
}

// A string as a JSON string literal, quotes included.
QByteArray jsonString(const QString &text) {
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // without the brackets
}

const QString comboBox = QStringLiteral("ComboBox1");
const QString textKey = QStringLiteral("text");

// The text of a box as the file holds it: a string, or in version 2 for a number box also
// {"text": "…"}, the text as typed. nullopt for anything else.
struct BoxValue {
    QString text;
    bool asTyped = false;
};
std::optional<BoxValue> boxValue(const QJsonValue &value, int version) {
    if (value.isString())
        return BoxValue{value.toString(), false};
    if (version >= 2 && value.isObject()) {
        const QJsonObject object = value.toObject();
        const QJsonValue text = object.value(textKey);
        if (object.size() == 1 && text.isString())
            return BoxValue{text.toString(), true};
    }
    return std::nullopt;
}

// The problem with one section's object, or an empty text.
QString readSection(const DesignSection &section, const QJsonObject &object, int version,
                    std::map<QString, BoxValue> &values) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!section.boxes.contains(it.key()))
            return QStringLiteral("неизвестный ключ «%1» в разделе «%2»")
                .arg(visibleText(it.key()), section.window);
    }
    for (const QString &box : section.boxes) {
        const QJsonValue value = object.value(box);
        if (value.isUndefined())
            return QStringLiteral("нет ключа «%1» в разделе «%2»").arg(box, section.window);
        const std::optional<BoxValue> read = boxValue(value, version);
        if (!read)
            return QStringLiteral("значение ключа «%1» в разделе «%2» — не текст")
                .arg(box, section.window);
        // Half of a surrogate pair is no character: no edit box holds it, and no file can.
        if (!read->text.isValidUtf16())
            return QStringLiteral("значение ключа «%1» в разделе «%2» — не текст в UTF-8")
                .arg(box, section.window);
        if (read->text.size() > kDesignMaxTextLength)
            return QStringLiteral("текст ключа «%1» в разделе «%2» длиннее %3 знаков")
                .arg(box, section.window)
                .arg(kDesignMaxTextLength);
        values[box] = *read;
    }
    return {};
}

// The number texts of a version 1 design, which hold the writer's separator, rewritten with
// the reader's: when the texts that have a separator all have the same one, comma or full
// stop. Texts of neither form, and all of them when both separators are seen, stay as typed.
void convertVersion1(Design &design, const QLocale &locale) {
    const QString comma = QStringLiteral(",");
    const QString stop = QStringLiteral(".");
    bool commaSeen = false;
    bool stopSeen = false;
    for (const auto &[window, texts] : design)
        for (const auto &[box, text] : texts) {
            if (!isNumberBox(box))
                continue;
            commaSeen = commaSeen || withSeparator(text, comma, stop).value_or(text) != text;
            stopSeen = stopSeen || withSeparator(text, stop, comma).value_or(text) != text;
        }
    if (commaSeen == stopSeen)
        return;
    const QString &written = commaSeen ? comma : stop;
    for (auto &[window, texts] : design)
        for (auto &[box, text] : texts)
            if (isNumberBox(box))
                text = withSeparator(text, written, locale.decimalPoint()).value_or(text);
}

// A JSON string's text, its escapes decoded; `raw` is what stands between its quotes in a text
// that the JSON parser has taken.
QString decodedString(const QByteArray &raw) {
    if (!raw.contains('\\'))
        return QString::fromUtf8(raw);
    QString out;
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < raw.size()) {
        if (raw[i] != '\\') {
            ++i;
            continue;
        }
        out += QString::fromUtf8(raw.mid(runStart, i - runStart));
        const char kind = i + 1 < raw.size() ? raw[i + 1] : '\\';
        switch (kind) {
        case 'b':
            out += QChar(u'\b');
            break;
        case 'f':
            out += QChar(u'\f');
            break;
        case 'n':
            out += QChar(u'\n');
            break;
        case 'r':
            out += QChar(u'\r');
            break;
        case 't':
            out += QChar(u'\t');
            break;
        case 'u': {
            bool ok = false;
            out += QChar(static_cast<char16_t>(raw.mid(i + 2, 4).toUShort(&ok, 16)));
            i += 4;
            break;
        }
        default:
            out += QLatin1Char(kind);
            break; // '"', '\\', '/'
        }
        i += 2;
        runStart = i;
    }
    out += QString::fromUtf8(raw.mid(runStart));
    return out;
}

// The first key that an object of a JSON text holds twice, with the key of that object (empty at
// the top), or nothing. The parser keeps only the last of them, so the text itself is read: it
// has been parsed already, which makes a token scan enough.
struct RepeatedKey {
    QString key;
    QString object;
    std::size_t depth; // 1 at the top, 2 in a section
};
std::optional<RepeatedKey> repeatedKey(const QByteArray &json) {
    struct Container {
        bool isObject;
        QString name;
        std::set<QString> keys;
        bool expectsKey;
    };
    std::vector<Container> open;
    QString lastKey;
    qsizetype i = 0;
    while (i < json.size()) {
        const char c = json[i];
        if (c == '{' || c == '[') {
            open.push_back({c == '{', lastKey, {}, c == '{'});
            ++i;
        } else if (c == '}' || c == ']') {
            if (!open.empty())
                open.pop_back();
            ++i;
        } else if (c == ',') {
            if (!open.empty() && open.back().isObject)
                open.back().expectsKey = true;
            ++i;
        } else if (c == '"') {
            qsizetype end = i + 1;
            while (end < json.size() && json[end] != '"')
                end += json[end] == '\\' ? 2 : 1;
            if (!open.empty() && open.back().isObject && open.back().expectsKey) {
                Container &object = open.back();
                const QString key = decodedString(json.mid(i + 1, end - i - 1));
                if (!object.keys.insert(key).second)
                    return RepeatedKey{key, object.name, open.size()};
                object.expectsKey = false;
                lastKey = key;
            }
            i = end + 1;
        } else {
            ++i;
        }
    }
    return std::nullopt;
}

} // namespace

const std::vector<DesignSection> &designSections() {
    static const std::vector<DesignSection> sections = {
        {QStringLiteral("MainForm"),
         {QStringLiteral("kx11Edit"), QStringLiteral("kx12Edit"), QStringLiteral("kx21Edit"),
          QStringLiteral("kx22Edit"), QStringLiteral("ku1Edit"), QStringLiteral("ku2Edit"),
          QStringLiteral("ky1Edit"), QStringLiteral("ky2Edit"), QStringLiteral("qEdit"),
          QStringLiteral("a1Edit"), QStringLiteral("a2Edit"), QStringLiteral("b0Edit"),
          QStringLiteral("b1Edit"), QStringLiteral("ComboBox1")}},
        {QStringLiteral("CalcOptForm"),
         {QStringLiteral("y0Edit"), QStringLiteral("y1Edit"), QStringLiteral("t1Edit"),
          QStringLiteral("NEdit")}},
        {QStringLiteral("ModelForm"),
         {QStringLiteral("y0Edit"), QStringLiteral("y1Edit"), QStringLiteral("t1Edit"),
          QStringLiteral("NEdit")}},
    };
    return sections;
}

bool isNumberBox(const QString &box) {
    return box != comboBox;
}

DesignReading parseDesign(const QByteArray &bytes, const QLocale &locale) {
    if (bytes.size() > kDesignMaxBytes)
        return {std::nullopt,
                notADesign() + QStringLiteral(" (файл больше %1 МБ)").arg(kDesignMaxBytes >> 20)};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return {std::nullopt, notADesign() + QStringLiteral(" (текст не в формате JSON, ошибка "
                                                            "в позиции %1)")
                                                 .arg(error.offset)};
    if (!document.isObject())
        return {std::nullopt, notADesign()};
    const QJsonObject top = document.object();
    if (top.value(formatKey) != QJsonValue(QString::fromLatin1(kDesignFormatName)))
        return {std::nullopt, notADesign() + QStringLiteral(" (нет ключа «format» со значением "
                                                            "«%1»)")
                                                 .arg(QString::fromLatin1(kDesignFormatName))};

    const QJsonValue versionValue = top.value(versionKey);
    if (versionValue.isUndefined())
        return {std::nullopt, QStringLiteral("нет ключа «version»")};
    const double versionNumber = versionValue.toDouble(std::nan(""));
    if (!versionValue.isDouble() || !(versionNumber >= 1) ||
        versionNumber != std::floor(versionNumber))
        return {std::nullopt, QStringLiteral("неверный номер версии формата")};
    if (versionNumber > kDesignVersion)
        return {std::nullopt,
                QStringLiteral("файл записан более новой версией Kalvor (версия формата %1, эта "
                               "программа читает версии до %2)")
                    .arg(QString::number(versionNumber, 'g', 17))
                    .arg(kDesignVersion)};
    const int version = static_cast<int>(versionNumber);

    if (const std::optional<RepeatedKey> repeated = repeatedKey(bytes))
        return {std::nullopt, repeated->depth == 1
                                  ? QStringLiteral("ключ «%1» повторяется").arg(repeated->key)
                              : repeated->depth == 2
                                  ? QStringLiteral("ключ «%1» повторяется в разделе «%2»")
                                        .arg(repeated->key, repeated->object)
                                  : QStringLiteral("ключ «%1» повторяется в значении ключа «%2»")
                                        .arg(repeated->key, repeated->object)};

    const std::vector<DesignSection> &sections = designSections();
    for (auto it = top.begin(); it != top.end(); ++it) {
        const QString &key = it.key();
        if (key == formatKey || key == versionKey)
            continue;
        const bool known = std::any_of(sections.begin(), sections.end(),
                                       [&](const DesignSection &s) { return s.window == key; });
        if (!known)
            return {std::nullopt, QStringLiteral("неизвестный ключ «%1»").arg(visibleText(key))};
    }
    Design design;
    for (const DesignSection &section : sections) {
        const QJsonValue value = top.value(section.window);
        if (value.isUndefined())
            return {std::nullopt, QStringLiteral("нет раздела «%1»").arg(section.window)};
        if (!value.isObject())
            return {std::nullopt,
                    QStringLiteral("раздел «%1» — не объект JSON").arg(section.window)};
        std::map<QString, BoxValue> values;
        const QString problem = readSection(section, value.toObject(), version, values);
        if (!problem.isEmpty())
            return {std::nullopt, problem};
        auto &texts = design[section.window];
        for (const auto &[box, read] : values) {
            // A string of a number box in version 2 is a number in the form of every locale
            // (or, written by hand, any text, which stays as it is).
            const bool plainNumber = version >= 2 && isNumberBox(box) && !read.asTyped;
            texts[box] =
                plainNumber ? localNumberText(read.text, locale).value_or(read.text) : read.text;
        }
    }
    if (version == 1)
        convertVersion1(design, locale);
    return {std::move(design), {}};
}

QByteArray designText(const Design &design, const QLocale &locale) {
    // Written by hand rather than by QJsonDocument, which sorts the keys: the format and its
    // version come first, then the windows and their boxes as the windows show them.
    QByteArray text = "{\n";
    text += "  \"format\": " + jsonString(QString::fromLatin1(kDesignFormatName)) + ",\n";
    text += "  \"version\": " + QByteArray::number(kDesignVersion);
    for (const DesignSection &section : designSections()) {
        text += ",\n  " + jsonString(section.window) + ": {";
        const auto &texts = design.at(section.window);
        const char *separator = "\n";
        for (const QString &box : section.boxes) {
            text += separator;
            text += "    " + jsonString(box) + ": ";
            const QString &typed = texts.at(box);
            const std::optional<QString> plain =
                isNumberBox(box) ? plainNumberText(typed, locale) : typed;
            if (plain)
                text += jsonString(*plain);
            else
                text += "{\"text\": " + jsonString(typed) + "}";
            separator = ",\n";
        }
        text += "\n  }";
    }
    text += "\n}\n";
    return text;
}

namespace {

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

QString notFound() {
    return QStringLiteral("файл не найден");
}

QString unreadable(int errorNumber) {
    return QStringLiteral("файл не читается: %1").arg(systemReason(errorNumber));
}

QString openingProblem(int errorNumber) {
    return errorNumber == ENOENT ? notFound() : unreadable(errorNumber);
}

// What a file of that mode is when it is no regular file; empty for a regular file.
QString notARegularFile(mode_t mode) {
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("это папка, а не файл");
    if (S_ISFIFO(mode))
        return QStringLiteral("это канал (FIFO), а не файл");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("это устройство, а не файл");
    if (S_ISSOCK(mode))
        return QStringLiteral("это сокет, а не файл");
    return QStringLiteral("это не обычный файл");
}

// Opens the regular file at `nativePath` for reading, without waiting on anything: the name is
// first taken without opening what it names (O_PATH opens no device and waits for no writer of
// a FIFO), and only a regular file is then opened, through that same descriptor. Gives the
// descriptor, or -1 with the problem.
int openRegularFile(const QByteArray &nativePath, QString &problem) {
    if (nativePath.isEmpty()) {
        problem = notFound();
        return -1;
    }
    if (nativePath.contains('\0')) {
        problem = unreadable(EINVAL);
        return -1;
    }
    const Descriptor place(::open(nativePath.constData(), O_PATH | O_CLOEXEC));
    if (place.get() < 0) {
        problem = openingProblem(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(place.get(), &info) != 0) {
        problem = unreadable(errno);
        return -1;
    }
    problem = notARegularFile(info.st_mode);
    if (!problem.isEmpty())
        return -1;
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const QByteArray sameFile = "/proc/self/fd/" + QByteArray::number(place.get());
    int fd = ::open(sameFile.constData(), flags);
    if (fd < 0 && errno == ENOENT) {
        // Without /proc: the name once more, checked to be still that regular file.
        fd = ::open(nativePath.constData(), flags);
        struct stat now {};
        if (fd >= 0 &&
            (::fstat(fd, &now) != 0 || now.st_dev != info.st_dev || now.st_ino != info.st_ino)) {
            ::close(fd);
            problem = unreadable(EAGAIN);
            return -1;
        }
    }
    if (fd < 0)
        problem = openingProblem(errno);
    return fd;
}

// Up to `limit` bytes of the file; false (with the problem) when reading it failed.
bool readUpTo(int fd, qint64 limit, QByteArray &bytes, QString &problem) {
    bytes.resize(limit);
    qint64 got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(limit - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = unreadable(errno);
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return true;
}

} // namespace

DesignReading readDesignFile(const QByteArray &nativePath) {
    QString problem;
    const Descriptor file(openRegularFile(nativePath, problem));
    if (file.get() < 0)
        return {std::nullopt, problem};
    QByteArray bytes;
    if (!readUpTo(file.get(), kDesignMaxBytes + 1, bytes, problem))
        return {std::nullopt, problem};
    return parseDesign(bytes);
}

DesignReading readDesignFile(const QString &path) {
    return readDesignFile(QFile::encodeName(path));
}

QString openFailureText(const QString &path, const QString &problem) {
    return QStringLiteral("Не удалось открыть проект «%1»: %2.")
        .arg(visibleFileName(path), problem);
}

QString openFailureText(const QByteArray &nativePath, const QString &problem) {
    return QStringLiteral("Не удалось открыть проект «%1»: %2.")
        .arg(visibleFileName(nativePath), problem);
}

} // namespace kalvor
