/*
 * Turns a design into JSON text and back, and opens design files without blocking on anything that
 * is not a regular file. Reading goes from the path to a checked descriptor, then to a bounded
 * buffer, then to parseDesign, which yields either a complete design or a problem text. The table
 * in designSections drives both parsing and writing, so the two agree on sections, boxes and
 * order. Helpers hand problems on as sentence fragments, which openFailureText sets into the
 * message for the user.
 */
#include "DesignFile.h"

#include "OutsideText.h"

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

namespace kalvor {

namespace {

// designText spells these two keys out in its own literals, so a rename has to be made in both
// places.
const QString formatKey = QStringLiteral("format");
const QString versionKey = QStringLiteral("version");

QString notADesign() {
    return QStringLiteral("это не файл проекта Kalvor");
}

// A string as a JSON string literal, quotes included.
QByteArray jsonString(const QString &text) {
    // The string travels inside an array because a QJsonDocument holds only an array or an object
    // at its top. For a"b the compact text is ["a\"b"], 8 bytes, and the middle 6 are the quoted
    // and escaped literal.
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // without the brackets
}

// The problem with one section's object, or an empty text.
QString readSection(const DesignSection &section, const QJsonObject &object,
                    std::map<QString, QString> &texts) {
    // Unknown keys are looked for before missing ones, so a misspelt "kx1Edit" is reported by name
    // rather than as a missing "kx11Edit". The two loops together demand exactly the boxes of the
    // section, no more and no fewer.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!section.boxes.contains(it.key()))
            return QStringLiteral("неизвестный ключ «%1» в разделе «%2»")
                .arg(visibleText(it.key()), section.window);
    }
    for (const QString &box : section.boxes) {
        const QJsonValue value = object.value(box);
        if (value.isUndefined())
            return QStringLiteral("нет ключа «%1» в разделе «%2»").arg(box, section.window);
        if (!value.isString())
            return QStringLiteral("значение ключа «%1» в разделе «%2» — не текст")
                .arg(box, section.window);
        const QString text = value.toString();
        // Half of a surrogate pair is no character: no edit box holds it, and no file can.
        if (!text.isValidUtf16())
            return QStringLiteral("значение ключа «%1» в разделе «%2» — не текст в UTF-8")
                .arg(box, section.window);
        // A later box may still fail and leave this map half filled; parseDesign then drops the
        // whole design.
        texts[box] = text;
    }
    return {};
}

} // namespace

const std::vector<DesignSection> &designSections() {
    // Box names repeat between windows ("y0Edit" is in two of them), so a text is found by window
    // and box together. The order here is the order in the written file. A box added here becomes
    // required: readSection refuses a file without it, whatever version the file states.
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

DesignReading parseDesign(const QByteArray &bytes) {
    // Checked before parsing, so the parser never gets oversized input. readDesignFile relies on
    // this test to refuse files it has read only in part.
    if (bytes.size() > kDesignMaxBytes)
        return {std::nullopt, notADesign() + QStringLiteral(" (файл больше 1 МБ)")};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return {std::nullopt, notADesign() + QStringLiteral(" (текст не в формате JSON, ошибка "
                                                            "в позиции %1)")
                                                 .arg(error.offset)};
    // Valid JSON may still be an array, such as [], which has no keys to look up.
    if (!document.isObject())
        return {std::nullopt, notADesign()};
    const QJsonObject top = document.object();
    // A missing key gives an undefined value, which equals no string, so an absent and a wrong
    // format name end in the same message.
    if (top.value(formatKey) != QJsonValue(QString::fromLatin1(kDesignFormatName)))
        return {std::nullopt, notADesign() + QStringLiteral(" (нет ключа «format» со значением "
                                                            "«%1»)")
                                                 .arg(QString::fromLatin1(kDesignFormatName))};

    const QJsonValue versionValue = top.value(versionKey);
    if (versionValue.isUndefined())
        return {std::nullopt, QStringLiteral("нет ключа «version»")};
    // Anything but a number becomes NaN, and NaN fails every comparison; hence the test is written
    // as !(version >= 1) and not as version < 1. A version of 1.5 is refused because its floor is
    // 1.
    const double version = versionValue.toDouble(std::nan(""));
    if (!versionValue.isDouble() || !(version >= 1) || version != std::floor(version))
        return {std::nullopt, QStringLiteral("неверный номер версии формата")};
    // Tested before the keys are checked, so a file of a newer format that brings new sections is
    // reported as newer and not as having an unknown key.
    if (version > kDesignVersion)
        return {std::nullopt,
                QStringLiteral("файл записан более новой версией Kalvor (версия формата %1, эта "
                               "программа читает версии до %2)")
                    .arg(QString::number(version, 'g', 17))
                    .arg(kDesignVersion)};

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
        // Indexing creates the section's empty map, which readSection then fills in place.
        const QString problem = readSection(section, value.toObject(), design[section.window]);
        if (!problem.isEmpty())
            return {std::nullopt, problem};
    }
    return {std::move(design), {}};
}

