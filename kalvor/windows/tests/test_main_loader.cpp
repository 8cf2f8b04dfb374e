// The program is bound to KalvorLib when it is loaded: installed without its library it
// is refused by the loader before any of its code runs.
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    bool finished = false;
    QString output;
};

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    if (!process.waitForStarted(30000))
        return result;
    result.finished = process.waitForFinished(60000);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// An environment in which the loader finds only what the program's own entries name.
QProcessEnvironment cleanEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    env.remove(QStringLiteral("LD_PRELOAD"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

} // namespace

class TestLoader : public QObject {
    Q_OBJECT
private slots:
    void boundAtLoad();
    void needsOnlyWhatItUses();
    void refusedWithoutLibrary();
};

// The program names the library and asks for every symbol to be bound at load.
void TestLoader::boundAtLoad() {
    const Run readelf =
        run(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(KALVOR_PROGRAM)},
            cleanEnvironment());
    QVERIFY2(readelf.finished && readelf.exitCode == 0, qPrintable(readelf.output));
    QVERIFY(readelf.output.contains(QStringLiteral("(NEEDED)             Shared library: "
                                                   "[libkalvorlib.so.1]")));
    QVERIFY(readelf.output.contains(QRegularExpression(QStringLiteral("\\(FLAGS\\)\\s+BIND_NOW"))));
    QVERIFY(
        readelf.output.contains(QRegularExpression(QStringLiteral("\\(FLAGS_1\\)\\s+Flags: NOW"))));
}

// Every NEEDED entry serves a symbol: nothing that comes along with a link interface only.
void TestLoader::needsOnlyWhatItUses() {
    const Run ldd =
        run(QStringLiteral("ldd"),
            {QStringLiteral("-u"), QStringLiteral("-r"), QStringLiteral(KALVOR_PROGRAM)},
            cleanEnvironment());
    QVERIFY2(ldd.finished && ldd.exitCode == 0, qPrintable(ldd.output));
    QVERIFY2(!ldd.output.contains(QStringLiteral("Unused")), qPrintable(ldd.output));
}

void TestLoader::refusedWithoutLibrary() {
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const Run install = run(QStringLiteral(CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(KALVOR_BUILD_DIR),
                             QStringLiteral("--prefix"), prefix.path()},
                            cleanEnvironment());
    QVERIFY2(install.finished && install.exitCode == 0, qPrintable(install.output));
    const QString program = prefix.filePath(QStringLiteral("bin/kalvor"));
    QVERIFY(QFileInfo(program).isExecutable());
    QStringList installed;
    QDirIterator it(prefix.path(), {QStringLiteral("libkalvorlib.so*")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        installed.append(it.next());
    QVERIFY2(!installed.isEmpty(), "the library is installed");
    const QString library = installed.first();

    // Installed together, the loader finds the library beside the program.
    QProcessEnvironment trace = cleanEnvironment();
    trace.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    const Run found = run(program, {}, trace);
    QVERIFY2(found.finished && found.exitCode == 0, qPrintable(found.output));
    const QRegularExpressionMatch resolved =
        QRegularExpression(QStringLiteral("libkalvorlib\\.so\\.1 => (\\S+)")).match(found.output);
    QVERIFY2(resolved.hasMatch(), qPrintable(found.output));
    QCOMPARE(QFileInfo(resolved.captured(1)).canonicalFilePath(),
             QFileInfo(library).canonicalFilePath());

    // Without it the program does not start: the loader refuses it and names the library.
    for (const QString &file : installed)
        QVERIFY(QFile::remove(file));
    const Run refused = run(program, {}, cleanEnvironment());
    QVERIFY2(refused.finished, "the program started without its library");
    QCOMPARE(refused.exitCode, 127);
    QVERIFY2(refused.output.contains(QStringLiteral("error while loading shared libraries: "
                                                    "libkalvorlib.so.1")),
             qPrintable(refused.output));
}

QTEST_GUILESS_MAIN(TestLoader)
#include "test_main_loader.moc"
