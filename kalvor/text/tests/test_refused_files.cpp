// Names that are no regular file, refused as designs at once: a FIFO without a writer, a pipe
// behind /dev/stdin, devices, a socket, a folder; names that cannot be opened, refused with the
// system's reason; names that are no UTF-8, shown with their bytes escaped. Each reading runs
// on a thread of its own, so that one that waits is seen (and released) instead of hanging.
#include "DesignFile.h"
#include "OutsideText.h"
#include "child_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

namespace {

QString reason(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QByteArray goodDesign() {
    kalvor::Design design;
    for (const kalvor::DesignSection &section : kalvor::designSections())
        for (const QString &box : section.boxes)
            design[section.window][box] = QStringLiteral("2,5");
    return kalvor::designText(design);
}

bool writeBytes(const QByteArray &nativePath, const QByteArray &bytes) {
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
    return ::close(fd) == 0 && whole;
}

} // namespace

class TestRefusedFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void refusedAtOnce_data();
    void refusedAtOnce();
    void pipeBehindStandardInput();
    void regularFilesOpen();
    void refusedToAnotherUser();

private:
    QByteArray path(const QByteArray &name) const {
        return QFile::encodeName(dir_.path()) + '/' + name;
    }
    QTemporaryDir dir_;
};

void TestRefusedFiles::initTestCase() {
    QVERIFY(dir_.isValid());
}

void TestRefusedFiles::refusedAtOnce_data() {
    QTest::addColumn<QByteArray>("name"); // in the test's folder, unless it begins with a slash
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("problem");
    const QString fifo = QStringLiteral("это канал (FIFO), а не файл");
    const QString device = QStringLiteral("это устройство, а не файл");
    const QString unreadable = QStringLiteral("файл не читается: %1");
    QTest::newRow("FIFO") << QByteArray("fifo.kalvor") << "fifo" << fifo;
    QTest::newRow("FIFO named in Latin-1") << QByteArray("caf\xe9.kalvor") << "fifo" << fifo;
    QTest::newRow("symbolic link to a FIFO")
        << QByteArray("link-to-fifo.kalvor") << "link to fifo" << fifo;
    QTest::newRow("/dev/null") << QByteArray("/dev/null") << "" << device;
    QTest::newRow("/dev/zero") << QByteArray("/dev/zero") << "" << device;
    QTest::newRow("socket") << QByteArray("socket.kalvor") << "socket"
                            << QStringLiteral("это сокет, а не файл");
    QTest::newRow("folder") << QByteArray("folder.kalvor") << "folder"
                            << QStringLiteral("это папка, а не файл");
    QTest::newRow("loop of symbolic links")
        << QByteArray("loop-a.kalvor") << "loop" << unreadable.arg(reason(ELOOP));
    QTest::newRow("symbolic link to nothing")
        << QByteArray("dangling.kalvor") << "dangling" << QStringLiteral("файл не найден");
    QTest::newRow("missing, named in Latin-1")
        << QByteArray("nicht-da-\xfc.kalvor") << "" << QStringLiteral("файл не найден");
    QTest::newRow("a file taken for a folder")
        << QByteArray("plain.kalvor/inside.kalvor") << "plain" << unreadable.arg(reason(ENOTDIR));
    QTest::newRow("a name too long")
        << QByteArray(300, 'n') << "" << unreadable.arg(reason(ENAMETOOLONG));
    QTest::newRow("empty name") << QByteArray() << "" << QStringLiteral("файл не найден");
}

void TestRefusedFiles::refusedAtOnce() {
    QFETCH(QByteArray, name);
    QFETCH(QString, make);
    QFETCH(QString, problem);
    // A name of the system's (/dev/null) is only read, never made or removed.
    const bool ours = !name.startsWith('/') && !name.isEmpty();
    const QByteArray file = ours ? path(name) : name;
    if (ours && !make.isEmpty())
        ::unlink(file.constData());
    if (make == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(file.constData(), 0644), 0);
    } else if (make == QLatin1String("link to fifo")) {
        const QByteArray target = path("target.fifo");
        ::unlink(target.constData());
        QCOMPARE(::mkfifo(target.constData(), 0644), 0);
        QCOMPARE(::symlink(target.constData(), file.constData()), 0);
    } else if (make == QLatin1String("socket")) {
        const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(static_cast<size_t>(file.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, file.constData(), file.size());
        QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::listen(sock, 1), 0);
        // Left open while the file is read: a listening socket that a connect would reach.
    } else if (make == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(QFile::decodeName(file)));
    } else if (make == QLatin1String("loop")) {
        const QByteArray other = path("loop-b.kalvor");
        ::unlink(other.constData());
        QCOMPARE(::symlink(other.constData(), file.constData()), 0);
        QCOMPARE(::symlink(file.constData(), other.constData()), 0);
    } else if (make == QLatin1String("dangling")) {
        QCOMPARE(::symlink(path("nowhere.kalvor").constData(), file.constData()), 0);
    } else if (make == QLatin1String("plain")) {
        QVERIFY(writeBytes(path("plain.kalvor"), goodDesign()));
    }

    auto reading = std::async(std::launch::async, [&] { return kalvor::readDesignFile(file); });
    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Waiting for a writer: give it one, so that the test ends.
        const int writer = ::open(file.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        reading.wait();
        QFAIL("the reading waited");
    }
    const kalvor::DesignReading result = reading.get();
    QVERIFY(!result.design);
    QCOMPARE(result.problem, problem);
    // The name in the box as it is, its bytes that are no UTF-8 written out.
    const QString text = kalvor::openFailureText(file, result.problem);
    QCOMPARE(text, QStringLiteral("Не удалось открыть проект «%1»: %2.")
                       .arg(kalvor::visibleFileName(file), problem));
    if (!kalvor::nameRoundTrips(file))
        QVERIFY2(text.contains(QLatin1String("\\x")), qPrintable(text));
}

