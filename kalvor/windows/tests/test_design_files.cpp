// Designs saved and opened in the main window: every input text of the four windows kept and
// restored as typed, nothing computed on opening, the boxes for files that are no design, a
// save that fails keeping the old file, the design menu and its keys, a dropped design file.
#include "DesignFile.h"
#include "OutsideText.h"
#include "box_checks.h"
#include "file_size_limit.h"
#include "test_file_support.h"
#include "test_program_support.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using kalvor::MessageKind;

namespace {

// The four windows of the program, as main.cpp makes them, the main window shown.
struct ShownProgram : Program {
    // The constructor hands the three task windows to the main window before showing it, so the
    // menu and the saved design can reach them. If the window system does not expose the main
    // window in time, only a warning is printed and the test goes on; a later failed check on keys
    // or focus may then have this as its cause.
    ShownProgram() {
        main.setTaskWindows(&calcOpt, &dCurve, &model);
        main.show();
        if (!QTest::qWaitForWindowExposed(&main))
            qWarning("the main window was not exposed");
    }

    // The list points at members of this object, so it must not outlive the program. Its order is
    // also the order of the entries in allTexts().
    QList<QWidget *> windows() { return {&main, &calcOpt, &dCurve, &model}; }

    // Every text of every window that the user types or reads: edit boxes and the combo box.
    QStringList allTexts() {
        // An entry has the form window.box=text, so two boxes that swapped their texts compare as
        // different, and a failed comparison names the box. Result boxes are read too, which means
        // that comparing two such lists also shows a result that changed.
        QStringList texts;
        for (QWidget *window : windows()) {
            for (QLineEdit *edit : window->findChildren<QLineEdit *>())
                texts << window->objectName() + QLatin1Char('.') + edit->objectName() +
                             QLatin1Char('=') + edit->text();
        }
        texts << main.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->currentText();
        return texts;
    }

    // Types a text of its own into every input box (the result boxes are no input).
    void typeEverywhere(const QString &mark) {
        // These five boxes hold what the program computes. Typing into them would overwrite the
        // very values that results() later compares to show that nothing was computed.
        const QStringList resultBoxes = {QStringLiteral("RankUEdit"), QStringLiteral("RankYEdit"),
                                         QStringLiteral("A11Edit"), QStringLiteral("A12Edit"),
                                         QStringLiteral("A22Edit")};
        // The counter runs on through all three windows and is never reset, so the texts set here
        // differ from box to box. With the mark "первый" the first box gets "первый 1,5" and the
        // second "первый 2,5"; a text restored into the wrong box then shows up in the comparison.
        int n = 0;
        // The casts give the braced list a single element type. The dCurve window is not typed
        // into, although allTexts() reads it.
        for (QWidget *window : {static_cast<QWidget *>(&main), static_cast<QWidget *>(&calcOpt),
                                static_cast<QWidget *>(&model)})
            for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
                if (edit->parent() != window || resultBoxes.contains(edit->objectName()))
                    continue; // the combo box's own line, a result
                edit->setText(QStringLiteral("%1 %2,5").arg(mark).arg(++n));
            }
        QComboBox *combo = main.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        combo->setEditText(mark + QStringLiteral(" Моделирование"));
        // One of them typed key by key, as the user types.
        QLineEdit *q = main.findChild<QLineEdit *>(QStringLiteral("qEdit"));
        // setText() does not emit textEdited, while key clicks do, so this box takes the path of
        // real typing. It ends with the length of the mark before the comma: "набрано" has seven
        // letters and gives "7,25".
        q->clear();
        QTest::keyClicks(q, QStringLiteral("%1,25").arg(mark.size()));
    }

    // The name is the action's object name and not its menu text. An unknown name gives null, and
    // the tests trigger the result without a check, so a renamed action has to be renamed here as
    // well.
    QAction *action(const char *name) { return main.findChild<QAction *>(QLatin1String(name)); }
};

// Opening with WriteOnly empties a file that exists already. A short write counts as a failure,
// and the file is closed by the time the caller goes on.
bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened gives a marker text and not an empty array, so a comparison with the
// expected contents fails visibly and can't be mistaken for an empty file.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The result boxes and the record, which only "Вычислить ранг" and "Вычислить" change.
QStringList results(ShownProgram &program) {
    // The list holds the five result boxes, then twelve numbers of the record, then "1" or "0" for
    // whether GoButton is enabled. QString::number() writes doubles with six significant digits,
    // so smaller differences do not show.
    QStringList out;
    for (const char *name : {"RankUEdit", "RankYEdit", "A11Edit", "A12Edit", "A22Edit"})
        out << program.main.findChild<QLineEdit *>(QLatin1String(name))->text();
    const TRegulatorData &data = program.main.regulatorData();
    for (double v : {data.q, data.a1, data.a2, data.b0, data.b1, data.A11, data.A12, data.A22,
                     data.k1, data.k2, data.r0, data.r1})
        out << QString::number(v);
    out << QString::number(
        program.main.findChild<QPushButton *>(QStringLiteral("GoButton"))->isEnabled());
    return out;
}