QByteArray designText(const Design &design) {
    // Written by hand rather than by QJsonDocument, which sorts the keys: the format and its
    // version come first, then the windows and their boxes as the windows show them.
    QByteArray text = "{\n";
    // The texts go in through jsonString, which does the escaping; the literals around them must
    // form valid JSON by themselves.
    text += "  \"format\": " + jsonString(QString::fromLatin1(kDesignFormatName)) + ",\n";
    text += "  \"version\": " + QByteArray::number(kDesignVersion);
    for (const DesignSection &section : designSections()) {
        // The comma stands before each section, closing the version line or the section above, so
        // none is left after the last one, where JSON forbids it.
        text += ",\n  " + jsonString(section.window) + ": {";
        // The design must hold every section and box of the table: at() throws std::out_of_range
        // for one that is absent. A design from parseDesign meets this.
        const auto &texts = design.at(section.window);
        // Only the first box follows a bare line break; the later ones put a comma in front.
        const char *separator = "\n";
        for (const QString &box : section.boxes) {
            text += separator;
            text += "    " + jsonString(box) + ": " + jsonString(texts.at(box));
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
    // Takes ownership of the descriptor. A negative one, from a failed open, is allowed and is not
    // closed.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same number twice, and by then it might belong to another file.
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
    // The system call reads the name only up to the first zero byte, so "a\0b" would open the file
    // "a".
    if (nativePath.contains('\0')) {
        problem = unreadable(EINVAL);
        return -1;
    }
    // O_PATH needs no read permission on the file itself, so a file the user may not read passes
    // here and fails at the second open. Symbolic links are followed.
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
    // Also clears the problem for a regular file.
    problem = notARegularFile(info.st_mode);
    if (!problem.isEmpty())
        return -1;
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // This name leads to the very file that was examined, even if the path has since been renamed
    // or replaced. It works only while place is open, which lasts until the function returns.
    const QByteArray sameFile = "/proc/self/fd/" + QByteArray::number(place.get());
    int fd = ::open(sameFile.constData(), flags);
    // Other errors, such as a refused permission, skip the second attempt and are reported below
    // with their own errno.
    if (fd < 0 && errno == ENOENT) {
        // Without /proc: the name once more, checked to be still that regular file.
        fd = ::open(nativePath.constData(), flags);
        struct stat now {};
        // The same device and inode numbers mean the same file. When the second open fails too,
        // fstat is not called, and errno still tells why.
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
    // Sized to the full limit first so that read can write straight into it, and cut to the bytes
    // received at the end. After a failure it keeps the full size, and its content must not be
    // used.
    bytes.resize(limit);
    qint64 got = 0;
    while (got < limit) {
        // One call may deliver less than was asked for, so reading goes on until the limit or the
        // end of the file. A call interrupted by a signal is repeated.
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
    // One byte beyond the maximum is enough to tell a file that is too large. With a maximum of
    // 100, a file of 100 bytes gives 100 and is parsed, while one of 5000 gives 101 and is
    // refused.
    if (!readUpTo(file.get(), kDesignMaxBytes + 1, bytes, problem))
        return {std::nullopt, problem};
    return parseDesign(bytes);
}

DesignReading readDesignFile(const QString &path) {
    return readDesignFile(QFile::encodeName(path));
}

QString openFailureText(const QString &path, const QString &problem) {
    // Both values go into a single arg call, so a "%2" within a file name stays as it is. The
    // template adds the full stop, so problem texts come without one.
    return QStringLiteral("Не удалось открыть проект «%1»: %2.")
        .arg(visibleFileName(path), problem);
}

QString openFailureText(const QByteArray &nativePath, const QString &problem) {
    return QStringLiteral("Не удалось открыть проект «%1»: %2.")
        .arg(visibleFileName(nativePath), problem);
}

} // namespace kalvor
