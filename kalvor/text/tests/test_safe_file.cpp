// Saves on any file system: the named temporary where no anonymous one exists (the saves told
// to use it, as on a file system without O_TMPFILE), the stale temporaries a later save removes
// and the live ones it leaves, two saves at once; the owner, group and permissions of a
// replaced file; hard and symbolic links; the system's own reasons, a read-only file system
// among them (a read-only tmpfs in a mount namespace of a child process of its own).
#include "SafeFile.h"
#include "child_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <latch>
#include <thread>

namespace {

QString reason(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString &folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

const QRegularExpression temporaryPattern(QStringLiteral("^\\..+\\.kalvor-tmp-[A-Za-z0-9]{6}$"));

// Sets the time of last change of a file, an hour ago.
bool makeOld(const QString &path) {
    const timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
           0;
}

// Whether another open of the file could take its lock now.
bool lockedByASave(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// Saves as the program does, told which kind of temporary to use, for as long as it lives.
struct TemporaryKind {
    explicit TemporaryKind(bool named) { kalvor::useNamedTemporariesOnly(named); }
    ~TemporaryKind() { kalvor::useNamedTemporariesOnly(false); }
    TemporaryKind(const TemporaryKind &) = delete;
    TemporaryKind &operator=(const TemporaryKind &) = delete;
};

} // namespace

class TestSafeFile : public QObject {
    Q_OBJECT
private slots:
    void temporaryWhileWriting_data();
    void temporaryWhileWriting();
    void throwingWriterLeavesNothing_data();
    void throwingWriterLeavesNothing();
    void staleTemporariesRemoved_data();
    void staleTemporariesRemoved();
    void twoSavesAtOnce();
    void ownerGroupAndModeKept_data();
    void ownerGroupAndModeKept();
    void linksOfTheFile_data();
    void linksOfTheFile();
    void systemReasons_data();
    void systemReasons();
    void readOnlyFileSystem();
    void refusedToAnotherUser();
    void fileSystemWithoutAnonymousTemporaries();
};

void TestSafeFile::temporaryWhileWriting_data() {
    QTest::addColumn<bool>("named");
    QTest::newRow("anonymous") << false;
    QTest::newRow("named") << true;
}

// While the writer writes, the folder holds the old file and, for a named temporary, one file
// of the pattern, locked; afterwards only the new file.
void TestSafeFile::temporaryWhileWriting() {
    QFETCH(bool, named);
    const TemporaryKind kind(named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("проект.kalvor"));
    QVERIFY(writeBytes(path, "old"));
    QStringList during;
    bool locked = false;
    const kalvor::WriteProblem problem =
        kalvor::saveAtomically(path, [&](QIODevice &device, QString &) {
            during = entries(dir.path());
            for (const QString &entry : during)
                if (entry != QStringLiteral("проект.kalvor"))
                    locked = lockedByASave(dir.filePath(entry));
            return kalvor::writeAll(device, "new", 3);
        });
    QCOMPARE(problem, kalvor::WriteProblem());
    QCOMPARE(readAll(path), QByteArray("new"));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("проект.kalvor")});
    if (!named) {
        QCOMPARE(during, QStringList{QStringLiteral("проект.kalvor")});
        return;
    }
    QCOMPARE(during.size(), 2);
    const QString temporary = during.constFirst() == QStringLiteral("проект.kalvor")
                                  ? during.constLast()
                                  : during.constFirst();
    QVERIFY2(temporary.startsWith(QStringLiteral(".проект.kalvor.kalvor-tmp-")),
             qPrintable(temporary));
    QVERIFY2(temporaryPattern.match(temporary).hasMatch(), qPrintable(temporary));
    QVERIFY(locked);
}

void TestSafeFile::throwingWriterLeavesNothing_data() {
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("anonymous, replacing") << false << true;
    QTest::newRow("named, replacing") << true << true;
    QTest::newRow("named, new file") << true << false;
}