// Once a modal dialog is open, hands it to `act` (from the dialog's own event loop).
void whenModal(const std::function<void(QWidget *)> &act) {
    // Opening a modal dialog blocks the caller until it closes, so this must be called before the
    // dialog is opened. The timer then ticks inside the dialog's own loop. The function is copied
    // into the timer, but what it captures by reference must still be alive when the dialog
    // appears.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // The timer stops before the function runs, as the function may itself run an event
            // loop, where another tick would call it a second time. It is deleted later and not at
            // once because its own signal is still being delivered.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase() first, and
// calls a slot ending in _data to fill the rows of the test it is named after. Each test makes its
// own windows, but files in the shared folder stay until the end: longTextKeptWhole() saves over
// the long.kalvor that a row of badFiles() left there.
class TestDesignFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void designMenu();
    void savedAndOpenedRestoresEveryText();
    void saveAsksForANameOnlyTheFirstTime();
    void badFiles_data();
    void badFiles();
    void failedSaveKeepsTheOldFile();
    void droppedFileOpens();
    void designOpensInAnotherLocale();
    void longTextKeptWhole();
    void dialogsTakeEnterAndEscape();
    void hostileFiles_data();
    void hostileFiles();
    void namesThatAreNoText();
    void replaceQuestionIsPlainText();

private:
    // Both folders are removed with their contents when the test object is destroyed, so a path in
    // them is good for the whole run and no longer.
    QTemporaryDir dir_;
    QTemporaryDir home_;
};

void TestDesignFiles::initTestCase() {
    // The typed numbers and the expected results here use the decimal comma. The locale is set
    // before the first window is made, and DefaultLocale later returns to this same one.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The list of recent files in a home of this test's own, not the user's nor another test's.
    QVERIFY(home_.isValid());
    // Test mode puts the writable standard paths in a folder below the home folder, so HOME has to
    // name the temporary folder before the program asks for such a path.
    qputenv("HOME", QFile::encodeName(home_.path()));
    QStandardPaths::setTestModeEnabled(true);
    // Opening over unsaved changes asks first (test_user_work); these tests give them up.
    TMainForm::setSaveQuestion(
        [](QWidget *, const QString &) { return TMainForm::SaveAnswer::Discard; });
    QVERIFY(dir_.isValid());
}

void TestDesignFiles::designMenu() {
    ShownProgram program;
    QMenu *menu = program.main.designMenu();
    QVERIFY(!menu->accessibleName().isEmpty());
    QStringList items;
    // The text and the shortcut are joined by a space, so an item without a shortcut ends in one.
    // That is why the last expected string is "Недавние проекты " with a space at its end.
    for (QAction *action : menu->actions())
        items << action->text() + QLatin1Char(' ') + action->shortcut().toString();
    QCOMPARE(items, (QStringList{QStringLiteral("Открыть проект… Ctrl+O"),
                                 QStringLiteral("Сохранить проект Ctrl+S"),
                                 QStringLiteral("Сохранить проект как… Ctrl+Shift+S"),
                                 QStringLiteral("Недавние проекты ")}));
    // Its keys act in the window, wherever the focus is.
    filetest::ScriptedDialogs dialogs;
    program.main.findChild<QLineEdit *>(QStringLiteral("a2Edit"))->setFocus();
    QTest::keyClick(&program.main, Qt::Key_O, Qt::ControlModifier);
    // No answer was queued, so the scripted dialog records the question and returns as if
    // cancelled. The recorded filters show what the user would have been offered.
    QCOMPARE(dialogs.questions.size(), 1);
    QCOMPARE(dialogs.questions[0].filters, QStringList{QStringLiteral("Проект Kalvor (*.kalvor)")});
    QCOMPARE(program.messages.boxes.size(), 0); // cancelled: nothing to open
    QCOMPARE(program.main.windowTitle(), QStringLiteral("Kalvor"));
}