// "kalvor /dev/stdin" with a pipe on standard input (sleep 25 | kalvor /dev/stdin): refused at
// once, the pipe left unread.
void TestRefusedFiles::pipeBehindStandardInput() {
    int ends[2];
    QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
    QCOMPARE(::write(ends[1], "{", 1), 1);
    const int savedInput = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    QVERIFY(savedInput >= 0);
    QCOMPARE(::dup2(ends[0], 0), 0);
    auto reading = std::async(std::launch::async,
                              [] { return kalvor::readDesignFile(QByteArray("/dev/stdin")); });
    const bool ready = reading.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    ::close(ends[1]); // releases a reading that waits for the end of the pipe
    const kalvor::DesignReading result = reading.get();
    ::dup2(savedInput, 0);
    ::close(savedInput);
    char left = 0;
    const ssize_t unread = ::read(ends[0], &left, 1);
    ::close(ends[0]);
    QVERIFY2(ready, "the reading waited");
    QVERIFY(!result.design);
    QCOMPARE(result.problem, QStringLiteral("это канал (FIFO), а не файл"));
    QCOMPARE(unread, ssize_t(1));
    QCOMPARE(left, '{');
}

// What the refusals above must not catch: a design under a name that is no UTF-8, and through
// a symbolic link.
void TestRefusedFiles::regularFilesOpen() {
    const QByteArray latin1 = path("gr\xfc\xdf.kalvor");
    QVERIFY(writeBytes(latin1, goodDesign()));
    const kalvor::DesignReading reading = kalvor::readDesignFile(latin1);
    QVERIFY2(reading.design.has_value(), qPrintable(reading.problem));
    QCOMPARE(kalvor::designText(*reading.design), goodDesign());

    const QByteArray link = path("link.kalvor");
    ::unlink(link.constData());
    QCOMPARE(::symlink(latin1.constData(), link.constData()), 0);
    QVERIFY(kalvor::readDesignFile(link).design.has_value());
    // A file longer than a design is read no further than its limit.
    const QByteArray huge = path("huge.kalvor");
    QVERIFY(writeBytes(huge, QByteArray(kalvor::kDesignMaxBytes + 4096, ' ')));
    QVERIFY(kalvor::readDesignFile(huge).problem.contains(
        QStringLiteral("файл больше %1 МБ").arg(kalvor::kDesignMaxBytes >> 20)));
}

// A file that the reader may not read: the system's reason. Read by a child process as the
// user "nobody" when the test runs as root, whom no permission stops.
void TestRefusedFiles::refusedToAnotherUser() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QByteArray file = QFile::encodeName(dir.path()) + "/closed.kalvor";
    QVERIFY(writeBytes(file, goodDesign()));
    QCOMPARE(::chmod(file.constData(), 0600), 0);
    if (::geteuid() != 0)
        QCOMPARE(::chmod(file.constData(), 0000), 0);
    const kalvor::testing::ChildReport report = kalvor::testing::runInChild([&]() -> QByteArray {
        if (!kalvor::testing::asNobodyWhenRoot())
            return "the user could not be changed to nobody";
        return kalvor::readDesignFile(file).problem.toUtf8();
    });
    QVERIFY2(report.exitedCleanly, report.said.constData());
    QCOMPARE(QString::fromUtf8(report.said),
             QStringLiteral("файл не читается: %1").arg(reason(EACCES)));
}

QTEST_GUILESS_MAIN(TestRefusedFiles)
#include "test_refused_files.moc"