// A writer that throws after writing a part (a save stopped by the user): the exception passes
// on, the old file stays as it was, and the folder holds no temporary.
void TestSafeFile::throwingWriterLeavesNothing() {
    QFETCH(bool, named);
    QFETCH(bool, oldFile);
    const TemporaryKind kind(named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("рисунок.svg"));
    if (oldFile)
        QVERIFY(writeBytes(path, "old"));
    struct Stopped {};
    bool passedOn = false;
    QStringList during;
    try {
        kalvor::saveAtomically(path, [&](QIODevice &device, QString &) -> bool {
            const QByteArray part(1 << 16, 'x');
            if (!kalvor::writeAll(device, part.constData(), part.size()))
                return false;
            during = entries(dir.path());
            throw Stopped();
        });
    } catch (const Stopped &) {
        passedOn = true;
    }
    QVERIFY(passedOn);
    // The writer ran with its temporary in place, named or not.
    QCOMPARE(during.size(), (named ? 1 : 0) + (oldFile ? 1 : 0));
    const QStringList left = oldFile ? QStringList{QStringLiteral("рисунок.svg")} : QStringList();
    QCOMPARE(entries(dir.path()), left);
    if (oldFile)
        QCOMPARE(readAll(path), QByteArray("old"));
}

void TestSafeFile::staleTemporariesRemoved_data() {
    QTest::addColumn<bool>("named");
    QTest::newRow("a save with a named temporary") << true;
    QTest::newRow("a save with an anonymous temporary") << false;
}

// A save in a folder removes the temporaries that saves of this user left there, whatever file
// they were for, and nothing else: not a temporary that a save still holds (another process
// locks it here), nor one just made, nor anything that only looks like one.
void TestSafeFile::staleTemporariesRemoved() {
    QFETCH(bool, named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto make = [&](const QString &name, const QByteArray &bytes = "left") {
        return writeBytes(dir.filePath(name), bytes) && makeOld(dir.filePath(name));
    };
    const QStringList stale = {QStringLiteral(".данные.csv.kalvor-tmp-AbC123"),
                               QStringLiteral(".проект.kalvor.kalvor-tmp-zzzzzz")};
    for (const QString &name : stale)
        QVERIFY(make(name, QByteArray(1 << 20, 'x')));
    QStringList kept = {
        QStringLiteral(".held.kalvor.kalvor-tmp-Held01"),   // held by a save in another process
        QStringLiteral(".young.kalvor.kalvor-tmp-Young1"),  // just made
        QStringLiteral(".short.kalvor.kalvor-tmp-AbC12"),   // five letters
        QStringLiteral("nodot.kalvor.kalvor-tmp-AbC123"),   // no dot in front
        QStringLiteral(".sign.kalvor.kalvor-tmp-AbC12!"),   // no letter
        QStringLiteral(".folder.kalvor.kalvor-tmp-Folder"), // a folder
        QStringLiteral(".link.kalvor.kalvor-tmp-Link01"),   // a link to a file elsewhere
        QStringLiteral(".two.kalvor.kalvor-tmp-TwoNam"),    // a file with a second name
        QStringLiteral("two names"),
        QStringLiteral("проект.kalvor"),
        QStringLiteral("target"),
    };
    for (const QString &name : {kept[0], kept[2], kept[3], kept[4], kept[7], kept[9], kept[10]})
        QVERIFY(make(name));
    QVERIFY(writeBytes(dir.filePath(kept[1]), "young"));
    QVERIFY(QDir(dir.path()).mkdir(kept[5]));
    QVERIFY(makeOld(dir.filePath(kept[5])));
    QVERIFY(QFile::link(dir.filePath(kept[10]), dir.filePath(kept[6])));
    QVERIFY(makeOld(dir.filePath(kept[6])));
    QCOMPARE(::link(QFile::encodeName(dir.filePath(kept[7])).constData(),
                    QFile::encodeName(dir.filePath(kept[8])).constData()),
             0);
    if (::geteuid() == 0) { // someone else's temporary, which only root could remove
        const QString others = QStringLiteral(".others.kalvor.kalvor-tmp-Others");
        QVERIFY(make(others));
        QCOMPARE(::chown(QFile::encodeName(dir.filePath(others)).constData(), 12345, 12345), 0);
        kept << others;
    }
    // Held by another process, as a save that writes holds its temporary.
    QProcess holder;
    holder.start(QStringLiteral("flock"),
                 {dir.filePath(kept[0]), QStringLiteral("sleep"), QStringLiteral("60")});
    QVERIFY(holder.waitForStarted());
    QTRY_VERIFY(lockedByASave(dir.filePath(kept[0])));

    const TemporaryKind kind(named);
    QCOMPARE(kalvor::saveBytes(dir.filePath(QStringLiteral("проект.kalvor")), "new"),
             kalvor::WriteProblem());
    holder.kill();
    holder.waitForFinished();

    kept.sort();
    QCOMPARE(entries(dir.path()), kept);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("target"))), QByteArray("left"));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("проект.kalvor"))), QByteArray("new"));
}