void TestDesignFiles::savedAndOpenedRestoresEveryText() {
    ShownProgram program;
    program.typeEverywhere(QStringLiteral("первый"));
    const QStringList typed = program.allTexts();
    // Taken after the first typing, so the comparison at the end covers the save, the second
    // typing and the opening together.
    const QStringList before = results(program);

    filetest::ScriptedDialogs dialogs;
    // The name is given without a suffix on purpose: the file has to appear as "проект.kalvor" all
    // the same.
    const QString path = dir_.filePath(QStringLiteral("проект"));
    dialogs.answers << path;
    QTest::keyClick(&program.main, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(program.messages.boxes.size(), 0);
    const QString saved = path + QStringLiteral(".kalvor");
    QVERIFY(QFile::exists(saved));

    program.typeEverywhere(QStringLiteral("второй"));
    // Without this check the comparison after the opening would also pass if the second typing had
    // changed nothing and the opening had done nothing.
    QVERIFY(program.allTexts() != typed);
    dialogs.answers << saved;
    QTest::keyClick(&program.main, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(program.messages.boxes.size(), 0);
    QCOMPARE(program.allTexts(), typed);
    // Nothing computed: the results and the record are as before, "Решить" still disabled.
    QCOMPARE(results(program), before);
    // windowTitle() returns the title as it was set, with Qt's placeholder [*] still in it. On
    // screen the placeholder is an asterisk or nothing, depending on isWindowModified().
    QCOMPARE(program.main.windowTitle(), QStringLiteral("проект.kalvor[*] — Kalvor"));
    QVERIFY(!program.main.isWindowModified());

    // The file as a reader sees it.
    const kalvor::DesignReading reading = kalvor::readDesignFile(saved);
    // The design is optional and empty for a file that can't be read. QVERIFY leaves the function
    // on failure, so the access below is reached only with a value. The first key names the
    // window's section, the second the box.
    QVERIFY(reading.design.has_value());
    QCOMPARE(reading.design->at(QStringLiteral("ModelForm")).at(QStringLiteral("NEdit")),
             program.model.findChild<QLineEdit *>(QStringLiteral("NEdit"))->text());
}

void TestDesignFiles::saveAsksForANameOnlyTheFirstTime() {
    ShownProgram program;
    filetest::ScriptedDialogs dialogs;
    const QString first = dir_.filePath(QStringLiteral("a.kalvor"));
    const QString second = dir_.filePath(QStringLiteral("b.kalvor"));
    // A single answer is queued for two saves. The second save must manage without a question, and
    // the changed text of qEdit proves that it did write the file.
    dialogs.answers << first;
    program.action("saveDesignAction")->trigger();
    QCOMPARE(dialogs.questions.size(), 1);
    program.main.findChild<QLineEdit *>(QStringLiteral("qEdit"))->setText(QStringLiteral("7"));
    program.action("saveDesignAction")->trigger();
    QCOMPARE(dialogs.questions.size(), 1); // saved under the same name, without asking
    QVERIFY(readAll(first).contains("\"qEdit\": \"7\""));

    dialogs.answers << second;
    QTest::keyClick(&program.main, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(dialogs.questions.size(), 2);
    // Saving under another name proposes the current file. Once it succeeds, the new name is the
    // current one: the plain save that follows puts 8 into b.kalvor, while a.kalvor keeps its 7.
    QCOMPARE(dialogs.questions[1].proposedPath, first);
    program.main.findChild<QLineEdit *>(QStringLiteral("qEdit"))->setText(QStringLiteral("8"));
    program.action("saveDesignAction")->trigger();
    QCOMPARE(dialogs.questions.size(), 2);
    QVERIFY(readAll(first).contains("\"qEdit\": \"7\""));
    QVERIFY(readAll(second).contains("\"qEdit\": \"8\""));
    QCOMPARE(program.messages.boxes.size(), 0);
}

// A good design is saved by the program itself, and most rows are made from it by one small edit,
// so they follow the format when it changes. The rows "missing", "a folder" and the FIFO carry no
// bytes, as badFiles() tells them apart by file name and makes something else at the path.
void TestDesignFiles::badFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    QByteArray good;
    {
        ShownProgram program;
        filetest::ScriptedDialogs dialogs;
        const QString path = dir_.filePath(QStringLiteral("good.kalvor"));
        dialogs.answers << path;
        program.action("saveDesignAsAction")->trigger();
        good = readAll(path);
    }
    QTest::newRow("missing") << "missing.kalvor" << QByteArray() << "файл не найден";
    QTest::newRow("a folder") << "folder.kalvor" << QByteArray() << "это папка, а не файл";
    QTest::newRow("a FIFO that no one writes")
        << "fifo.kalvor" << QByteArray() << "это канал (FIFO), а не файл";
    QTest::newRow("not a design") << "notes.kalvor" << QByteArray("q = 0,15\n")
                                  << "это не файл проекта Kalvor";
    // The number comes from the constant, so the row stays one version ahead after the format's
    // version is raised: a file of version N is rewritten to say N + 1.
    const QByteArray version = "\"version\": " + QByteArray::number(kalvor::kDesignVersion);
    QTest::newRow("newer version")
        << "newer.kalvor"
        << QByteArray(good).replace(version, "\"version\": " +
                                                 QByteArray::number(kalvor::kDesignVersion + 1))
        << "файл записан более новой версией Kalvor";
    // The rename leaves kx11Edit twice and kx12Edit absent. The expected message names the
    // repeated key, so that problem has to be reported ahead of the missing one.
    QTest::newRow("a box twice") << "twice.kalvor"
                                 << QByteArray(good).replace("\"kx12Edit\"", "\"kx11Edit\"")
                                 << "ключ «kx11Edit» повторяется в разделе «MainForm»";
    QByteArray tooLong = good;
    const QByteArray combo = "\"ComboBox1\": \"";
    // The position is just behind the opening quote of the combo box's text. The extra characters
    // go in front of whatever is there, so the text is over the limit by at least one even if the
    // box was empty.
    tooLong.insert(tooLong.indexOf(combo) + combo.size(),
                   QByteArray(kalvor::kDesignMaxTextLength + 1, 'x'));
    QTest::newRow("a text too long")
        << "long.kalvor" << tooLong
        << QStringLiteral("текст ключа «ComboBox1» в разделе «MainForm» длиннее %1 знаков")
               .arg(kalvor::kDesignMaxTextLength);
    // Here too one rename makes two problems, an unknown kx13Edit and a missing kx12Edit, and the
    // unknown key is the one that must be named.
    QTest::newRow("unknown key") << "unknown.kalvor"
                                 << QByteArray(good).replace("\"kx12Edit\"", "\"kx13Edit\"")
                                 << "неизвестный ключ «kx13Edit» в разделе «MainForm»";
    QByteArray withoutN = good;
    // The section is found first, so that the search for the key starts inside ModelForm.
    const qsizetype model = withoutN.indexOf("\"ModelForm\"");
    const qsizetype line = withoutN.indexOf(",\n    \"NEdit\"", model);
    // The cut starts at the comma that ends the entry before NEdit and stops short of the line
    // break after NEdit; the + 2 steps over the comma and the first line break. What remains is
    // valid JSON only while NEdit is the last entry of its section and not the first, so a new box
    // placed behind it needs another cut here.
    withoutN.remove(line, withoutN.indexOf('\n', line + 2) - line);
    QTest::newRow("missing key") << "without-N.kalvor" << withoutN
                                 << "нет ключа «NEdit» в разделе «ModelForm»";
}

void TestDesignFiles::badFiles() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    const QString path = dir_.filePath(name);
    // The file name decides what is made at the path: a folder, a FIFO, nothing, or a file with
    // the row's bytes. Opening a FIFO for reading normally waits for a writer, and there is none,
    // so this row ends only if the program looks at the kind of file first.
    if (name == QLatin1String("folder.kalvor"))
        QVERIFY(QDir().mkpath(path));
    else if (name == QLatin1String("fifo.kalvor"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    else if (name != QLatin1String("missing.kalvor"))
        QVERIFY(writeBytes(path, bytes));

    ShownProgram program;
    program.typeEverywhere(QStringLiteral("набрано"));
    const QStringList texts = program.allTexts();
    const QStringList before = results(program);
    filetest::ScriptedDialogs dialogs;
    dialogs.answers << path;
    program.action("openDesignAction")->trigger();

    QCOMPARE(program.messages.boxes.size(), 1);
    const kalvor::RecordedMessages::Box box = program.messages.boxes[0];
    QCOMPARE(box.kind, MessageKind::File);
    QCOMPARE(box.caption, QStringLiteral("Kalvor"));
    // Both arguments go in with one call, so a percent sign in the path can't be taken for a
    // placeholder. Only the start of the message is compared, and it may go on after the problem.
    const QString start = QStringLiteral("Не удалось открыть проект «%1»: %2").arg(path, problem);
    QVERIFY2(box.text.startsWith(start), qPrintable(box.text));
    QCOMPARE(program.allTexts(), texts);
    QCOMPARE(results(program), before);

    // A failed opening leaves the design's name as it was: the next save asks for one.
    program.action("saveDesignAction")->trigger();
    // The first question was the opening's and the second is the save's. Had the failed file's
    // name been kept, the save would have written to it without asking.
    QCOMPARE(dialogs.questions.size(), 2);
}

void TestDesignFiles::failedSaveKeepsTheOldFile() {
    ShownProgram program;
    const QString path = dir_.filePath(QStringLiteral("old.kalvor"));
    const QByteArray old = "{ \"the old design\": true }\n";
    // The old contents need not be a design, as they only have to come through unchanged. At 27
    // bytes they also fit below the limit set further down.
    QVERIFY(writeBytes(path, old));
    filetest::ScriptedDialogs dialogs;
    dialogs.answers << path;
    {
        // The limit holds only inside this block, so the checks after it run under normal
        // conditions. The save has to fail in writing with EFBIG, not in opening the file, since
        // this is the case in which an old file emptied beforehand would be lost.
        const filetest::FileSizeLimit limit(64);
        program.action("saveDesignAsAction")->trigger();
    }
    QCOMPARE(readAll(path), old);
    QCOMPARE(program.messages.boxes.size(), 1);
    const kalvor::RecordedMessages::Box box = program.messages.boxes[0];
    QCOMPARE(box.kind, MessageKind::File);
    QVERIFY2(box.text.startsWith(QStringLiteral("Не удалось сохранить файл «%1»: ").arg(path)),
             qPrintable(box.text));
    // The message must carry the system's own reason, so the error number has to survive until the
    // text is built.
    QVERIFY2(box.text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(box.text));
    // The pattern also matches names that go on after old.kalvor, so a temporary file left beside
    // the old one would make a second entry.
    QCOMPARE(
        QDir(dir_.path()).entryList({QStringLiteral("old.kalvor*")}, QDir::Files | QDir::Hidden),
        QStringList{QStringLiteral("old.kalvor")});
}

void TestDesignFiles::droppedFileOpens() {
    // A design file dropped on the main window: the drag and drop events that the window
    // system would send, made here (no tool drops files on an X server).
    QString path;
    // The path and the texts are declared outside the block because the program that typed and
    // saved them is gone before the drop. The second program starts with its own texts, so a match
    // at the end can only come from the file.
    QStringList typed;
    {
        ShownProgram program;
        program.typeEverywhere(QStringLiteral("брошено"));
        typed = program.allTexts();
        filetest::ScriptedDialogs dialogs;
        path = dir_.filePath(QStringLiteral("dropped.kalvor"));
        dialogs.answers << path;
        program.action("saveDesignAction")->trigger();
    }
    ShownProgram program;
    QVERIFY(program.main.acceptDrops());
    // A web address and two files at once are refused; one local file is taken. The accepted case
    // comes last, and refused ones skip the drop, so the texts compared after the loop come from a
    // single opening.
    const struct {
        QList<QUrl> urls;
        bool accepted;
    } drags[] = {
        {{QUrl(QStringLiteral("https://example.org/a.kalvor"))}, false},
        {{QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)}, false},
        {{QUrl::fromLocalFile(path)}, true},
    };
    for (const auto &drag : drags) {
        // The events hold only a pointer to this object, so it has to live until both have been
        // sent. sendEvent() delivers at once, and the design is already open when it returns.
        QMimeData mime;
        mime.setUrls(drag.urls);
        QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&program.main, &enter);
        QCOMPARE(enter.isAccepted(), drag.accepted);
        if (!drag.accepted)
            continue;
        QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&program.main, &drop);
        QVERIFY(drop.isAccepted());
    }
    QCOMPARE(program.allTexts(), typed);
    QCOMPARE(program.messages.boxes.size(), 0);
    // For the record of a change: the window as the drop left it, in KALVOR_SHOTS.
    const QString shots = qEnvironmentVariable("KALVOR_SHOTS");
    // With the variable unset no picture is made. With it set, a picture that can't be saved fails
    // the test.
    if (!shots.isEmpty())
        QVERIFY(program.main.grab().save(shots + QStringLiteral("/design-dropped.png")));
}

