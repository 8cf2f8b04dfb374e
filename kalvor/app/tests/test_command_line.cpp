// The command line: --version and --help, Qt's own options, refused arguments and the
// refusal without a display, decided before the application object exists; and the same
// seen from outside, in the exit codes and the one line of the built program.
#include "CommandLine.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

using kalvor::DisplayEnvironment;
using kalvor::StartAction;
using kalvor::StartDecision;

// Makes StartAction a type that QVariant can carry: addColumn<StartAction> and QFETCH in the
// decides test pass it through Qt's meta-type system. The macro specialises a template of Qt's, so
// it has to stand at global scope, ahead of the unnamed namespace and the first use.
Q_DECLARE_METATYPE(StartAction)

namespace {

// Arguments split at spaces (none of the cases needs a space inside an argument).
StartDecision decide(const QString &arguments, const DisplayEnvironment &environment) {
    // Empty parts are dropped, so the text "" gives an empty list, a start without arguments, and
    // not a list of one empty argument.
    const QStringList split = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Owns the characters that the views below point into. The views are made only once this
    // vector is full: an append can move the strings, and a short string keeps its characters
    // inside itself, so a view taken earlier would dangle.
    std::vector<std::string> storage;
    for (const QString &argument : split)
        storage.push_back(argument.toStdString());
    const std::vector<std::string_view> views(storage.begin(), storage.end());
    // The storage ends with this call, while the decision goes on to the caller; the tests read
    // its texts as strings of its own, not as views of the arguments.
    return kalvor::decideStart(views, environment);
}

// What one run of the program left behind. The defaults describe a run that did not start or did
// not end in time; a test checks `finished` first, then the code and the texts.
struct Run {
    bool finished = false;
    int exitCode = -1;
    QString out, err;
};

// The built program, started with DISPLAY and WAYLAND_DISPLAY unset and the platform left
// to Qt's default, but for the variables given.
Run runProgram(const QStringList &arguments, const QString &platform = QString(),
               const QStringList &variables = {}) {
    // The inherited environment is kept, since the program may need other variables of it, but the
    // three that decide the display are taken out. Otherwise the tests would give other results on
    // a desktop than on a build machine.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // Inserted after the removals, so a test can put DISPLAY or WAYLAND_DISPLAY back.
    // "DISPLAY=:64999" gives the name "DISPLAY" and the value ":64999"; the second section runs to
    // the end of the text, so a value with a further '=' stays whole.
    for (const QString &variable : variables)
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    QProcess process;
    process.setProcessEnvironment(env);
    // The arguments go to the program as a list, without a shell, so a space or a special
    // character in one of them needs no quoting.
    process.start(QStringLiteral(KALVOR_PROGRAM), arguments);
    Run run;
    if (!process.waitForStarted(30000))
        return run;
    // False when the thirty seconds run out: a program that opened its windows instead of refusing
    // shows up here as a failed check, not as a test that hangs.
    run.finished = process.waitForFinished(30000);
    if (!run.finished) {
        // The second wait lets the killed process end before the QProcess goes out of scope, which
        // must not happen while it still runs. Its output is left unread, so `out` and `err` stay
        // empty.
        process.kill();
        process.waitForFinished();
        return run;
    }
    // QProcess gives a meaningful exit code only after a normal exit. A program ended by a signal,
    // as by Qt's abort, gets -1, which equals none of the codes 0, 1 and 2 that the tests expect,
    // although `finished` is true.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // The two streams are kept apart, so the tests can require that a refusal leaves standard
    // output empty and that --version leaves standard error empty.
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

// QtTest runs the private slots in the order of their declaration and calls a slot named with
// _data first, to fill the table for the slot of the same name. The cases that use decide() need
// no process; those named program… start the built program and depend on its exit code, its
// streams or its staying alive.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void decides_data();
    void decides();
    void refusalIsOneLine_data();
    void refusalIsOneLine();
    void programPrintsVersionAndHelpWithoutDisplay();
    void programRefusesWithoutDisplay();
    void programRefusesUnknownArgument();
    void programRefusesDisplayThatDoesNotAnswer_data();
    void programRefusesDisplayThatDoesNotAnswer();
    void programOpensOnPlatformGivenByOption();
    void takesADesignFile_data();
    void takesADesignFile();
    void programOpensWithADesignFile();
};

// Each row mixes a file name with Qt's options, or leaves it out; the file is the one word that is
// neither an option nor the value of one.
void TestCommandLine::takesADesignFile_data() {
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("designFile");
    // "Fusion" has no dash but is the value of -style, so it must not be taken for a design file.
    QTest::newRow("none") << "-style Fusion"
                          << "";
    QTest::newRow("alone") << "проект.kalvor"
                           << "проект.kalvor";
    QTest::newRow("among Qt options") << "-style Fusion /tmp/a.kalvor -reverse"
                                      << "/tmp/a.kalvor";
    // -platform takes "offscreen" as its value, which leaves "a" as the file. Were the value not
    // skipped, there would be two file names and a refusal.
    QTest::newRow("not a Qt option's value") << "-platform offscreen a"
                                             << "a";
}

void TestCommandLine::takesADesignFile() {
    QFETCH(QString, arguments);
    QFETCH(QString, designFile);
    // DISPLAY is set so that no row is refused for want of a display; the other two variables are
    // empty.
    const StartDecision decision = decide(arguments, {{}, ":0", {}});
    QCOMPARE(decision.action, StartAction::OpenWindows);
    QCOMPARE(QString::fromStdString(decision.designFile), designFile);
}

// Exit code 2 stands for a fault in the arguments and 1 for a missing display. WAYLAND_DISPLAY is
// empty in every row, so only the platform, DISPLAY and the arguments differ. The last column is
// the start of the text, which leaves the rest of the wording and of the version number free to
// change.
void TestCommandLine::decides_data() {
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM
    QTest::addColumn<QString>("display");  // DISPLAY
    QTest::addColumn<StartAction>("action");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("textStart");

    const StartAction open = StartAction::OpenWindows, print = StartAction::PrintText,
                      refuse = StartAction::Refuse, summary = StartAction::PrintSummary,
                      report = StartAction::WriteReport;
    QTest::newRow("no arguments, a display") << ""
                                             << ""
                                             << ":0" << open << 0 << "";
    QTest::newRow("no arguments, no display")
        << ""
        << ""
        << "" << refuse << 1 << "kalvor: no graphical display";
    QTest::newRow("version without display") << "--version"
                                             << ""
                                             << "" << print << 0 << "kalvor 1.";
    QTest::newRow("help without display") << "--help"
                                          << ""
                                          << "" << print << 0 << "Usage: kalvor";
    // "Fusion" is used up as the value of -style, so --version is still found behind it.
    QTest::newRow("version after a Qt option") << "-style Fusion --version"
                                               << ""
                                               << "" << print << 0 << "kalvor 1.";
    QTest::newRow("unknown option") << "--bogus"
                                    << ""
                                    << ":0" << refuse << 2 << "kalvor: unknown argument '--bogus'";
    QTest::newRow("file name: a design to open") << "plant.kalvor"
                                                 << ""
                                                 << ":0" << open << 0 << "";
    QTest::newRow("two file names") << "a.kalvor b.kalvor"
                                    << ""
                                    << ":0" << refuse << 2 << "kalvor: more than one file given";
    // The arguments are in order here, so the code is 1 and not 2.
    QTest::newRow("a file name needs a display too")
        << "plant.kalvor"
        << ""
        << "" << refuse << 1 << "kalvor: no graphical display";
    QTest::newRow("summary without display") << "--summary plant.kalvor"
                                             << ""
                                             << "" << summary << 0 << "";
    // A display is set, which shows that the refusal comes from the missing file alone.
    QTest::newRow("summary without its file") << "--summary"
                                              << ""
                                              << ":0" << refuse << 2 << "kalvor: --summary takes";
    QTest::newRow("summary of two files") << "--summary a.kalvor b.kalvor"
                                          << ""
                                          << "" << refuse << 2 << "kalvor: --summary takes";
    QTest::newRow("summary of an option") << "--summary -style"
                                          << ""
                                          << "" << refuse << 2 << "kalvor: --summary takes";
    QTest::newRow("report without display") << "--report plant.kalvor -o out.pdf"
                                            << ""
                                            << "" << report << 0 << "";
    QTest::newRow("report without its output") << "--report plant.kalvor"
                                               << ""
                                               << "" << refuse << 2 << "kalvor: --report takes";
    QTest::newRow("report with another option") << "--report plant.kalvor -x out.pdf"
                                                << ""
                                                << "" << refuse << 2 << "kalvor: --report takes";
    QTest::newRow("single-dash version is no option of ours")
        << "-version"
        << ""
        << ":0" << refuse << 2 << "kalvor: unknown argument '-version'";
    // Both grounds for a refusal hold; the argument is judged first, so the code is 2 and the text
    // names '-x', not the display.
    QTest::newRow("unknown argument without display comes first")
        << "-x"
        << ""
        << "" << refuse << 2 << "kalvor: unknown argument '-x'";
    QTest::newRow("Qt option without its value")
        << "-platform"
        << ""
        << ":0" << refuse << 2 << "kalvor: option '-platform' needs a value";
    QTest::newRow("platform offscreen needs no display") << "-platform offscreen"
                                                         << ""
                                                         << "" << open << 0 << "";
    QTest::newRow("two dashes, as Qt reads them") << "--platform offscreen"
                                                  << ""
                                                  << "" << open << 0 << "";
    // The option wins over the environment: "offscreen" alone would open the windows, but
    // -platform xcb asks for a display and none is set.
    QTest::newRow("platform xcb needs a display")
        << "-platform xcb"
        << "offscreen"
        << "" << refuse << 1 << "kalvor: no graphical display";
    QTest::newRow("platform with plugin options") << "-platform xcb:nodpi"
                                                  << ""
                                                  << ":0" << open << 0 << "";
    QTest::newRow("environment's platform offscreen") << ""
                                                      << "offscreen"
                                                      << "" << open << 0 << "";
    // Naming the platform is not enough: WAYLAND_DISPLAY is empty, so there is still nothing to
    // connect to.
    QTest::newRow("environment's platform wayland")
        << ""
        << "wayland"
        << "" << refuse << 1 << "kalvor: no graphical display";
    // The option stands in for the DISPLAY variable, which is empty.
    QTest::newRow("display given as option") << "-display :5"
                                             << ""
                                             << "" << open << 0 << "";
    // A value may follow '=' or come as the next word. -widgetcount stands last on purpose of the
    // check: counted among the options with a value, it would be refused with code 2, like the
    // lone -platform above.
    QTest::newRow("Qt options with and without values")
        << "-reverse -style=Fusion -qwindowtitle T -widgetcount"
        << ""
        << ":0" << open << 0 << "";
}

void TestCommandLine::decides() {
    QFETCH(QString, arguments);
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(StartAction, action);
    QFETCH(int, exitCode);
    QFETCH(QString, textStart);
    // Named strings, so that whatever the environment refers to lives until decide() has returned.
    const std::string platformText = platform.toStdString(), displayText = display.toStdString();
    const StartDecision decision = decide(arguments, {platformText, displayText, {}});
    QCOMPARE(decision.action, action);
    QCOMPARE(decision.exitCode, exitCode);
    // An empty textStart matches any text; on a failure the whole text is printed.
    QVERIFY2(QString::fromStdString(decision.text).startsWith(textStart), decision.text.c_str());
    // The expected names are read from the row itself by position: in "--report plant.kalvor -o
    // out.pdf" word 1 is the design and word 3 the output.
    if (action == StartAction::PrintSummary || action == StartAction::WriteReport)
        QCOMPARE(QString::fromStdString(decision.designFile), arguments.section(' ', 1, 1));
    if (action == StartAction::WriteReport)
        QCOMPARE(QString::fromStdString(decision.outputFile), arguments.section(' ', 3, 3));
}

// Every refusal is exactly one line, whatever the environment says of the display.
void TestCommandLine::refusalIsOneLine_data() {
    // The first row is refused for want of a display; the other two have a Wayland display, so
    // their refusal comes from the argument.
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::newRow("no display") << ""
                                << "";
    QTest::newRow("unknown") << "--verbose"
                             << "wayland-0";
    QTest::newRow("missing value") << "-style"
                                   << "wayland-0";
}

void TestCommandLine::refusalIsOneLine() {
    QFETCH(QString, arguments);
    QFETCH(QString, waylandDisplay);
    const std::string wayland = waylandDisplay.toStdString();
    const StartDecision decision = decide(arguments, {{}, {}, wayland});
    QCOMPARE(decision.action, StartAction::Refuse);
    // main() writes the text with fputs, which adds no line end, so the text has to bring its own.
    // Together with the count of one, this rules out a line break anywhere before the end.
    QVERIFY(decision.text.ends_with('\n'));
    QCOMPARE(std::count(decision.text.begin(), decision.text.end(), '\n'), 1);
}

// Qt's default platform needs a display: had the program created its application object, it
// would have aborted.
void TestCommandLine::programPrintsVersionAndHelpWithoutDisplay() {
    const Run version = runProgram({QStringLiteral("--version")});
    QVERIFY(version.finished);
    QCOMPARE(version.exitCode, 0);
    // The whole output is compared, line end included. KALVOR_VERSION must be a string literal, as
    // it is joined to its neighbours when compiled.
    QCOMPARE(version.out, QStringLiteral("kalvor " KALVOR_VERSION "\n"));
    QCOMPARE(version.err, QString());

    const Run help = runProgram({QStringLiteral("--help")});
    QVERIFY(help.finished);
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.startsWith(QStringLiteral("Usage: kalvor")), qPrintable(help.out));
    QVERIFY(help.out.contains(QStringLiteral("--version")));
    QCOMPARE(help.err, QString());
}