// Two saves into one folder at once, each with a named temporary made long ago by the clock:
// each leaves the other's temporary alone (it is locked), and both end whole.
void TestSafeFile::twoSavesAtOnce() {
    const TemporaryKind kind(true);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::latch bothWriting(2), bothChecked(2);
    const auto save = [&](const QString &name, char fill) {
        const QByteArray bytes(1 << 20, fill);
        return kalvor::saveAtomically(dir.filePath(name), [&](QIODevice &device, QString &) {
            const bool first = kalvor::writeAll(device, bytes.constData(), bytes.size() / 2);
            for (const QString &entry : entries(dir.path()))
                makeOld(dir.filePath(entry));
            bothWriting.arrive_and_wait();
            // A third save meanwhile, which removes what is stale.
            if (fill == 'a')
                kalvor::saveBytes(dir.filePath(QStringLiteral("third.kalvor")), "third");
            bothChecked.arrive_and_wait();
            return first && kalvor::writeAll(device, bytes.constData() + bytes.size() / 2,
                                             bytes.size() - bytes.size() / 2);
        });
    };
    auto a = std::async(std::launch::async, save, QStringLiteral("a.kalvor"), 'a');
    auto b = std::async(std::launch::async, save, QStringLiteral("b.kalvor"), 'b');
    QCOMPARE(a.get(), kalvor::WriteProblem());
    QCOMPARE(b.get(), kalvor::WriteProblem());
    QCOMPARE(entries(dir.path()),
             (QStringList{QStringLiteral("a.kalvor"), QStringLiteral("b.kalvor"),
                          QStringLiteral("third.kalvor")}));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("a.kalvor"))), QByteArray(1 << 20, 'a'));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("b.kalvor"))), QByteArray(1 << 20, 'b'));
}

void TestSafeFile::ownerGroupAndModeKept_data() {
    QTest::addColumn<bool>("named");
    QTest::newRow("anonymous") << false;
    QTest::newRow("named") << true;
}

// A file of another user, saved over by root, stays that user's, with its group and its
// permissions; a new file takes the umask's permissions.
void TestSafeFile::ownerGroupAndModeKept() {
    QFETCH(bool, named);
    const TemporaryKind kind(named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("чужой.kalvor"));
    const QByteArray native = QFile::encodeName(path);
    QVERIFY(writeBytes(path, "old"));
    QCOMPARE(::chmod(native.constData(), 0604), 0);
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown(native.constData(), 12345, 23456), 0);
    struct stat before {};
    QCOMPARE(::stat(native.constData(), &before), 0);

    QCOMPARE(kalvor::saveBytes(path, "new"), kalvor::WriteProblem());
    struct stat after {};
    QCOMPARE(::stat(native.constData(), &after), 0);
    QCOMPARE(readAll(path), QByteArray("new"));
    QVERIFY(after.st_ino != before.st_ino);
    QCOMPARE(after.st_mode & 07777, mode_t(0604));
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);

    const mode_t previous = ::umask(027);
    const QString fresh = dir.filePath(QStringLiteral("новый.kalvor"));
    const kalvor::WriteProblem problem = kalvor::saveBytes(fresh, "new");
    ::umask(previous);
    QCOMPARE(problem, kalvor::WriteProblem());
    struct stat made {};
    QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &made), 0);
    QCOMPARE(made.st_mode & 07777, mode_t(0640));
    QCOMPARE(made.st_uid, ::geteuid());
    if (!root)
        QSKIP("the owner of another user's file is kept only by root");
}