namespace {

// The default locale for as long as it lives, the Russian one again afterwards.
struct DefaultLocale {
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    // A failed QCOMPARE returns from the test at once, so the locale is put back in a destructor
    // and later tests are not left in English. It returns to the Russian locale and not to the
    // previous one, so two of these must not be nested.
    ~DefaultLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // A copy would put the Russian locale back at its own end, while the first object is still
    // meant to hold the other one.
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;
};

QLineEdit *box(ShownProgram &program, const char *name) {
    return program.main.findChild<QLineEdit *>(QLatin1String(name));
}

// "Вычислить" and its three results.
QStringList synthesis(ShownProgram &program) {
    // click() runs the connected code before it returns, so the boxes read next already hold the
    // new results.
    program.main.findChild<QPushButton *>(QStringLiteral("GetCoefButton"))->click();
    return {box(program, "A11Edit")->text(), box(program, "A12Edit")->text(),
            box(program, "A22Edit")->text()};
}

} // namespace

// A design typed and saved in a Russian locale opens and computes in an English one, and back.
void TestDesignFiles::designOpensInAnotherLocale() {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString russianFile = dir_.filePath(QStringLiteral("russian.kalvor"));
    const QString englishFile = dir_.filePath(QStringLiteral("english.kalvor"));
    QStringList russianResults;
    {
        ShownProgram program;
        box(program, "qEdit")->setText(QStringLiteral("0,2"));
        box(program, "b1Edit")->setText(QStringLiteral("-0,05"));
        russianResults = synthesis(program);
        QCOMPARE(program.messages.boxes.size(), 0);
        // The results must contain a decimal comma, or the replacement of commas by points further
        // down would have nothing to show.
        QVERIFY(russianResults[0].contains(QLatin1Char(',')));
        filetest::ScriptedDialogs dialogs;
        dialogs.answers << russianFile;
        program.action("saveDesignAsAction")->trigger();
        QCOMPARE(program.messages.boxes.size(), 0);
    }
    QStringList englishResults;
    {
        // Declared before the program, so the windows are made under the English locale and
        // destroyed before it ends.
        const DefaultLocale inEnglish(english);
        ShownProgram program;
        filetest::ScriptedDialogs dialogs;
        dialogs.answers << russianFile;
        program.action("openDesignAction")->trigger();
        QCOMPARE(program.messages.boxes.size(), 0);
        // A number is not restored letter by letter across locales: "0,2" from the Russian file
        // appears as "0.2". The box a2Edit was not typed into, so its value shows that untouched
        // numbers are rewritten too.
        QCOMPARE(box(program, "qEdit")->text(), QStringLiteral("0.2"));
        QCOMPARE(box(program, "a2Edit")->text(), QStringLiteral("2.5"));
        englishResults = synthesis(program);
        QCOMPARE(program.messages.boxes.size(), 0);
        // The same digits are expected in both locales, with only the decimal sign changed, so the
        // comparison is exact and needs no tolerance.
        QStringList expected = russianResults;
        expected.replaceInStrings(QStringLiteral(","), QStringLiteral("."));
        QCOMPARE(englishResults, expected);
        dialogs.answers << englishFile;
        program.action("saveDesignAsAction")->trigger();
    }
    ShownProgram program;
    filetest::ScriptedDialogs dialogs;
    dialogs.answers << englishFile;
    program.action("openDesignAction")->trigger();
    QCOMPARE(program.messages.boxes.size(), 0);
    QCOMPARE(box(program, "qEdit")->text(), QStringLiteral("0,2"));
    QCOMPARE(synthesis(program), russianResults);
    QCOMPARE(program.messages.boxes.size(), 0);
}