void TestCommandLine::programRefusesWithoutDisplay() {
    const Run run = runProgram({});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(
        run.err,
        QStringLiteral("kalvor: no graphical display (DISPLAY or WAYLAND_DISPLAY is not set)\n"));
}

void TestCommandLine::programRefusesUnknownArgument() {
    // The offscreen platform needs no display, which leaves the argument as the only ground for
    // the refusal.
    const Run run = runProgram({QStringLiteral("--bogus")}, QStringLiteral("offscreen"));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(QStringLiteral("kalvor: unknown argument '--bogus'")),
             qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);

    // An option of Qt's that the platform plugin leaves unused: refused once Qt has run.
    const Run unused = runProgram({QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                   QStringLiteral("-display"), QStringLiteral(":9")});
    QVERIFY(unused.finished);
    QCOMPARE(unused.exitCode, 2);
    // Only the end is compared, as Qt may write lines of its own first. QApplication has taken
    // -platform and its value out of argv; the loop in main() stops at the first word left that is
    // not the design file, '-display', and never gets to ':9'.
    QVERIFY2(unused.err.endsWith(QStringLiteral("kalvor: argument '-display' is not used by the "
                                                "platform plugin\n")),
             qPrintable(unused.err));
}

// A display is named but cannot be used: one line and exit code 1 instead of Qt's abort.
void TestCommandLine::programRefusesDisplayThatDoesNotAnswer_data() {
    // The variables are added to the cleaned environment of runProgram. XDG_SESSION_TYPE is given
    // in both rows so that the session in which the tests run does not choose Qt's platform.
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("cause");
    QTest::newRow("no X server") << QStringList{QStringLiteral("DISPLAY=:64999"),
                                                QStringLiteral("XDG_SESSION_TYPE=x11")}
                                 << "could not connect to display :64999";
    // Qt tries Wayland when the session says so: without its plugin, or without the
    // compositor, the start ends the same way (the cause's wording varies).
    QTest::newRow("Wayland without its plugin")
        << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-64999"),
                       QStringLiteral("XDG_SESSION_TYPE=wayland")}
        << "";
}