void TestSafeFile::linksOfTheFile_data() {
    QTest::addColumn<bool>("named");
    QTest::newRow("anonymous") << false;
    QTest::newRow("named") << true;
}

// A hard link keeps the old content, the saved name gets a new file; a symbolic link is written
// through and stays, also one to a file not there yet.
void TestSafeFile::linksOfTheFile() {
    QFETCH(bool, named);
    const TemporaryKind kind(named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.kalvor"));
    const QString hard = dir.filePath(QStringLiteral("hard.kalvor"));
    QVERIFY(writeBytes(path, "old"));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()), 0);
    QCOMPARE(kalvor::saveBytes(path, "new"), kalvor::WriteProblem());
    QCOMPARE(readAll(path), QByteArray("new"));
    QCOMPARE(readAll(hard), QByteArray("old"));

    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString target = dir.filePath(QStringLiteral("sub/target.kalvor"));
    QVERIFY(writeBytes(target, "old"));
    const QString link = dir.filePath(QStringLiteral("link.kalvor"));
    QCOMPARE(::symlink("sub/target.kalvor", QFile::encodeName(link).constData()), 0);
    const QString chain = dir.filePath(QStringLiteral("chain.kalvor"));
    QCOMPARE(::symlink("link.kalvor", QFile::encodeName(chain).constData()), 0);
    QCOMPARE(kalvor::saveBytes(chain, "through"), kalvor::WriteProblem());
    QCOMPARE(readAll(target), QByteArray("through"));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo(chain).isSymLink());
    QCOMPARE(entries(dir.filePath(QStringLiteral("sub"))),
             QStringList{QStringLiteral("target.kalvor")});

    const QString dangling = dir.filePath(QStringLiteral("dangling.kalvor"));
    QCOMPARE(::symlink("sub/new.kalvor", QFile::encodeName(dangling).constData()), 0);
    QCOMPARE(kalvor::saveBytes(dangling, "made"), kalvor::WriteProblem());
    QCOMPARE(readAll(dir.filePath(QStringLiteral("sub/new.kalvor"))), QByteArray("made"));
    QVERIFY(QFileInfo(dangling).isSymLink());
}

void TestSafeFile::systemReasons_data() {
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");
    QTest::newRow("loop of symbolic links") << "loop"
                                            << "loop-a.kalvor" << reason(ELOOP);
    QTest::newRow("missing folder") << ""
                                    << "нет/a.kalvor" << reason(ENOENT);
    QTest::newRow("a folder in its place") << "folder"
                                           << "folder.kalvor" << reason(EISDIR);
    QTest::newRow("a FIFO in its place") << "fifo"
                                         << "fifo.kalvor" << QStringLiteral("это не обычный файл");
    QTest::newRow("a name too long")
        << "" << QString(300, QLatin1Char('n')) << reason(ENAMETOOLONG);
}

void TestSafeFile::systemReasons() {
    QFETCH(QString, make);
    QFETCH(QString, name);
    QFETCH(QString, problem);
    for (const bool named : {false, true}) {
        const TemporaryKind kind(named);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        const QByteArray native = QFile::encodeName(path);
        if (make == QLatin1String("loop")) {
            QCOMPARE(::symlink("loop-b.kalvor", native.constData()), 0);
            QCOMPARE(
                ::symlink(
                    "loop-a.kalvor",
                    QFile::encodeName(dir.filePath(QStringLiteral("loop-b.kalvor"))).constData()),
                0);
        } else if (make == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (make == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(native.constData(), 0644), 0);
        }
        const QStringList before = entries(dir.path());
        QCOMPARE(kalvor::saveBytes(path, "new"), problem);
        QCOMPARE(entries(dir.path()), before);
    }
}