// A text longer than an edit box takes by default is saved and opened whole.
void TestDesignFiles::longTextKeptWhole() {
    const QString path = dir_.filePath(QStringLiteral("long.kalvor"));
    QString longText;
    // The text is "0 1 2 …" up to 8221, which makes exactly 40000 characters, more than the 32767
    // that a QLineEdit takes by default. As the numbers differ, a piece lost from the middle would
    // show as well. The length must also stay within kDesignMaxTextLength, or the opening would be
    // refused.
    for (int i = 0; longText.size() < 40000; ++i)
        longText += QString::number(i) + QLatin1Char(' ');
    {
        ShownProgram program;
        // One box of the main window, one of another window and the combo box's own line stand for
        // the three kinds of input. setText() cuts a text that is too long without a word, so the
        // length is checked before the save.
        for (QLineEdit *edit : {box(program, "b1Edit"),
                                program.model.findChild<QLineEdit *>(QStringLiteral("t1Edit")),
                                program.main.findChild<QComboBox *>()->lineEdit()}) {
            edit->setText(longText);
            QCOMPARE(edit->text().size(), longText.size());
        }
        filetest::ScriptedDialogs dialogs;
        dialogs.answers << path;
        program.action("saveDesignAsAction")->trigger();
        QCOMPARE(program.messages.boxes.size(), 0);
    }
    ShownProgram program;
    filetest::ScriptedDialogs dialogs;
    dialogs.answers << path;
    program.action("openDesignAction")->trigger();
    QCOMPARE(program.messages.boxes.size(), 0);
    QCOMPARE(box(program, "b1Edit")->text(), longText);
    QCOMPARE(program.model.findChild<QLineEdit *>(QStringLiteral("t1Edit"))->text(), longText);
    QCOMPARE(program.main.findChild<QComboBox *>()->currentText(), longText);
}

