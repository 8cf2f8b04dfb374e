#include "SafeFile.h"

#include "OutsideText.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <random>

namespace kalvor {

namespace {

std::atomic<bool> namedTemporariesOnly{false};

// The mark in the name of a named temporary: ".NAME.kalvor-tmp-XXXXXX".
constexpr char kTemporaryMark[] = ".kalvor-tmp-";
constexpr int kRandomLetters = 6;
// A temporary unlocked for longer than this is left by a save that ended without cleaning up
// (killed, or the machine stopped).
constexpr std::time_t kStaleTemporarySeconds = 60;

// A descriptor closed when it goes, unless it was given away.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    void close() { reset(); }

private:
    int fd_;
};

WriteProblem reasonOf(int errorNumber) {
    return systemReason(errorNumber);
}

QByteArray folderOf(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The file that a save of `path` writes: `path` itself, or, for a symbolic link, the file that
// the chain of links names (which need not exist yet). False with errno for a loop.
bool followLinks(QByteArray &path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        QByteArray target(4096, '\0');
        const ssize_t length = ::readlink(path.constData(), target.data(), target.size());
        if (length < 0)
            return false;
        target.truncate(length);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    errno = ELOOP;
    return false;
}

QByteArray randomLetters() {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    QByteArray out(kRandomLetters, '\0');
    for (char &c : out)
        c = letters[pick(generator)];
    return out;
}

QByteArray temporaryName(const QByteArray &name) {
    return '.' + name + kTemporaryMark + randomLetters();
}

bool isTemporaryName(const char *entry) {
    const QByteArray name(entry);
    const qsizetype mark = name.lastIndexOf(kTemporaryMark);
    if (!name.startsWith('.') || mark < 2 ||
        name.size() != mark + qsizetype(sizeof kTemporaryMark - 1) + kRandomLetters)
        return false;
    for (qsizetype i = name.size() - kRandomLetters; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Creates a named temporary beside the file; -1 with errno when none could be made.
int createNamedTemporary(int folder, const QByteArray &name, QByteArray &temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporaryName(name);
        const int fd = ::openat(folder, temporary.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Gives the anonymous temporary `fd` a name beside the file; false with errno.
bool nameAnonymousTemporary(int fd, int folder, const QByteArray &name, QByteArray &temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporaryName(name);
        // AT_EMPTY_PATH needs a privilege that /proc's link to the descriptor does not.
        if (::linkat(fd, "", folder, temporary.constData(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), folder, temporary.constData(),
                     AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Removes the named temporaries of saves in `folder` that no save holds any more: its own
// name pattern only, regular files of this user with no other name, not locked by a save that
// writes, and older than a save needs between making its temporary and locking it.
int removeStaleTemporaries(int folder) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return 0;
    DIR *entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return 0;
    }
    int removed = 0;
    const std::time_t now = std::time(nullptr);
    while (const dirent *entry = ::readdir(entries)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        const Descriptor candidate(::openat(
            folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info {};
        if (candidate.get() < 0 || ::fstat(candidate.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid() || info.st_nlink != 1)
            continue;
        // A save that writes holds the lock of its temporary; one just made, before its
        // lock, is young.
        if (::flock(candidate.get(), LOCK_EX | LOCK_NB) != 0 ||
            now - info.st_mtime < kStaleTemporarySeconds)
            continue;
        if (::unlinkat(folder, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(entries);
    return removed;
}

} // namespace

void useNamedTemporariesOnly(bool namedOnly) {
    namedTemporariesOnly = namedOnly;
}

WriteProblem saveAtomically(const QString &path,
                            const std::function<bool(QIODevice &device, QString &problem)> &write) {
    QByteArray target = QFile::encodeName(path);
    if (target.isEmpty())
        return reasonOf(ENOENT);
    if (!followLinks(target))
        return reasonOf(errno);
    const QByteArray name = nameOf(target);
    if (name.isEmpty() || name == "." || name == "..")
        return reasonOf(EISDIR);

    Descriptor folder(::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 && errno == EACCES) // a folder that may be written, not listed
        folder.reset(::open(folderOf(target).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return reasonOf(errno);

    struct stat old {};
    const bool replacing = ::fstatat(folder.get(), name.constData(), &old, 0) == 0;
    if (replacing) {
        if (S_ISDIR(old.st_mode))
            return reasonOf(EISDIR);
        if (!S_ISREG(old.st_mode))
            return QStringLiteral("это не обычный файл");
        // A file that its owner has made read-only stays as it is.
        if (::faccessat(folder.get(), name.constData(), W_OK, AT_EACCESS) != 0)
            return reasonOf(errno);
    } else if (errno != ENOENT) {
        return reasonOf(errno);
    }

    removeStaleTemporaries(folder.get());

    QByteArray temporary; // the temporary's name, once it has one
    Descriptor file;
    if (!namedTemporariesOnly)
        file.reset(::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    const bool anonymous = file.get() >= 0;
    if (!anonymous) {
        // Without anonymous temporaries on this file system (or told so): a named one.
        const bool unsupported =
            namedTemporariesOnly || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        if (!unsupported)
            return reasonOf(errno);
        file.reset(createNamedTemporary(folder.get(), name, temporary));
        if (file.get() < 0)
            return reasonOf(errno);
    }
    // The named temporary goes with every way out but its rename: a failure, and an exception
    // that the writer throws (a stopped save, a failed allocation).
    struct TemporaryRemoval {
        int folder;
        QByteArray &name;
        ~TemporaryRemoval() {
            if (!name.isEmpty())
                ::unlinkat(folder, name.constData(), 0);
        }
    } removal{folder.get(), temporary};
    // Held until the end: a save in this folder meanwhile sees that this temporary lives.
    ::flock(file.get(), LOCK_EX | LOCK_NB);
    if (replacing) {
        // The old file's owner, group and permissions, where the process may give them; the
        // owner first, as a change of owner clears the set-user-ID bits.
        if (::fchown(file.get(), old.st_uid, old.st_gid) != 0)
            (void)::fchown(file.get(), static_cast<uid_t>(-1), old.st_gid);
        ::fchmod(file.get(), old.st_mode & 0777);
    }

    QFile device;
    if (!device.open(file.get(), QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::DontCloseHandle))
        return device.errorString();
    QString problem;
    // Unbuffered, so that a short write shows where it happens: a buffered QFileDevice takes
    // a short write of the system for a whole one and leaves a cut file behind.
    if (!write(device, problem)) {
        // A write error of the system says more than the writer's own words.
        const QString reason =
            device.error() != QFileDevice::NoError ? device.errorString() : problem;
        return reason.isEmpty() ? QStringLiteral("ошибка записи") : reason;
    }
    device.close();
    if (::fsync(file.get()) != 0)
        return reasonOf(errno);
    if (anonymous && !nameAnonymousTemporary(file.get(), folder.get(), name, temporary)) {
        temporary.clear();
        return reasonOf(errno);
    }
    // Renamed while still open, and so locked: never taken for a stale one before it is gone.
    if (::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0)
        return reasonOf(errno);
    temporary.clear();     // it is the file now
    file.close();          // all of it is on the disk already
    ::fsync(folder.get()); // the new name on the disk too, where the folder can say so
    return {};
}

bool writeAll(QIODevice &device, const char *data, qint64 size) {
    while (size > 0) {
        const qint64 written = device.write(data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

WriteProblem saveBytes(const QString &path, const QByteArray &bytes) {
    return saveAtomically(path, [&](QIODevice &device, QString &) {
        return writeAll(device, bytes.constData(), bytes.size());
    });
}

void takeFileSizeLimitAsWriteError() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

QString saveFailureText(const QString &path, const WriteProblem &problem) {
    return QStringLiteral("Не удалось сохранить файл «%1»: %2.")
        .arg(visibleFileName(path), problem);
}

} // namespace kalvor