// On a file system mounted read-only: the system's reason, for a new file and for one that is
// there, which stays as it was. In a child process with a mount namespace of its own, so that
// the mount is seen by no one else and goes with it; without the privilege to mount, skipped.
void TestSafeFile::readOnlyFileSystem() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    const kalvor::testing::ChildReport report = kalvor::testing::runInChild([&]() -> QByteArray {
        if (!kalvor::testing::ownMountNamespace() ||
            ::mount("kalvor-test", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0)
            return "skip\n";
        const QString old = dir.filePath(QStringLiteral("old.kalvor"));
        if (!writeBytes(old, "old") ||
            ::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return "skip\n";
        QByteArray lines;
        for (const bool named : {false, true}) {
            kalvor::useNamedTemporariesOnly(named);
            lines += kalvor::saveBytes(old, "new").toUtf8() + '\n';
            lines += kalvor::saveBytes(dir.filePath(QStringLiteral("new.kalvor")), "new").toUtf8() +
                     '\n';
        }
        lines += readAll(old) + '\n';
        lines += entries(dir.path()).join(QLatin1Char(' ')).toUtf8() + '\n';
        return lines;
    });
    const QByteArray &said = report.said;
    QVERIFY2(report.exitedCleanly, said.constData());
    if (said == "skip\n")
        QSKIP("no privilege to mount a file system here");
    const QByteArray erofs = reason(EROFS).toUtf8();
    QCOMPARE(said, erofs + '\n' + erofs + '\n' + erofs + '\n' + erofs + "\nold\nold.kalvor\n");
}

// A folder that the saver may not write and a file it may not write in a folder it may: the
// system's reason, the file kept (QSaveFile said "защищён от записи" of both). Saved by a
// child process as the user "nobody" when the test runs as root.
void TestSafeFile::refusedToAnotherUser() {
    QTemporaryDir closed, open;
    QVERIFY(closed.isValid() && open.isValid());
    QCOMPARE(::chmod(QFile::encodeName(closed.path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(open.path()).constData(), 0777), 0);
    const QString inClosed = closed.filePath(QStringLiteral("a.kalvor"));
    const QString kept = open.filePath(QStringLiteral("kept.kalvor"));
    QVERIFY(writeBytes(kept, "old"));
    QCOMPARE(::chmod(QFile::encodeName(kept).constData(), 0444), 0);
    if (::geteuid() != 0)
        QCOMPARE(::chmod(QFile::encodeName(closed.path()).constData(), 0555), 0);
    const kalvor::testing::ChildReport report = kalvor::testing::runInChild([&]() -> QByteArray {
        if (!kalvor::testing::asNobodyWhenRoot())
            return "the user could not be changed to nobody\n";
        QByteArray lines;
        for (const bool named : {false, true}) {
            kalvor::useNamedTemporariesOnly(named);
            lines += kalvor::saveBytes(inClosed, "new").toUtf8() + '\n';
            lines += kalvor::saveBytes(kept, "new").toUtf8() + '\n';
        }
        return lines;
    });
    const QByteArray &said = report.said;
    QVERIFY2(report.exitedCleanly, said.constData());
    const QByteArray denied = reason(EACCES).toUtf8() + '\n';
    QCOMPARE(said, denied + denied + denied + denied);
    QCOMPARE(readAll(kept), QByteArray("old"));
    QCOMPARE(entries(closed.path()), QStringList());
    QCOMPARE(entries(open.path()), QStringList{QStringLiteral("kept.kalvor")});
}

// A real file system without O_TMPFILE: a FUSE file system (bindfs over a folder of the test),
// mounted in a child process with a mount namespace of its own. The save, not told anything,
// takes a named temporary, removes a stale one and leaves a live one, keeps the owner; the
// folder then holds the new file and the live temporary only.
void TestSafeFile::fileSystemWithoutAnonymousTemporaries() {
    if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty())
        QSKIP("bindfs is missing (scripts/packages.sh installs it)");
    QTemporaryDir source, mountPoint;
    QVERIFY(source.isValid() && mountPoint.isValid());
    // In the child: the save on the FUSE file system, which is unmounted before the child ends.
    const auto onFuse = [&]() -> QByteArray {
        const QByteArray command = "bindfs " + QFile::encodeName(source.path()) + ' ' +
                                   QFile::encodeName(mountPoint.path());
        if (!kalvor::testing::ownMountNamespace() || std::system(command.constData()) != 0)
            return "skip: no FUSE file system can be mounted here\n";
        const int anonymous = ::open(QFile::encodeName(mountPoint.path()).constData(),
                                     O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (anonymous >= 0 || errno != EOPNOTSUPP)
            return "skip: this FUSE file system has anonymous temporaries\n";
        const QString old = mountPoint.filePath(QStringLiteral("old.kalvor"));
        const QString stale = mountPoint.filePath(QStringLiteral(".old.kalvor.kalvor-tmp-Stale1"));
        const QString live = mountPoint.filePath(QStringLiteral(".old.kalvor.kalvor-tmp-Live01"));
        const int held = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CREAT, 0644);
        if (!writeBytes(old, "old") || !writeBytes(stale, "stale") || held < 0 ||
            ::flock(held, LOCK_EX) != 0 || !makeOld(stale) || !makeOld(live) ||
            ::chown(QFile::encodeName(old).constData(), 12345, 23456) != 0)
            return "skip: the FUSE file system does not take the files\n";
        QStringList during;
        const kalvor::WriteProblem problem =
            kalvor::saveAtomically(old, [&](QIODevice &device, QString &) {
                during = entries(mountPoint.path());
                return kalvor::writeAll(device, "new", 3);
            });
        struct stat info {};
        ::stat(QFile::encodeName(old).constData(), &info);
        QByteArray lines = problem.toUtf8() + '\n';
        lines += during.join(QLatin1Char(' ')).toUtf8() + '\n';
        lines += readAll(old) + '\n';
        lines += entries(mountPoint.path()).join(QLatin1Char(' ')).toUtf8() + '\n';
        lines += QByteArray::number(info.st_uid) + ':' + QByteArray::number(info.st_gid) + '\n';
        return lines;
    };
    const kalvor::testing::ChildReport report = kalvor::testing::runInChild([&] {
        const QByteArray lines = onFuse();
        ::umount2(QFile::encodeName(mountPoint.path()).constData(), MNT_DETACH);
        return lines;
    });
    const QByteArray &said = report.said;
    QVERIFY2(report.exitedCleanly, said.constData());
    if (said.startsWith("skip: "))
        QSKIP(said.mid(6).trimmed().constData());
    const QList<QByteArray> lines = said.split('\n');
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QByteArray()); // no problem
    // While writing: the old file, the live temporary and the save's own, named one.
    const QList<QByteArray> during = lines[1].split(' ');
    QCOMPARE(during.size(), 3);
    QVERIFY(during.contains(".old.kalvor.kalvor-tmp-Live01"));
    QVERIFY(during.contains("old.kalvor"));
    QVERIFY2(during[0].startsWith(".old.kalvor.kalvor-tmp-") &&
                 temporaryPattern.match(QString::fromUtf8(during[0])).hasMatch(),
             lines[1].constData());
    QCOMPARE(lines[2], QByteArray("new"));
    QCOMPARE(lines[3], QByteArray(".old.kalvor.kalvor-tmp-Live01 old.kalvor"));
    if (::geteuid() == 0)
        QCOMPARE(lines[4], QByteArray("12345:23456"));
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "test_safe_file.moc"