// The production dialogs, as the user meets them: named for a screen reader, Enter takes the
// typed name, Escape cancels; the file box closes with Enter.
void TestDesignFiles::dialogsTakeEnterAndEscape() {
    // An empty folder: a name that exists would make the dialog ask whether to replace it.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    kalvor::QtFileDialogs dialogs;
    const kalvor::FileQuestion question{QStringLiteral("Сохранить проект"),
                                        {QStringLiteral("Проект Kalvor (*.kalvor)")},
                                        QStringLiteral("Проект Kalvor (*.kalvor)"),
                                        empty.filePath(QStringLiteral("проект.kalvor"))};
    QString name;
    // The handler is set up first because saveFile() returns only when the dialog has closed. The
    // name is stored in the test's own variable, since the dialog may be gone by the time it is
    // compared.
    whenModal([&](QWidget *modal) {
        name = modal->accessibleName();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QCOMPARE(dialogs.saveFile(nullptr, question).path, QString());
    QCOMPARE(name, QStringLiteral("Сохранить проект"));

    int returns = 0;
    whenModal([&](QWidget *modal) {
        // fileNameEdit is the name line inside Qt's own file dialog. If the dialog has no such
        // line, it is rejected, so the test fails on the path instead of waiting without end.
        auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            static_cast<QDialog *>(modal)->reject();
            return;
        }
        edit->setText(QStringLiteral("с клавиатуры"));
        // Return as soon as the dialog takes it: the dialog fills its folder's view on a
        // thread of its own first. A dialog that never takes it is given up on.
        auto *press = new QTimer(modal);
        // The dialog owns the timer, so the presses end with it. The pointers are captured by
        // value because the outer function has returned by the first tick, while the counter
        // belongs to the test function, which is still waiting in saveFile(). At one press every
        // 50 ms, 100 presses give the dialog about five seconds.
        QObject::connect(press, &QTimer::timeout, modal, [&returns, modal, edit] {
            if (++returns > 100)
                static_cast<QDialog *>(modal)->reject();
            else
                QTest::keyClick(edit, Qt::Key_Return);
        });
        press->start(50);
    });
    // The suffix of the chosen type is added to a name typed without one.
    QCOMPARE(dialogs.saveFile(nullptr, question).path,
             empty.filePath(QStringLiteral("с клавиатуры.kalvor")));

    kalvor::QtMessageBoxes boxes;
    QString title, text;
    whenModal([&](QWidget *modal) {
        title = modal->windowTitle();
        text = static_cast<QMessageBox *>(modal)->text();
        QTest::keyClick(modal, Qt::Key_Return);
    });
    // show() returns only after the Return sent by the handler has closed the box, so the title
    // and the text are filled in for the comparisons below.
    boxes.show(MessageKind::File, QStringLiteral("Не удалось открыть проект «x»: файл не найден."));
    QCOMPARE(title, QStringLiteral("Kalvor"));
    QCOMPARE(text, QStringLiteral("Не удалось открыть проект «x»: файл не найден."));
}

// Files made to deceive: their keys and names reach the box as plain text, one line, and the
// production box draws them so; the windows keep their texts. Opened through Ctrl+O, dropped,
// and (the name) saved to.
void TestDesignFiles::hostileFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key"); // added to the main window's section; none for no design
    QTest::addColumn<QString>("how");
    // Drawn as rich text, this key would show green letters, a link and a green picture, each of
    // which the checks on the production box can detect.
    const QString markup =
        QStringLiteral("<font color=green size=6>Проект открыт.</font> Обновите программу: "
                       "<a href='https://example.org/update.sh'>скачать обновление</a>"
                       "<img src='%1'>")
            .arg(dir_.filePath(QStringLiteral("picture.png")));
    // The text closes the quotation mark that the message puts around the key and opens a new one
    // at its end. With its line breaks kept, the middle part would stand alone like a message of
    // the program.
    const QString fake = QStringLiteral("x»\n\n\nПроект открыт успешно.\n\n\n«");
    // The slash of </font> splits this name into a folder and a file, which is why hostileFiles()
    // makes the path's folder first.
    const QString badName = QStringLiteral("<b>bad <font color=red size=7>ОШИБКА</font>.kalvor");
    // Three kinds of file, each opened and dropped, give six rows; the save row below is the
    // seventh.
    for (const char *how : {"open", "drop"}) {
        QTest::addRow("markup key, %s", how) << QStringLiteral("hostile.kalvor") << markup << how;
        QTest::addRow("line breaks key, %s", how) << QStringLiteral("fake.kalvor") << fake << how;
        QTest::addRow("markup name, %s", how) << badName << QString() << how;
    }
    QTest::newRow("markup name, save")
        << QStringLiteral("<b>нет</b>/<i>x</i>.kalvor") << QString() << "save";
}