void TestCommandLine::programRefusesDisplayThatDoesNotAnswer() {
    QFETCH(QStringList, variables);
    QFETCH(QString, cause);
    // A display is named, so the decision before Qt lets the start go on, and the failure comes
    // while the application object is being made. A plain abort there would give -1 instead of 1.
    const Run run = runProgram({}, QString(), variables);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(QStringLiteral("kalvor: cannot start on the graphical display (")),
             qPrintable(run.err));
    // Holds for any text when the cause is empty, as in the Wayland row.
    QVERIFY2(run.err.contains(cause), qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
}

// "-platform offscreen" reaches Qt: the program opens its windows without a display and
// runs until it is stopped.
void TestCommandLine::programOpensOnPlatformGivenByOption() {
    // Started by hand, not through runProgram, which waits for the end and kills a program that
    // goes on running; here going on is the success.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KALVOR_PROGRAM),
                  {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    QVERIFY(process.waitForStarted(30000));
    // Passes when the wait runs out, so a good run takes the full three seconds. If the program
    // ends early, its standard error becomes the message of the failure.
    QVERIFY2(!process.waitForFinished(3000), process.readAllStandardError().constData());
    process.terminate();
    // Only the end itself is checked, not the exit status: on Unix terminate() sends SIGTERM, and
    // QProcess counts a process ended by a signal as crashed.
    QVERIFY(process.waitForFinished(30000));
}

// The design file stays with the program after Qt has taken its options: the program runs.
void TestCommandLine::programOpensWithADesignFile() {
    // Deletes the folder and the file when it goes out of scope. It is declared before the
    // process, so it is destroyed after it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The Cyrillic name also tests the way of the path through argv: main() compares the bytes of
    // each word left with the decision's file name and exits with 2 where they differ.
    const QString path = dir.filePath(QStringLiteral("проект.kalvor"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"format": "Kalvor design", "version": 1,
 "MainForm": {"kx11Edit": "0", "kx12Edit": "1", "kx21Edit": "-2", "kx22Edit": "-5",
  "ku1Edit": "0", "ku2Edit": "1", "ky1Edit": "1", "ky2Edit": "2", "qEdit": "0,2",
  "a1Edit": "3", "a2Edit": "2,5", "b0Edit": "6", "b1Edit": "0,1", "ComboBox1": ""},
 "CalcOptForm": {"y0Edit": "10", "y1Edit": "3", "t1Edit": "5", "NEdit": "50"},
 "ModelForm": {"y0Edit": "10", "y1Edit": "3", "t1Edit": "5", "NEdit": "50"}}
)");
    // Flushes the text to the disk before the program starts and reads it.
    file.close();
    // QT_QPA_PLATFORM may stay as it is, since the -platform option below wins over it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KALVOR_PROGRAM),
                  {QStringLiteral("-platform"), QStringLiteral("offscreen"), path});
    QVERIFY(process.waitForStarted(30000));
    QVERIFY2(!process.waitForFinished(3000), process.readAllStandardError().constData());
    process.terminate();
    QVERIFY(process.waitForFinished(30000));
}

// The test itself runs with a QCoreApplication, so it needs no display of its own and works where
// the refusals are tested.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