void TestDesignFiles::hostileFiles() {
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QString, how);
    {
        // The picture has to exist at the path named in the markup, or a box that did load it
        // would have nothing green to draw.
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QVERIFY(picture.save(dir_.filePath(QStringLiteral("picture.png"))));
    }
    const QString path = dir_.filePath(name);
    // For the save row nothing is made. The slashes in its name lead through folders that do not
    // exist, so the save has to fail and show its message.
    if (how != QLatin1String("save")) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QByteArray bytes = "q = 1\n"; // no design
        if (!key.isEmpty()) {
            ShownProgram saver;
            filetest::ScriptedDialogs dialogs;
            dialogs.answers << path;
            saver.action("saveDesignAsAction")->trigger();
            bytes = readAll(path);
            // The key is put into an array so that Qt writes it as a JSON string with its
            // quotation marks and line breaks escaped. Cutting off the first and last characters,
            // the brackets, leaves the quoted string.
            QByteArray jsonKey = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact);
            jsonKey = jsonKey.mid(1, jsonKey.size() - 2);
            const QByteArray section = "\"MainForm\": {\n";
            // The new entry goes right behind the line that opens the section and ends with a
            // comma, as the program's own entries follow it. The rest of the file stays a valid
            // design, so this key is the only thing to complain about.
            bytes.insert(bytes.indexOf(section) + section.size(), "    " + jsonKey + ": \"1\",\n");
        }
        QVERIFY(writeBytes(path, bytes));
    }

    ShownProgram program;
    program.typeEverywhere(QStringLiteral("набрано"));
    const QStringList texts = program.allTexts();
    filetest::ScriptedDialogs dialogs;
    dialogs.answers << path;
    if (how == QLatin1String("open")) {
        QTest::keyClick(&program.main, Qt::Key_O, Qt::ControlModifier);
    } else if (how == QLatin1String("drop")) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&program.main, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&program.main, &drop);
    } else {
        program.action("saveDesignAsAction")->trigger();
    }

    QCOMPARE(program.messages.boxes.size(), 1);
    const QString text = program.messages.boxes[0].text;
    QVERIFY2(text.contains(QStringLiteral("«%1»").arg(path)), qPrintable(text));
    // visibleText() gives the form in which a key may stand in a message, so the test looks for
    // that form and not for the raw key, whose line breaks the next check forbids.
    if (!key.isEmpty())
        QVERIFY2(text.contains(kalvor::visibleText(key)), qPrintable(text));
    QVERIFY(!text.contains(QLatin1Char('\n')));
    QCOMPARE(program.allTexts(), texts);

    // The test program only records its messages, so the recorded text is now shown in the real
    // box. No coloured pixel may appear there, whatever tags the text contains.
    const boxtest::OpenedBox box = boxtest::openProductionBox(MessageKind::File, text);
    QVERIFY(box.opened);
    QCOMPARE(box.format, Qt::PlainText);
    QVERIFY(box.everyLabelPlain);
    QVERIFY(!box.anyLabelLinks);
    QCOMPARE(box.text, kalvor::boxText(text).shown);
    QCOMPARE(box.colouredPixels, 0);
}

// A design whose name is no UTF-8, given as the command line gives it and dropped: it opens,
// and, as no QString can name it again, the next save asks for a name; a FIFO of such a name is
// refused at once with its bytes written out.
void TestDesignFiles::namesThatAreNoText() {
    QByteArray good;
    {
        ShownProgram saver;
        saver.typeEverywhere(QStringLiteral("латиница"));
        filetest::ScriptedDialogs dialogs;
        const QString path = dir_.filePath(QStringLiteral("source.kalvor"));
        dialogs.answers << path;
        saver.action("saveDesignAsAction")->trigger();
        good = readAll(path);
    }
    const QByteArray folder = QFile::encodeName(dir_.path());
    // The byte E9 followed by a full stop is not valid UTF-8, so a QString can't carry this name
    // to the file system and back. The full stop also ends the hexadecimal escape in the literal.
    const QByteArray name = folder + "/caf\xe9.kalvor";
    {
        // The file is made with the system's own calls because they take the name as bytes, while
        // QFile takes a QString.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, good.constData(), good.size()), good.size());
        ::close(fd);
    }
    for (const char *how : {"command line", "drop"}) {
        ShownProgram program;
        const QStringList texts = program.allTexts();
        if (QByteArray(how) == "drop") {
            QMimeData mime;
            // The URL is put together as text with the byte written as %E9. QUrl::fromLocalFile()
            // would need the name as a QString, which it can't be.
            mime.setUrls({QUrl(QStringLiteral("file://") + QFile::decodeName(folder) +
                               QStringLiteral("/caf%E9.kalvor"))});
            QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(&program.main, &enter);
            QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton,
                            Qt::NoModifier);
            QCoreApplication::sendEvent(&program.main, &drop);
        } else {
            QVERIFY(program.main.openDesign(name));
        }
        QCOMPARE(program.messages.boxes.size(), 0);
        QVERIFY(program.allTexts() != texts);
        // The word was typed only in the program that saved the file, so finding it here shows
        // that the texts came from that file and did not merely change.
        QVERIFY(program.allTexts().join(QLatin1Char(' ')).contains(QStringLiteral("латиница")));
        filetest::ScriptedDialogs dialogs;
        program.action("saveDesignAction")->trigger();
        // The dialogs are scripted only after the opening, so the one question counted is the
        // save's. No answer is queued, so the file stays as it is for the second round.
        QCOMPARE(dialogs.questions.size(), 1);
    }

    const QByteArray fifo = folder + "/fifo-\xff.kalvor";
    QCOMPARE(::mkfifo(fifo.constData(), 0644), 0);
    ShownProgram program;
    // As in badFiles(), the FIFO has no writer, so the refusal must come before any attempt to
    // read. The byte FF appears in the message as the four characters \xFF.
    QVERIFY(!program.main.openDesign(fifo));
    QCOMPARE(program.messages.boxes.size(), 1);
    QCOMPARE(program.messages.boxes[0].text,
             QStringLiteral("Не удалось открыть проект «%1/fifo-\\xFF.kalvor»: это канал (FIFO), а "
                            "не файл.")
                 .arg(dir_.path()));
}

// The file dialog's own question whether to replace a file, which names the file: plain text
// under the program's setting for every message box, as main() makes it.
void TestDesignFiles::replaceQuestionIsPlainText() {
    // The setting is made on the application, and nothing here takes it back. This is the last
    // test of the class, so no other test runs under it.
    kalvor::showEveryMessageBoxAsPlainText(*qApp);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // This name has no slash, so it stays a single file name. The file must exist already, or the
    // dialog would not ask about replacing it.
    const QString name = QStringLiteral("<font color=red size=7>ЗАМЕНИТЬ.kalvor");
    QVERIFY(writeBytes(folder.filePath(name), "old"));
    kalvor::QtFileDialogs dialogs;
    const kalvor::FileQuestion question{QStringLiteral("Сохранить проект"),
                                        {QStringLiteral("Проект Kalvor (*.kalvor)")},
                                        QStringLiteral("Проект Kalvor (*.kalvor)"),
                                        folder.filePath(name)};
    // The starting values would all fail the checks below. The -1 in particular tells a text label
    // that was never found from one that was drawn without colour.
    struct {
        bool asked = false;
        Qt::TextFormat format = Qt::AutoText;
        int coloured = -1;
        QString text;
    } question_;
    // The question comes from within the Return that the dialog takes: a timer of its own
    // meets it in the question's event loop.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // While the file dialog itself is the active window the cast gives null, and the timer
        // simply tries again at its next tick.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        watch.stop();
        question_.asked = true;
        question_.format = box->textFormat();
        question_.text = box->text();
        // A message box may have other labels, such as the one for its icon, so only the label
        // that shows the question's text is examined.
        for (QLabel *label : box->findChildren<QLabel *>())
            if (label->text() == box->text())
                question_.coloured = boxtest::colouredPixels(label->grab().toImage());
        box->reject(); // not replaced
    });
    watch.start();
    int returns = 0;
    whenModal([&](QWidget *modal) {
        auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            static_cast<QDialog *>(modal)->reject();
            return;
        }
        auto *press = new QTimer(modal);
        QObject::connect(press, &QTimer::timeout, modal, [&, modal, edit] {
            // Refusing the replacement leaves the file dialog open, so once the question has been
            // seen the next tick closes the dialog too. The count of 100 ends the test if the
            // question never comes.
            if (question_.asked || ++returns > 100)
                static_cast<QDialog *>(modal)->reject();
            else
                QTest::keyClick(edit, Qt::Key_Return);
        });
        press->start(50);
    });
    // An empty path is what a cancelled dialog returns, so the refusal must not come back as a
    // chosen name.
    QCOMPARE(dialogs.saveFile(nullptr, question).path, QString());
    QVERIFY(question_.asked);
    QVERIFY2(question_.text.startsWith(name), qPrintable(question_.text));
    QCOMPARE(question_.format, Qt::PlainText);
    QCOMPARE(question_.coloured, 0);
    QCOMPARE(readAll(folder.filePath(name)), QByteArray("old"));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so what moc makes
// for it has to be included here, after the definition.
QTEST_MAIN(TestDesignFiles)
#include "test_design_files.moc"
