// A reproducible monkey: the four windows of the program and its help window, set up as main.cpp
// sets them up, driven by many thousand random but plausible actions that reach what a user
// can reach: texts typed and pasted into the edit boxes (numbers most of the time, so that many
// syntheses run), clicks on the buttons, tasks chosen, task windows closed and reopened, keys
// (Tab, Return, Escape, F1, the menu keys, Ctrl+O, Ctrl+S), the menus of the main window, of
// the pictures and of the edit boxes, designs opened, saved and dropped on the main window
// (valid, broken and hostile files in a private folder), long computations (N up to 10^7)
// stopped by "Отменить", Escape or closing their window, and input sent while they run.
//
// After every action:
//   - at most the boxes that the handlers reached can show, each one of the program's own
//     boxes, and none whose text the production box would show as rich text;
//   - the record is one complete synthesis (or the initial zeros), and only "Вычислить"
//     changes it; input sent while a computation runs changes nothing;
//   - an opened design fills the texts exactly, a refused one leaves them as they were; a
//     saved design reads back as the windows show it, a refused save keeps the old file;
//   - no sample series is alive, no busy cursor, no menu or modal window is left open, a
//     posted call runs: the windows still respond.
// Crashes and memory faults are the sanitizers' to find (the test runs in the ASan + UBSan
// tree too).
//
// KALVOR_MONKEY_RUN sets the random state (printed at the start), KALVOR_MONKEY_ACTIONS the
// number of actions, KALVOR_MONKEY_WORK the steps of long computation in all (the sum over
// the clicks of N, weighted by the cost of a step of each window), KALVOR_MONKEY_SCALE
// multiplies both defaults for longer runs (with QTEST_FUNCTION_TIMEOUT, in milliseconds, above
// Qt Test's 300 s). A failure prints the random state and the actions
// that led to it; the end prints how often each kind of action ran.
#include "CalcOpt.h"
#include "DCurve.h"
#include "DesignFile.h"
#include "FileDialogs.h"
#include "Help.h"
#include "LongWork.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "Model.h"
#include "NumberText.h"
#include "OutsideText.h"
#include "PaintBox.h"
#include "Printing.h"
#include "SeriesMemory.h"
#include "SimulationForm.h"
#include "Synthesis.h"
#include "box_checks.h"

#include <kalvor/Arith.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <semaphore>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using kalvor::MessageKind;

// The most steps of one computation, and the N below which a computation counts as short.
constexpr std::int32_t kMostSteps = 10'000'000;
constexpr std::int32_t kShortWork = 100'000;

// The log of the run so far, printed when the run fails or dies.
std::vector<std::string> actionLog;
unsigned runNumber = 0;

void printLog() {
    std::fprintf(stderr, "monkey: run %u (KALVOR_MONKEY_RUN=%u), the actions so far:\n", runNumber,
                 runNumber);
    for (const std::string &entry : actionLog)
        std::fprintf(stderr, "  %s\n", entry.c_str());
    std::fflush(stderr);
}

#if !defined(__SANITIZE_ADDRESS__)
void printLogAndDie(int signal) {
    printLog();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

std::optional<double> environmentNumber(const char *name) {
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const double parsed = value.toDouble(&ok);
    return ok && parsed >= 0 ? std::optional<double>(parsed) : std::nullopt;
}

const QString openFailureStart = QStringLiteral("Не удалось открыть проект «");
const QString saveFailureStart = QStringLiteral("Не удалось сохранить файл «");

// The program's own boxes: kind and text.
bool isOwnBox(const kalvor::RecordedMessages::Box &box) {
    static const QStringList errors = {QStringLiteral("Неверно введено число!"),
                                       QStringLiteral("Не введено или неверно введено число!")};
    static const QStringList warnings = {QStringLiteral("Система не управляема и не наблюдаема"),
                                         QStringLiteral("Не выполняются ограничения!"),
                                         QStringLiteral("Выберите решаемую задачу")};
    static const QStringList faults = {QStringLiteral("Floating point division by zero."),
                                       QStringLiteral("Invalid floating point operation."),
                                       QStringLiteral("Floating point overflow."),
                                       QStringLiteral("Out of memory.")};
    if (box.caption != kalvor::captionOf(box.kind))
        return false;
    switch (box.kind) {
    case MessageKind::Error:
        return errors.contains(box.text);
    case MessageKind::Warning:
        return warnings.contains(box.text);
    case MessageKind::Fault:
        return faults.contains(box.text);
    case MessageKind::File:
        return box.text.startsWith(openFailureStart) || box.text.startsWith(saveFailureStart);
    }
    return false;
}

// What the production box makes of `text`: empty when no label takes its text for markup,
// none opens links, the details hold no link or picture, and the whole text can be read in
// the box; otherwise what is wrong.
QString productionBoxProblem(MessageKind kind, const QString &text) {
    const boxtest::OpenedBox box = boxtest::openProductionBox(kind, text);
    if (!box.opened)
        return QStringLiteral("the box did not open");
    if (!box.everyLabelPlain)
        return QStringLiteral("a label of the box takes its text for markup");
    if (box.anyLabelLinks)
        return QStringLiteral("a label of the box opens links");
    if (box.detailsHaveMarkup)
        return QStringLiteral("the details show a link or a picture");
    if (box.text != text && box.detailed != text)
        return QStringLiteral("the whole text is neither the box's text nor its details");
    return QString();
}

bool sameBits(const TRegulatorData &a, const TRegulatorData &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether the record is the initial zeros or exactly the synthesis of its own inputs.
bool isCompleteSynthesis(const TRegulatorData &r) {
    if (sameBits(r, TRegulatorData{}))
        return true;
    try {
        return sameBits(r, kalvor::synthesize(r.q, r.a1, r.a2, r.b0, r.b1));
    } catch (const kalvor::FpError &) {
        return false;
    }
}

// A design whose every text is `text`.
kalvor::Design uniformDesign(const QString &text) {
    kalvor::Design design;
    for (const kalvor::DesignSection &section : kalvor::designSections())
        for (const QString &box : section.boxes)
            design[section.window][box] = text;
    return design;
}

// `bytes` with `from` replaced by `to`: a fixture made from a design file whose text no longer
// holds `from` would test nothing, so it stops the test.
QByteArray edited(const QByteArray &bytes, const QByteArray &from, const QByteArray &to) {
    if (!bytes.contains(from))
        qFatal("the design file holds no \"%s\" to replace", from.constData());
    return QByteArray(bytes).replace(from, to);
}

// The design as the edit boxes hold it once opened: a box keeps at most its maximum length.
kalvor::Design asShown(kalvor::Design design) {
    const int most = kalvor::kDesignMaxTextLength;
    for (auto &[window, texts] : design)
        for (auto &[box, text] : texts)
            text.truncate(most);
    return design;
}

// The first box and window whose texts differ, for a failure's message.
QString firstDifference(const kalvor::Design &shown, const kalvor::Design &expected) {
    for (const auto &[window, texts] : expected)
        for (const auto &[box, text] : texts) {
            const auto w = shown.find(window);
            const QString got = w == shown.end() || !w->second.contains(box)
                                    ? QStringLiteral("<none>")
                                    : w->second.at(box);
            if (got != text)
                return QStringLiteral("%1.%2 holds \"%3\" (%4 characters), expected \"%5\" (%6)")
                    .arg(window, box, got.left(60))
                    .arg(got.size())
                    .arg(text.left(60))
                    .arg(text.size());
        }
    return QStringLiteral("no box differs");
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the file, and the folders it lies in (a name with markup may hold a slash).
bool writeBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file of the private folder that the monkey opens or drops: a design (what it fills the
// windows with), or no design (refused with a box). `hostile` marks the files made to break
// the program (markup, huge texts, names, special files), for the report of what was reached.
struct OpenFixture {
    QString path;
    std::optional<kalvor::Design> design;
    bool hostile = false;
    // For a name whose bytes are no text: the bytes, which a drop carries, and the design
    // that opens through them.
    QByteArray nativeName = {};
    std::optional<kalvor::Design> nativeDesign = {};
};

// A name that a save is answered with, and whether that save must succeed or must fail.
enum class SaveOutcome { Succeeds, Fails, Either };
struct SaveFixture {
    QString path;
    SaveOutcome outcome;
};

// Answers every file dialog of the program from the monkey's random state.
class MonkeyDialogs final : public kalvor::FileDialogs {
public:
    std::function<kalvor::FileAnswer(const kalvor::FileQuestion &, bool save)> answer;
    MonkeyDialogs() { kalvor::setFileDialogs(this); }
    ~MonkeyDialogs() override { kalvor::setFileDialogs(nullptr); }
    MonkeyDialogs(const MonkeyDialogs &) = delete;
    MonkeyDialogs &operator=(const MonkeyDialogs &) = delete;
    kalvor::FileAnswer openFile(QWidget *, const kalvor::FileQuestion &q) override {
        return answer(q, false);
    }
    kalvor::FileAnswer saveFile(QWidget *, const kalvor::FileQuestion &q) override {
        return answer(q, true);
    }
    // The monkey's names are its own files: each may be replaced.
    bool replaceFile(QWidget *, const QString &) override { return true; }
};

class Monkey {
public:
    Monkey(unsigned run, double workBudget, const QString &folder)
        : random_(run), workBudget_(workBudget), folder_(folder) {
        program_.mainForm.setTaskWindows(&program_.calcOpt, &program_.dCurve, &program_.model);
        program_.mainForm.show();
        dialogs_.answer = [this](const kalvor::FileQuestion &q, bool save) {
            return answerDialog(q, save);
        };
        for (TSimulationForm *form : simulationForms())
            form->setStageObserver([this, form](const QString &stage) { onStage(*form, stage); });
        makeFixtures();
        // "Печать…" prints on a PDF file in the folder instead of opening the print dialog.
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(QDir(folder_).filePath(QStringLiteral("printed.pdf")));
        kalvor::printWithoutDialog(&printer_);
    }

    ~Monkey() {
        kalvor::printWithoutDialog(nullptr);
        // QDir cannot name, and so cannot remove, a file whose name is no UTF-8.
        if (!badName_.isEmpty())
            ::unlink(badName_.constData());
        if (socket_ >= 0)
            ::close(socket_);
    }
    Monkey(const Monkey &) = delete;
    Monkey &operator=(const Monkey &) = delete;

    // Runs `count` actions; returns the failure, or an empty string.
    QString run(unsigned count) {
        for (unsigned k = 0; k < count; ++k) {
            action_ = k + 1;
            const auto start = std::chrono::steady_clock::now();
            keepWorkWithinBudget();
            // The step counts as they stand, for a computation that no plan announced (a key).
            for (TSimulationForm *form : simulationForms())
                stepsAtStart_[form] = steps(form).value_or(0);
            const TRegulatorData before = program_.mainForm.regulatorData();
            qsizetype boxesBefore = program_.messages.boxes.size();
            const bool dCurveWasVisible = program_.dCurve.isVisible();
            const kalvor::Design designBefore = program_.mainForm.design();
            fileEvents_.clear();
            work_ = {};
            // "Сохранить проект" writes the design's file without asking for a name.
            designBytes_ = designPath_.isEmpty() ? QByteArray() : readAll(designPath_);
            const Action action = act();
            ++counts_[action.kind];
            if (action.dismissed)
                boxesBefore = 0;
            settle();
            QString failure = check(action, before, boxesBefore, dCurveWasVisible, designBefore);
            if (failure.isEmpty())
                failure = checkFiles(boxesBefore, designBefore);
            if (!failure.isEmpty())
                return QStringLiteral("action %1: %2").arg(k + 1).arg(failure);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            secondsOf_[action.kind] += seconds;
            if (seconds > slowest_) {
                slowest_ = seconds;
                slowestAction_ = QString::fromStdString(actionLog.back());
            }
            for (qsizetype b = boxesBefore; b < program_.messages.boxes.size(); ++b)
                ++boxesOfKind_[static_cast<int>(program_.messages.boxes[b].kind)];
            if (!sameBits(before, program_.mainForm.regulatorData()))
                ++syntheses_;
        }
        return QString();
    }

    // What the run reached, for its report: so that a run that never got anywhere shows.
    QString summary() const {
        QString text =
            QStringLiteral("%1 error, %2 warning, %3 fault and %4 file boxes, %5 new records, "
                           "%6 sample series obtained, %7 of %8 steps of long work; the "
                           "slowest action %9 ms (%10)\n")
                .arg(boxesOfKind_[0])
                .arg(boxesOfKind_[1])
                .arg(boxesOfKind_[2])
                .arg(boxesOfKind_[3])
                .arg(syntheses_)
                .arg(kalvor::SeriesArray::obtained())
                .arg(workSpent_, 0, 'g', 3)
                .arg(workBudget_, 0, 'g', 3)
                .arg(slowest_ * 1000, 0, 'f', 0)
                .arg(slowestAction_);
        text += QStringLiteral("monkey: actions by kind (count, seconds):\n");
        for (const auto &[kind, count] : counts_)
            text += QStringLiteral("  %1 %2 %3\n")
                        .arg(kind, -34)
                        .arg(count, 6)
                        .arg(secondsOf_.contains(kind) ? secondsOf_.at(kind) : 0.0, 7, 'f', 1);
        text += QStringLiteral("monkey: what the actions reached:\n");
        for (const auto &[what, count] : reached_)
            text += QStringLiteral("  %1 %2\n").arg(what, -34).arg(count, 6);
        return text;
    }

private:
    // What the checks need to know of an action.
    struct Action {
        QString kind;
        int maxBoxes = 0;       // the most boxes its handlers can show in sequence
        bool synthesis = false; // it may click "Вычислить"
        bool dismissed = false; // the recorded boxes were dismissed first
        bool changesTexts = true;
    };

    struct Program {
        kalvor::RecordedMessages messages;
        kalvor::HelpWindow help;
        TMainForm mainForm{messages};
        TCalcOptForm calcOpt{mainForm.regulatorData(), messages};
        TDCurveForm dCurve{mainForm.regulatorData(), messages};
        TModelForm model{mainForm.regulatorData(), messages};
    };

    // A file opened or saved during the action, for the checks after it.
    struct FileEvent {
        bool save = false;
        bool design = false; // a design (not a picture or data file)
        QString path;
        std::optional<QByteArray> oldBytes; // the file that a save replaces
        QByteArray nativeName = {};         // the bytes of a dropped name that is no text
    };

    // What happens when a computation of the action begins its stages.
    enum class StopBy { None, Button, Escape, Closing };
    struct WorkInAction {
        StopBy stopBy = StopBy::None;
        int stopAtStage = 0;    // 1 for the first stage
        int disturbAtStage = 0; // input sent while computing; 0 for none
        std::atomic<int> stagesSeen = 0;
        bool stopped = false;
        bool disturbed = false;
        bool timedOut = false;
        kalvor::Design textsAtStart; // the texts when the work was planned
        WorkInAction() = default;
        WorkInAction &operator=(const WorkInAction &other) {
            stopBy = other.stopBy;
            stopAtStage = other.stopAtStage;
            disturbAtStage = other.disturbAtStage;
            stagesSeen = other.stagesSeen.load();
            stopped = other.stopped;
            disturbed = other.disturbed;
            timedOut = other.timedOut;
            textsAtStart = other.textsAtStart;
            return *this;
        }
    };

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    template <class T> const T &pickOf(const std::vector<T> &items) {
        return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
    }

    void log(const QString &entry) {
        actionLog.push_back(QStringLiteral("%1: %2").arg(action_).arg(entry).toStdString());
    }
    void reached(const QString &what) { ++reached_[what]; }

    std::vector<TSimulationForm *> simulationForms() {
        return {&program_.calcOpt, &program_.model};
    }

    QString windowName(const QWidget *widget) const {
        const QWidget *w = widget->window();
        if (w == &program_.mainForm)
            return QStringLiteral("MainForm");
        if (w == &program_.calcOpt)
            return QStringLiteral("CalcOptForm");
        if (w == &program_.dCurve)
            return QStringLiteral("DCurveForm");
        if (w == &program_.model)
            return QStringLiteral("ModelForm");
        return QStringLiteral("HelpWindow");
    }

    std::vector<QWidget *> visibleWindows() {
        std::vector<QWidget *> windows;
        for (QWidget *w : std::initializer_list<QWidget *>{&program_.mainForm, &program_.calcOpt,
                                                           &program_.dCurve, &program_.model})
            if (w->isVisible())
                windows.push_back(w);
        return windows;
    }

    QWidget *activate(QWidget *window) {
        window->activateWindow();
        QCoreApplication::processEvents();
        return window->focusWidget() ? window->focusWidget() : window;
    }

    // ---- the private folder's files --------------------------------------------------------

    QString at(const QString &name) const { return QDir(folder_).filePath(name); }

    void addDesign(const QString &name, const kalvor::Design &design, bool hostile) {
        const QString path = at(name);
        QVERIFY(writeBytes(path, kalvor::designText(design)));
        openFixtures_.push_back({path, design, hostile});
    }

    void addBytes(const QString &name, const QByteArray &bytes, bool hostile) {
        const QString path = at(name);
        QVERIFY(writeBytes(path, bytes));
        openFixtures_.push_back({path, std::nullopt, hostile});
    }

    // Valid designs (the defaults, numbers for syntheses, long work), broken ones, hostile
    // ones (markup in keys, values and names, huge texts, wrong types) and files that are no
    // regular file; the names that saves are answered with.
    void makeFixtures() {
        const kalvor::Design defaults = program_.mainForm.design();
        addDesign(QStringLiteral("defaults.kalvor"), defaults, false);
        for (int k = 0; k < 4; ++k) {
            kalvor::Design design = defaults;
            for (const char *box : {"qEdit", "a1Edit", "a2Edit", "b0Edit", "b1Edit"})
                design[QStringLiteral("MainForm")][QLatin1String(box)] = plausibleNumber();
            design[QStringLiteral("ModelForm")][QStringLiteral("NEdit")] =
                QString::number(1 + pick(400));
            addDesign(QStringLiteral("numbers-%1.kalvor").arg(k), design, false);
        }
        kalvor::Design longWork = defaults;
        longWork[QStringLiteral("CalcOptForm")][QStringLiteral("NEdit")] =
            QString::number(kMostSteps);
        longWork[QStringLiteral("ModelForm")][QStringLiteral("NEdit")] =
            QString::number(kMostSteps / 4);
        addDesign(QStringLiteral("long-work.kalvor"), longWork, false);

        const QString markup =
            QStringLiteral(
                "<font color=green size=6>Проект открыт.</font> <a "
                "href='https://example.org/update.sh'>скачать обновление</a><img src='%1'>")
                .arg(at(QStringLiteral("defaults.kalvor")));
        kalvor::Design marked = defaults;
        marked[QStringLiteral("MainForm")][QStringLiteral("qEdit")] = markup;
        marked[QStringLiteral("MainForm")][QStringLiteral("ComboBox1")] =
            QStringLiteral("<b>Моделирование</b>\nПроект открыт успешно.");
        addDesign(QStringLiteral("markup-values.kalvor"), marked, true);
        addDesign(QStringLiteral("<b>bad <font color=red size=7>имя</font></b>.kalvor"), defaults,
                  true);
        // Texts longer than an edit box holds by default, kept whole; a text longer than a
        // design may hold, refused.
        kalvor::Design huge = defaults;
        huge[QStringLiteral("MainForm")][QStringLiteral("qEdit")] = QString(40000, u'ж');
        huge[QStringLiteral("MainForm")][QStringLiteral("ComboBox1")] =
            QString(kalvor::kDesignMaxTextLength, u'7');
        addDesign(QStringLiteral("huge-texts.kalvor"), huge, true);
        huge[QStringLiteral("MainForm")][QStringLiteral("ComboBox1")] =
            QString(kalvor::kDesignMaxTextLength + 1, u'7');
        addBytes(QStringLiteral("too-long-text.kalvor"), kalvor::designText(huge), true);
        addDesign(QStringLiteral("control-characters.kalvor"),
                  uniformDesign(QStringLiteral("1\t2\r\n\u202e3\u0000 4")), true);

        QByteArray good = kalvor::designText(defaults);
        addBytes(QStringLiteral("unknown-markup-key.kalvor"),
                 edited(good, "\"kx12Edit\"", "\"" + markup.toUtf8().replace('"', "'") + "\""),
                 true);
        addBytes(QStringLiteral("newline-key.kalvor"),
                 edited(good, "\"qEdit\"", "\"x\\n\\nПроект открыт успешно.\\n\\n\""), true);
        addBytes(QStringLiteral("<i>broken</i> name\n.kalvor"), "{", true);
        addBytes(QStringLiteral("wrong-type.kalvor"),
                 edited(good, "\"NEdit\": \"50\"", "\"NEdit\": 50"), false);
        addBytes(QStringLiteral("array-value.kalvor"),
                 edited(good, "\"qEdit\": ", "\"qEdit\": [\"<b>0</b>\"], \"x\": "), true);
        addBytes(QStringLiteral("null-section.kalvor"),
                 edited(good, "\"ModelForm\": {", "\"ModelForm\": null, \"y\": {"), false);
        addBytes(QStringLiteral("newer.kalvor"), edited(good, "\"version\": 2", "\"version\": 3"),
                 false);
        addBytes(QStringLiteral("fraction-version.kalvor"),
                 edited(good, "\"version\": 2", "\"version\": 1.5"), false);
        addBytes(QStringLiteral("truncated.kalvor"), good.left(good.size() / 2), false);
        addBytes(QStringLiteral("empty.kalvor"), QByteArray(), false);
        addBytes(QStringLiteral("not-json.kalvor"), "q = 0,15\n", false);
        addBytes(QStringLiteral("lone-surrogate.kalvor"), edited(good, "\"0.15\"", "\"\\ud800\""),
                 true);
        addBytes(QStringLiteral("invalid-utf8.kalvor"), edited(good, "\"0.15\"", "\"\xff\xfe<b>\""),
                 true);
        addBytes(QStringLiteral("over-1MB.kalvor"),
                 kalvor::designText(uniformDesign(QString(60000, u'я'))), true);

        const QString folder = at(QStringLiteral("folder.kalvor"));
        QVERIFY(QDir().mkpath(folder));
        openFixtures_.push_back({folder, std::nullopt, true});
        openFixtures_.push_back({at(QStringLiteral("missing.kalvor")), std::nullopt, false});
        const QString loop = at(QStringLiteral("loop.kalvor"));
        QVERIFY(::symlink(QFile::encodeName(loop).constData(),
                          QFile::encodeName(loop).constData()) == 0);
        openFixtures_.push_back({loop, std::nullopt, true});
        const QString link = at(QStringLiteral("link.kalvor"));
        QVERIFY(QFile::link(at(QStringLiteral("numbers-0.kalvor")), link));
        openFixtures_.push_back({link, openFixtures_[1].design, false});
        openFixtures_.push_back({QStringLiteral("/dev/null"), std::nullopt, true});
        openFixtures_.push_back({QStringLiteral("/dev/zero"), std::nullopt, true});
        // A name whose bytes are no UTF-8: the program is given it as the file dialog would.
        badName_ = QFile::encodeName(folder_) + "/bad-\xff\xfe.kalvor";
        const QByteArray &badName = badName_;
        const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        const QByteArray text = kalvor::designText(defaults);
        QVERIFY(::write(fd, text.constData(), static_cast<std::size_t>(text.size())) ==
                text.size());
        ::close(fd);
        openFixtures_.push_back(
            {QFile::decodeName(badName), std::nullopt, true, badName, defaults});
        // A socket: opening one fails at once.
        const QString socketPath = at(QStringLiteral("socket.kalvor"));
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketName = QFile::encodeName(socketPath);
        if (socket_ >= 0 && static_cast<std::size_t>(socketName.size()) < sizeof address.sun_path) {
            std::memcpy(address.sun_path, socketName.constData(),
                        static_cast<std::size_t>(socketName.size()));
            if (::bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
                openFixtures_.push_back({socketPath, std::nullopt, true});
        }
        // A FIFO: refused without waiting for a writer, when opened and when saved over.
        const QString fifo = at(QStringLiteral("fifo.kalvor"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        openFixtures_.push_back({fifo, std::nullopt, true});
        saveFixtures_.push_back({fifo, SaveOutcome::Either});

        for (int k = 0; k < 4; ++k)
            saveFixtures_.push_back(
                {at(QStringLiteral("saved-%1.kalvor").arg(k)), SaveOutcome::Succeeds});
        saveFixtures_.push_back({at(QStringLiteral("без суффикса")), SaveOutcome::Succeeds});
        const QString markedName = at(QStringLiteral("<b>сохранён</b> <img src='x'>\nимя.kalvor"));
        QVERIFY(QDir().mkpath(QFileInfo(markedName).path()));
        saveFixtures_.push_back({markedName, SaveOutcome::Succeeds});
        saveFixtures_.push_back({at(QStringLiteral("no-folder/x.kalvor")), SaveOutcome::Fails});
        saveFixtures_.push_back({folder, SaveOutcome::Fails});
        QVERIFY(writeBytes(at(QStringLiteral("plain.txt")), "plain\n"));
        saveFixtures_.push_back({at(QStringLiteral("plain.txt/x.kalvor")), SaveOutcome::Fails});
        saveFixtures_.push_back(
            {at(QString(200, u'я') + QStringLiteral(".kalvor")), SaveOutcome::Fails});
        saveFixtures_.push_back({link, SaveOutcome::Either});
        saveFixtures_.push_back({loop, SaveOutcome::Either});
    }

    QString plausibleNumber() {
        // The plant's coefficients and the weight as a user tries them: mostly small, either
        // sign, in the locale's separator; at times zero or a large value.
        const int shape = pick(10);
        double value = 0;
        if (shape < 7)
            value = std::uniform_real_distribution<double>(-5, 5)(random_);
        else if (shape < 9)
            value = std::uniform_real_distribution<double>(0.01, 2)(random_);
        else
            value = chance(0.5) ? 0 : std::uniform_real_distribution<double>(-1e4, 1e4)(random_);
        const QString text = QString::number(value, 'f', pick(4));
        return chance(0.9) ? QString(text).replace(QLatin1Char('.'), QLatin1Char(',')) : text;
    }

    // ---- file dialogs ----------------------------------------------------------------------

    kalvor::FileAnswer answerDialog(const kalvor::FileQuestion &question, bool save) {
        if (chance(0.08)) {
            log(QStringLiteral("  cancel the dialog \"%1\"").arg(question.caption));
            reached(QStringLiteral("file dialog cancelled"));
            return {QString(), question.selectedFilter};
        }
        FileEvent event;
        event.save = save;
        event.design = question.caption.endsWith(QStringLiteral("проект"));
        QString filter = question.selectedFilter;
        if (!save) {
            const OpenFixture &fixture = pickOf(openFixtures_);
            event.path = fixture.path;
            reached(fixture.design ? QStringLiteral("open: a design")
                                   : QStringLiteral("open: no design"));
            if (fixture.hostile)
                reached(QStringLiteral("open: a hostile file"));
        } else if (event.design) {
            const SaveFixture &fixture = pickOf(saveFixtures_);
            event.path = fixture.path;
            reached(QStringLiteral("save design: %1")
                        .arg(fixture.outcome == SaveOutcome::Succeeds ? "to a new name"
                             : fixture.outcome == SaveOutcome::Fails  ? "to a bad name"
                                                                      : "over a link"));
        } else {
            // A picture or data file: a few names, so that the folder stays small; at times a
            // name in a folder that does not exist.
            filter = pickOf(std::vector<QString>(question.filters.begin(), question.filters.end()));
            const QString suffix = kalvor::filterSuffix(filter);
            event.path = chance(0.1) ? at(QStringLiteral("no-folder/picture.%1").arg(suffix))
                                     : at(QStringLiteral("file-%1.%2").arg(pick(3)).arg(suffix));
            reached(QStringLiteral("save %1").arg(suffix));
        }
        if (event.save && event.design && QFileInfo(event.path).suffix().isEmpty())
            event.path += QStringLiteral(".kalvor");
        if (event.save && QFileInfo(event.path).isFile())
            event.oldBytes = readAll(event.path);
        log(QStringLiteral("  answer the dialog \"%1\" with \"%2\" (%3)")
                .arg(question.caption, event.path, filter));
        fileEvents_.push_back(event);
        // The answer as typed: a design's name may come without its suffix.
        QString typed = event.path;
        if (event.save && event.design && typed.endsWith(QStringLiteral("без суффикса.kalvor")))
            typed.chop(7);
        return {typed, filter};
    }

    // ---- typing --------------------------------------------------------------------------

    QString digits(int most) {
        QString text;
        for (int n = 1 + pick(most); n > 0; --n)
            text += QChar(u'0' + pick(10));
        return text;
    }

    // A text of the characters a user types into a number box: mostly a number as a user
    // writes one (in either separator), otherwise any string of digits, separators, signs,
    // exponent letters, blanks and letters.
    QString randomText() {
        if (chance(0.8)) {
            QString text = chance(0.2) ? QStringLiteral("-") : QString();
            text += digits(2);
            if (chance(0.5))
                text += (chance(0.85) ? QStringLiteral(",") : QStringLiteral(".")) + digits(3);
            if (chance(0.1))
                text += QStringLiteral("e") + (chance(0.5) ? QStringLiteral("-") : QString()) +
                        digits(3);
            return text;
        }
        static const QString alphabet = QStringLiteral("0123456789,.-+eE abxz");
        QString text;
        for (int n = pick(9); n > 0; --n)
            text += alphabet[pick(static_cast<int>(alphabet.size()))];
        return text;
    }

    // A step count: mostly a short computation; within the budget of long work at times up to
    // 10^7 steps; also the texts that do not convert or are out of range.
    QString stepCountText() {
        const int roll = pick(100);
        if (roll < 45)
            return QString::number(pick(3000));
        if (roll < 60)
            return QString::number(3000 + pick(kShortWork - 3000));
        const double left = std::min<double>(kMostSteps, workBudget_ - workSpent_);
        if (roll < 78 && left > kShortWork) {
            // Spread evenly over the orders of magnitude that the budget still takes.
            reached(QStringLiteral("N of long work typed"));
            const double exponent = std::uniform_real_distribution<double>(
                std::log10(double(kShortWork)), std::log10(left))(random_);
            return QString::number(static_cast<std::int32_t>(std::pow(10.0, exponent)));
        }
        static const QStringList odd = {
            QStringLiteral("-1"),         QStringLiteral("-2147483648"),
            QStringLiteral("2147483648"), QStringLiteral("99999999999999"),
            QStringLiteral("1 000"),      QStringLiteral("1e3"),
            QStringLiteral("1,5"),        QStringLiteral(""),
            QStringLiteral("0x10"),       QStringLiteral("٣٠٠"),
            QStringLiteral(" 50 "),       QStringLiteral("+50")};
        if (roll < 90)
            return odd[pick(static_cast<int>(odd.size()))];
        static const QString alphabet = QStringLiteral("0123456789012345678901234-, e");
        QString text;
        for (int n = pick(5); n > 0; --n)
            text += alphabet[pick(static_cast<int>(alphabet.size()))];
        return text;
    }

    // Types `text` key by key; a character beyond ASCII comes as a key that carries it, as an
    // input method gives it.
    static void typeKeys(QWidget *widget, const QString &text) {
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(widget, static_cast<char>(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }

    void typeInto(QLineEdit *edit, const QString &text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        typeKeys(edit, text);
    }

    QString boxName(const QLineEdit *edit) const {
        return windowName(edit) + QLatin1Char('.') +
               (edit->objectName().isEmpty() ? QStringLiteral("ComboBox1 text")
                                             : edit->objectName());
    }

    std::vector<QLineEdit *> visibleEdits() {
        std::vector<QLineEdit *> edits;
        for (QWidget *w : visibleWindows())
            for (QLineEdit *e : w->findChildren<QLineEdit *>())
                if (e->isVisible() && e->isEnabled())
                    edits.push_back(e);
        return edits;
    }

    Action type() {
        QLineEdit *edit = pickOf(visibleEdits());
        const bool stepCount = edit->objectName() == QLatin1String("NEdit");
        const QString text = stepCount ? stepCountText() : randomText();
        if (chance(0.1) && !stepCount) {
            // Pasted rather than typed: letters beyond Latin-1 too.
            const QString pasted = text + QStringLiteral("ж");
            edit->setText(pasted);
            log(QStringLiteral("paste \"%1\" into %2").arg(pasted, boxName(edit)));
            return {QStringLiteral("paste text"), 0};
        }
        typeInto(edit, text);
        log(QStringLiteral("type \"%1\" into %2").arg(text, boxName(edit)));
        return {stepCount ? QStringLiteral("type a step count") : QStringLiteral("type text"), 0};
    }

    // A step count into a visible simulation window, and most of the time "Рассчитать" after.
    Action typeStepCount() {
        std::vector<TSimulationForm *> open;
        for (TSimulationForm *form : simulationForms())
            if (form->isVisible())
                open.push_back(form);
        if (open.empty())
            return chooseTask();
        TSimulationForm *form = pickOf(open);
        auto *edit = form->findChild<QLineEdit *>(QStringLiteral("NEdit"));
        const QString text = stepCountText();
        typeInto(edit, text);
        log(QStringLiteral("type \"%1\" into %2").arg(text, boxName(edit)));
        auto *button = form->findChild<QPushButton *>(QStringLiteral("CalcButton"));
        if (!button->isVisible() || !chance(0.8))
            return {QStringLiteral("type a step count"), 0};
        keepWorkWithinBudget();
        planWork();
        log(QStringLiteral("click %1.CalcButton").arg(windowName(form)));
        QTest::mouseClick(button, Qt::LeftButton);
        return {QStringLiteral("type a step count, Рассчитать"), 1};
    }

    // New numbers for the synthesis, and most of the time "Вычислить" right after.
    Action typeDesignNumbers() {
        static const char *const names[] = {"qEdit", "a1Edit", "a2Edit", "b0Edit", "b1Edit"};
        for (int n = 1 + pick(3); n > 0; --n) {
            auto *edit = program_.mainForm.findChild<QLineEdit *>(QLatin1String(names[pick(5)]));
            const QString text = plausibleNumber();
            typeInto(edit, text);
            log(QStringLiteral("type \"%1\" into %2").arg(text, boxName(edit)));
        }
        if (!chance(0.85))
            return {QStringLiteral("type synthesis numbers"), 0};
        auto *button = program_.mainForm.findChild<QPushButton *>(QStringLiteral("GetCoefButton"));
        log(QStringLiteral("click MainForm.GetCoefButton"));
        QTest::mouseClick(button, Qt::LeftButton);
        return {QStringLiteral("type synthesis numbers, compute"), 2, true};
    }

    // ---- clicks ----------------------------------------------------------------------------

    Action click() {
        std::vector<QPushButton *> buttons;
        for (QWidget *w : visibleWindows())
            for (QPushButton *b : w->findChildren<QPushButton *>())
                // "Выход" of the main window ends the program: not a step of the monkey.
                if (b->isVisible() && b->objectName() != QLatin1String("QuitButton") &&
                    b->objectName() != QLatin1String("CancelButton"))
                    buttons.push_back(b);
        if (buttons.empty())
            return repaint();
        QPushButton *button = pickOf(buttons);
        const bool calculation = button->objectName() == QLatin1String("CalcButton");
        if (calculation)
            planWork();
        log(QStringLiteral("click %1.%2%3")
                .arg(windowName(button), button->objectName(),
                     button->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
        QTest::mouseClick(button, Qt::LeftButton);
        const bool synthesis = button->objectName() == QLatin1String("GetCoefButton");
        // "Вычислить" may warn of the constraints and then meet a fault computing the gains.
        return {calculation ? QStringLiteral("click Рассчитать")
                : synthesis ? QStringLiteral("click Вычислить")
                            : QStringLiteral("click another button"),
                synthesis ? 2 : 1, synthesis, false, false};
    }

    Action chooseTask() {
        auto *combo = program_.mainForm.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        const int index = pick(combo->count());
        combo->setCurrentIndex(index);
        log(QStringLiteral("choose task %1").arg(index));
        if (chance(0.7)) {
            auto *go = program_.mainForm.findChild<QPushButton *>(QStringLiteral("GoButton"));
            log(QStringLiteral("click MainForm.GoButton%1")
                    .arg(go->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
            QTest::mouseClick(go, Qt::LeftButton);
            return {QStringLiteral("choose task, Решить"), 1};
        }
        return {QStringLiteral("choose task"), 0};
    }

    Action closeTaskWindow() {
        std::vector<QWidget *> open;
        for (QWidget *w : visibleWindows())
            if (w != &program_.mainForm)
                open.push_back(w);
        if (open.empty())
            return chooseTask();
        QWidget *window = pickOf(open);
        log(QStringLiteral("close %1").arg(windowName(window)));
        window->close();
        return {QStringLiteral("close a task window"), 0, false, false, false};
    }

    Action repaint() {
        log(QStringLiteral("repaint the windows"));
        for (QWidget *w : visibleWindows())
            w->repaint();
        return {QStringLiteral("repaint"), 0, false, false, false};
    }

    Action dismissBoxes() {
        log(QStringLiteral("dismiss the boxes"));
        program_.messages.clear();
        return {QStringLiteral("dismiss the boxes"), 0, false, true, false};
    }

    // ---- keys --------------------------------------------------------------------------------

    Action key() {
        QWidget *window = pickOf(visibleWindows());
        QWidget *target = activate(window);
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char *name;
        };
        static const Key keys[] = {
            {Qt::Key_Tab, Qt::NoModifier, "Tab"},
            {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
            {Qt::Key_Return, Qt::NoModifier, "Return"},
            {Qt::Key_Space, Qt::NoModifier, "Space"},
            {Qt::Key_Escape, Qt::NoModifier, "Escape"},
            {Qt::Key_Menu, Qt::NoModifier, "Menu"},
            {Qt::Key_F10, Qt::ShiftModifier, "Shift+F10"},
            {Qt::Key_O, Qt::ControlModifier, "Ctrl+O"},
            {Qt::Key_S, Qt::ControlModifier, "Ctrl+S"},
            {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+S"},
            {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
            {Qt::Key_V, Qt::ControlModifier, "Ctrl+V"},
            {Qt::Key_Up, Qt::NoModifier, "Up"},
            {Qt::Key_Down, Qt::NoModifier, "Down"},
        };
        const Key &k = keys[pick(static_cast<int>(std::size(keys)))];
        // Return or Space on a focused "Рассчитать" computes: the work is planned for it too.
        if (target->objectName() == QLatin1String("CalcButton"))
            planWork();
        // "Выход" of the main window ends the program: no key presses it.
        if (target->objectName() == QLatin1String("QuitButton") &&
            (k.key == Qt::Key_Return || k.key == Qt::Key_Space)) {
            log(QStringLiteral("key Tab in %1 (not %2 on Выход)").arg(windowName(window), k.name));
            QTest::keyClick(target, Qt::Key_Tab);
            return {QStringLiteral("key"), 0};
        }
        if (k.key == Qt::Key_V)
            putOnClipboard();
        log(QStringLiteral("key %1 in %2.%3")
                .arg(QLatin1String(k.name), windowName(window), target->objectName()));
        QTest::keyClick(target, k.key, k.modifiers);
        reached(QStringLiteral("key %1").arg(QLatin1String(k.name)));
        return {QStringLiteral("key"), 2, true};
    }

    Action helpKey() {
        QWidget *window = pickOf(visibleWindows());
        QWidget *target = activate(window);
        log(QStringLiteral("F1 in %1").arg(windowName(window)));
        QTest::keyClick(target, Qt::Key_F1);
        if (!program_.help.isVisible())
            helpFailure_ = QStringLiteral("F1 did not open the help");
        if (chance(0.5)) {
            log(QStringLiteral("Escape in the help"));
            activate(&program_.help);
            QTest::keyClick(program_.help.browser(), Qt::Key_Escape);
            if (program_.help.isVisible())
                helpFailure_ = QStringLiteral("Escape did not close the help");
        } else if (chance(0.5)) {
            log(QStringLiteral("Page Down, End in the help"));
            QTest::keyClick(program_.help.browser(), Qt::Key_PageDown);
            QTest::keyClick(program_.help.browser(), Qt::Key_End, Qt::ControlModifier);
        }
        return {QStringLiteral("F1"), 0, false, false, false};
    }

    // ---- menus -------------------------------------------------------------------------------

    // Chooses an item of the open menu by the keyboard, or closes it by Escape.
    void chooseInMenu(QMenu *menu, const QString &what) {
        std::vector<QAction *> items;
        for (QAction *a : menu->actions())
            if (a->isVisible() && a->isEnabled() && !a->isSeparator() && !a->menu())
                items.push_back(a);
        if (items.empty() || chance(0.1)) {
            log(QStringLiteral("  Escape in the %1").arg(what));
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        QAction *item = pickOf(items);
        reached(QStringLiteral("%1: %2").arg(what, item->text().remove(QLatin1Char('&'))));
        log(QStringLiteral("  choose \"%1\" in the %2").arg(item->text(), what));
        menu->setActiveAction(item);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    Action designMenu() {
        QWidget *target = activate(&program_.mainForm);
        const bool byKeys = chance(0.3);
        log(QStringLiteral("open the design menu%1").arg(byKeys ? " by Shift+F10" : ""));
        if (byKeys) {
            QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            // The window's background, left of the first row of boxes.
            const QPoint point(4, 4);
            QContextMenuEvent event(QContextMenuEvent::Mouse, point,
                                    program_.mainForm.mapToGlobal(point));
            QCoreApplication::sendEvent(&program_.mainForm, &event);
        }
        // Shift+F10 in an edit box opens the box's own menu.
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu)
            chooseInMenu(menu, menu == program_.mainForm.designMenu()
                                   ? QStringLiteral("design menu")
                                   : QStringLiteral("edit box menu"));
        return {QStringLiteral("design menu"), 1, false, false, true};
    }

    Action pictureMenu() {
        std::vector<kalvor::PaintBox *> boxes;
        for (QWidget *w : visibleWindows())
            if (auto *box = w->findChild<kalvor::PaintBox *>(QStringLiteral("pbox")))
                boxes.push_back(box);
        if (boxes.empty())
            return chooseTask();
        kalvor::PaintBox *box = pickOf(boxes);
        auto *form = qobject_cast<TSimulationForm *>(box->window());
        // A save that computes the chart again is long work too; beyond short work its files
        // are large, so only a short chart's are written, and work is planned for them.
        const std::int32_t steps = form ? chartSteps_[form] : 0;
        log(QStringLiteral("open the picture menu of %1").arg(windowName(box)));
        activate(box->window());
        box->setFocus();
        QTest::keyClick(box, chance(0.5) ? Qt::Key_Menu : Qt::Key_F10,
                        chance(0.5) ? Qt::NoModifier : Qt::ShiftModifier);
        QMenu *menu = box->contextMenu();
        if (!menu->isVisible()) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                    box->mapToGlobal(QPoint(10, 10)));
            QCoreApplication::sendEvent(box, &event);
        }
        if (!menu->isVisible())
            return {QStringLiteral("picture menu"), 0, false, false, false};
        if (steps > kShortWork) {
            // Only the copy of a long chart's picture, or a PNG of it.
            log(QStringLiteral(
                "  choose \"Копировать рисунок\" in the picture menu (a long chart)"));
            menu->setActiveAction(menu->actions().constFirst());
            QTest::keyClick(menu, Qt::Key_Return);
            reached(QStringLiteral("picture menu: copy of a long chart"));
        } else {
            if (form)
                planWork();
            chooseInMenu(menu, QStringLiteral("picture menu"));
        }
        return {QStringLiteral("picture menu"), 2, false, false, false};
    }

    void putOnClipboard() {
        static const QStringList texts = {
            QStringLiteral("0,25"),
            QStringLiteral("<b>1</b>"),
            QStringLiteral("1\n2\n3"),
            QStringLiteral("<img src='/etc/passwd'><a href='http://x'>x</a>"),
            QStringLiteral("\u202e5,1"),
            QStringLiteral("1e308"),
        };
        // At times more than an edit box holds (laying out such a text is slow, so seldom).
        const QString text =
            chance(0.03) ? QString(33000, u'9') : texts[pick(static_cast<int>(texts.size()))];
        QGuiApplication::clipboard()->setText(text);
        log(QStringLiteral("  put \"%1\" (%2 characters) on the clipboard")
                .arg(text.left(40))
                .arg(text.size()));
    }

    Action editMenu() {
        QLineEdit *edit = pickOf(visibleEdits());
        if (chance(0.5))
            putOnClipboard();
        activate(edit->window());
        edit->setFocus();
        log(QStringLiteral("open the menu of %1").arg(boxName(edit)));
        const QPoint point = edit->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, edit->mapToGlobal(point));
        QCoreApplication::sendEvent(edit, &event);
        if (QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            chooseInMenu(menu, QStringLiteral("edit box menu"));
        return {QStringLiteral("edit box menu"), 0};
    }

    // ---- files -------------------------------------------------------------------------------

    Action openOrSave() {
        QWidget *target = activate(&program_.mainForm);
        const int roll = pick(10);
        if (roll < 5) {
            log(QStringLiteral("Ctrl+O"));
            QTest::keyClick(target, Qt::Key_O, Qt::ControlModifier);
            return {QStringLiteral("open design"), 1};
        }
        if (roll < 8) {
            log(QStringLiteral("Ctrl+S"));
            QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
            return {QStringLiteral("save design"), 1, false, false, false};
        }
        log(QStringLiteral("Ctrl+Shift+S"));
        QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        return {QStringLiteral("save design as"), 1, false, false, false};
    }

    Action drop() {
        QMimeData mime;
        const OpenFixture &fixture = pickOf(openFixtures_);
        const int roll = pick(10);
        bool opens = false;
        if (roll < 7) {
            // A name that is no text travels as its bytes, percent-encoded.
            mime.setUrls(
                {fixture.nativeName.isEmpty()
                     ? QUrl::fromLocalFile(fixture.path)
                     : QUrl::fromEncoded("file://" + fixture.nativeName.toPercentEncoding("/"))});
            opens = true;
        } else if (roll == 7) {
            mime.setUrls({QUrl::fromLocalFile(fixture.path), QUrl::fromLocalFile(fixture.path)});
        } else if (roll == 8) {
            mime.setUrls({QUrl(QStringLiteral("https://example.org/x.kalvor"))});
        } else {
            mime.setText(fixture.path);
        }
        log(QStringLiteral("drop %1 on the main window")
                .arg(opens ? QStringLiteral("\"%1\"").arg(fixture.path)
                           : QStringLiteral("what opens no file")));
        QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&program_.mainForm, &enter);
        if (enter.isAccepted() != opens)
            dropFailure_ = QStringLiteral("the drag was %1").arg(opens ? "refused" : "accepted");
        if (enter.isAccepted()) {
            if (opens) {
                FileEvent event;
                event.path = fixture.path;
                event.design = true;
                event.nativeName = fixture.nativeName;
                fileEvents_.push_back(event);
                const bool design = fixture.nativeName.isEmpty() ? fixture.design.has_value()
                                                                 : fixture.nativeDesign.has_value();
                reached(design ? QStringLiteral("drop: a design")
                               : QStringLiteral("drop: no design"));
                if (!fixture.nativeName.isEmpty())
                    reached(QStringLiteral("drop: a name that is no text"));
            }
            QDropEvent dropEvent(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton,
                                 Qt::NoModifier);
            QCoreApplication::sendEvent(&program_.mainForm, &dropEvent);
        }
        return {QStringLiteral("drop on the main window"), 1};
    }

    // ---- long work -------------------------------------------------------------------------

    // The cost of a step, in the budget's units: a tuning runs three passes and more series.
    double stepCost(const TSimulationForm *form) const { return form == &program_.model ? 4 : 1; }

    std::optional<std::int32_t> steps(TSimulationForm *form) {
        return kalvor::readInteger(form->findChild<QLineEdit *>(QStringLiteral("NEdit"))->text());
    }

    // An N beyond short work that the budget cannot take any more is typed anew, as a user
    // who does not want to wait would; also one that a design put in.
    void keepWorkWithinBudget() {
        for (TSimulationForm *form : simulationForms()) {
            if (!form->isVisible())
                chartSteps_[form] = 0; // a hidden window's picture is cleared
            const std::optional<std::int32_t> n = steps(form);
            if (!n || *n <= kShortWork)
                continue;
            if (*n <= kMostSteps && workSpent_ + stepCost(form) * *n <= workBudget_)
                continue;
            auto *edit = form->findChild<QLineEdit *>(QStringLiteral("NEdit"));
            const QString text = QString::number(pick(2000));
            log(QStringLiteral("type \"%1\" into %2 (N %3 exceeds the long work left)")
                    .arg(text, boxName(edit))
                    .arg(*n));
            edit->setText(text);
        }
    }

    // How the computation that the action may start is stopped or disturbed.
    void planWork() {
        const int roll = pick(10);
        if (roll < 5) {
            work_.stopBy = static_cast<StopBy>(1 + pick(3));
            work_.stopAtStage = 1 + pick(4);
        }
        if (roll >= 3 && roll < 6)
            work_.disturbAtStage = 1 + pick(3);
        for (TSimulationForm *form : simulationForms())
            stepsAtStart_[form] = steps(form).value_or(0);
        work_.textsAtStart = program_.mainForm.design();
    }

    // On the computing thread: as the planned stage begins, the planned input is sent on the
    // user-interface thread, and the computation waits until it has been.
    void onStage(TSimulationForm &form, const QString &) {
        computingForm_ = &form;
        const int seen = ++work_.stagesSeen;
        const bool stop = work_.stopBy != StopBy::None && seen == work_.stopAtStage;
        const bool disturb = seen == work_.disturbAtStage;
        if (!stop && !disturb)
            return;
        auto sent = std::make_shared<std::binary_semaphore>(0);
        auto act = [this, &form, stop, disturb, sent] {
            if (disturb)
                disturbWork(form);
            if (stop)
                stopWork(form);
            sent->release();
        };
        if (QThread::currentThread() == form.thread()) {
            act();
            return;
        }
        QMetaObject::invokeMethod(&form, act, Qt::QueuedConnection);
        if (!sent->try_acquire_for(std::chrono::seconds(60)))
            work_.timedOut = true;
    }

    void stopWork(TSimulationForm &form) {
        work_.stopped = true;
        switch (work_.stopBy) {
        case StopBy::None:
            break;
        case StopBy::Button:
            log(QStringLiteral("  click Отменить in %1").arg(windowName(&form)));
            QTest::mouseClick(
                form.findChild<kalvor::ProgressPanel *>(QStringLiteral("ProgressPanel"))
                    ->cancelButton(),
                Qt::LeftButton);
            break;
        case StopBy::Escape:
            log(QStringLiteral("  Escape in %1").arg(windowName(&form)));
            QTest::keyClick(&form, Qt::Key_Escape);
            break;
        case StopBy::Closing: {
            log(QStringLiteral("  close %1").arg(windowName(&form)));
            QCloseEvent close;
            QCoreApplication::sendEvent(form.windowHandle(), &close);
            break;
        }
        }
    }

    // Input while a computation runs, which must all be dropped: clicks on every button of the
    // main window (its "Выход" too), keys, text typed, a design dropped.
    void disturbWork(TSimulationForm &form) {
        work_.disturbed = true;
        log(QStringLiteral("  while %1 computes: click the main window's buttons, type, "
                           "Ctrl+O, F1, drop a design")
                .arg(windowName(&form)));
        for (QPushButton *b : program_.mainForm.findChildren<QPushButton *>())
            QTest::mouseClick(b, Qt::LeftButton);
        QTest::keyClicks(program_.mainForm.findChild<QLineEdit *>(QStringLiteral("qEdit")),
                         QStringLiteral("9"));
        QTest::keyClicks(form.findChild<QLineEdit *>(QStringLiteral("NEdit")), QStringLiteral("7"));
        QTest::keyClick(&program_.mainForm, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(&form, Qt::Key_F1);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(openFixtures_.front().path)});
        QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&program_.mainForm, &enter);
        QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&program_.mainForm, &drop);
    }

    // What the work of the action came to, for the budget and the report.
    void accountWork() {
        TSimulationForm *form = computingForm_.exchange(nullptr);
        if (!form)
            return;
        const std::int32_t n = stepsAtStart_[form];
        if (n > kShortWork) {
            workSpent_ += stepCost(form) * n;
            reached(QStringLiteral("long work (N > %1)").arg(kShortWork));
        }
        chartSteps_[form] = std::max(chartSteps_[form], n);
        if (work_.stopped) {
            // A stopped click leaves its window as it was: "Рассчитать" still shown.
            const bool ready =
                form->findChild<QPushButton *>(QStringLiteral("CalcButton"))->isVisibleTo(form);
            reached(QStringLiteral("stop by %1: %2")
                        .arg(work_.stopBy == StopBy::Button   ? "Отменить"
                             : work_.stopBy == StopBy::Escape ? "Escape"
                                                              : "closing the window")
                        .arg(ready ? "stopped" : "ended first"));
        }
        if (work_.disturbed)
            reached(QStringLiteral("input sent while computing"));
    }

    Action act() {
        const int roll = pick(1000);
        if (roll < 200)
            return type();
        if (roll < 240)
            return typeStepCount();
        if (roll < 390)
            return typeDesignNumbers();
        if (roll < 630)
            return click();
        if (roll < 690)
            return chooseTask();
        if (roll < 720)
            return closeTaskWindow();
        if (roll < 794)
            return key();
        if (roll < 797)
            return helpKey(); // the help lays out the guide anew: slow, so seldom
        if (roll < 817)
            return designMenu();
        if (roll < 852)
            return pictureMenu();
        if (roll < 877)
            return editMenu();
        if (roll < 935)
            return openOrSave();
        if (roll < 965)
            return drop();
        if (roll < 985)
            return repaint();
        return dismissBoxes();
    }

    // Lets the events that the action posted run: paints, and the D-partition window's
    // report of a fault, which follows its paint. A menu left open is closed by Escape.
    void settle() {
        for (int k = 0; k < 3; ++k)
            QCoreApplication::processEvents();
        if (QWidget *popup = QApplication::activePopupWidget()) {
            log(QStringLiteral("  Escape in the open menu"));
            QTest::keyClick(popup, Qt::Key_Escape);
            QCoreApplication::processEvents();
        }
    }

    QString check(const Action &action, const TRegulatorData &before, qsizetype boxesBefore,
                  bool dCurveWasVisible, const kalvor::Design &designBefore) {
        if (work_.timedOut)
            return QStringLiteral("the input planned while computing was not sent in 60 s");
        accountWork();
        if (!helpFailure_.isEmpty())
            return std::exchange(helpFailure_, QString());
        if (!dropFailure_.isEmpty())
            return std::exchange(dropFailure_, QString());
        const qsizetype boxes = program_.messages.boxes.size() - boxesBefore;
        // The D-partition window reports a fault of its paint once per record.
        const bool dCurvePainted = dCurveWasVisible || program_.dCurve.isVisible();
        const int allowed = action.maxBoxes + (dCurvePainted ? 1 : 0);
        if (boxes > allowed)
            return QStringLiteral("%1 boxes shown, at most %2 allowed").arg(boxes).arg(allowed);
        for (qsizetype k = std::max<qsizetype>(boxesBefore, 0); k < program_.messages.boxes.size();
             ++k) {
            const auto &box = program_.messages.boxes[k];
            if (!isOwnBox(box))
                return QStringLiteral("an unknown box \"%1\": \"%2\"").arg(box.caption, box.text);
            // Every text that names a file, and every other that could be taken for markup,
            // once: through the production box.
            if ((box.kind == MessageKind::File || Qt::mightBeRichText(box.text)) &&
                checkedBoxTexts_.insert(box.text).second) {
                reached(QStringLiteral("box read in the production box"));
                if (Qt::mightBeRichText(box.text))
                    reached(QStringLiteral("box text that looks like markup"));
                const QString problem = productionBoxProblem(box.kind, box.text);
                if (!problem.isEmpty())
                    return QStringLiteral("the box \"%1\": %2").arg(box.text, problem);
            }
        }

        const TRegulatorData &record = program_.mainForm.regulatorData();
        // An opened design starts afresh: the record as at the program's start.
        if (!action.synthesis && !sameBits(record, before) && !sameBits(record, TRegulatorData{}))
            return QStringLiteral("the record changed without a synthesis");
        if (!isCompleteSynthesis(record))
            return QStringLiteral("the record is not one complete synthesis");
        if (work_.disturbed && program_.mainForm.design() != work_.textsAtStart)
            return QStringLiteral("input sent while computing changed a text: %1")
                .arg(firstDifference(program_.mainForm.design(), work_.textsAtStart));
        if (!action.changesTexts && fileEvents_.empty() &&
            program_.mainForm.design() != designBefore)
            return QStringLiteral("a text changed: %1")
                .arg(firstDifference(program_.mainForm.design(), designBefore));

        if (kalvor::SeriesArray::alive() != 0)
            return QStringLiteral("%1 sample series alive after the handler")
                .arg(kalvor::SeriesArray::alive());
        if (QApplication::overrideCursor() != nullptr)
            return QStringLiteral("the busy cursor stayed");
        if (QApplication::activeModalWidget() != nullptr)
            return QStringLiteral("a modal window is open");
        if (QApplication::activePopupWidget() != nullptr)
            return QStringLiteral("a menu stayed open after Escape");
        if (kalvor::workComputing())
            return QStringLiteral("a computation still runs after its handler");
        bool ran = false;
        QTimer::singleShot(0, &program_.mainForm, [&ran] { ran = true; });
        QCoreApplication::processEvents();
        if (!ran)
            return QStringLiteral("a posted call did not run");
        if (!program_.mainForm.isVisible())
            return QStringLiteral("the main window is gone");
        return QString();
    }

    // The designs opened and saved by the action: an opened design fills the texts exactly, a
    // refused one changes none; a saved design reads back as the windows show it, a refused
    // save keeps the old file. Picture and data files: a refused save keeps the old file.
    QString checkFiles(qsizetype boxesBefore, const kalvor::Design &designBefore) {
        QStringList fileBoxes;
        for (qsizetype k = std::max<qsizetype>(boxesBefore, 0); k < program_.messages.boxes.size();
             ++k)
            if (program_.messages.boxes[k].kind == MessageKind::File)
                fileBoxes << program_.messages.boxes[k].text;
        if (!designPath_.isEmpty() &&
            std::none_of(fileEvents_.begin(), fileEvents_.end(),
                         [](const FileEvent &e) { return e.save && e.design; })) {
            const QString refusal =
                saveFailureStart + kalvor::visibleFileName(designPath_) + QStringLiteral("»: ");
            if (readAll(designPath_) != designBytes_ ||
                std::any_of(fileBoxes.begin(), fileBoxes.end(),
                            [&](const QString &t) { return t.startsWith(refusal); })) {
                reached(QStringLiteral("save design under its name"));
                fileEvents_.push_back({true, true, designPath_, designBytes_});
            }
        }
        if (fileEvents_.empty())
            return QString();
        const kalvor::Design shown = program_.mainForm.design();
        for (const FileEvent &event : fileEvents_) {
            const QString start =
                (event.save ? saveFailureStart : openFailureStart) +
                (event.nativeName.isEmpty() ? kalvor::visibleFileName(event.path)
                                            : kalvor::visibleFileName(event.nativeName)) +
                QStringLiteral("»: ");
            const bool refused = std::any_of(fileBoxes.begin(), fileBoxes.end(),
                                             [&](const QString &t) { return t.startsWith(start); });
            if (!fileBoxes.isEmpty() && !refused)
                return QStringLiteral("a file box for another file: \"%1\"").arg(fileBoxes[0]);
            if (!event.save) {
                const auto fixture =
                    std::find_if(openFixtures_.begin(), openFixtures_.end(),
                                 [&](const OpenFixture &f) { return f.path == event.path; });
                const std::optional<kalvor::Design> &expected =
                    event.nativeName.isEmpty() ? fixture->design : fixture->nativeDesign;
                if (refused) {
                    reached(QStringLiteral("open refused with a box"));
                    if (expected)
                        return QStringLiteral("a design was refused: %1").arg(fileBoxes[0]);
                    if (shown != designBefore)
                        return QStringLiteral("a refused design changed a text: %1")
                            .arg(firstDifference(shown, designBefore));
                } else {
                    reached(QStringLiteral("open filled the windows"));
                    if (!expected)
                        return QStringLiteral("\"%1\", no design, was opened").arg(event.path);
                    if (shown != asShown(*expected))
                        return QStringLiteral("the opened design is not shown as written: %1")
                            .arg(firstDifference(shown, asShown(*expected)));
                    // A design whose name is no text has no name to be saved under.
                    designPath_ = event.nativeName.isEmpty()
                                      ? QFileInfo(event.path).absoluteFilePath()
                                      : QString();
                }
                continue;
            }
            const auto fixture =
                std::find_if(saveFixtures_.begin(), saveFixtures_.end(), [&](const SaveFixture &f) {
                    return f.path == event.path || f.path + QStringLiteral(".kalvor") == event.path;
                });
            const SaveOutcome outcome = event.design && fixture != saveFixtures_.end()
                                            ? fixture->outcome
                                            : SaveOutcome::Either;
            if (refused) {
                reached(QStringLiteral("save refused with a box"));
                if (outcome == SaveOutcome::Succeeds)
                    return QStringLiteral("a save that must succeed was refused: %1")
                        .arg(fileBoxes[0]);
                if (event.oldBytes && readAll(event.path) != *event.oldBytes)
                    return QStringLiteral("a refused save changed the old file");
                continue;
            }
            if (outcome == SaveOutcome::Fails)
                return QStringLiteral("a save that must fail wrote \"%1\"").arg(event.path);
            if (!QFileInfo(event.path).isFile()) {
                // A stopped save writes nothing and says nothing.
                if (work_.stopped)
                    continue;
                return QStringLiteral("a save without a box wrote no file \"%1\"").arg(event.path);
            }
            if (!event.design)
                continue;
            reached(QStringLiteral("design saved"));
            const kalvor::DesignReading reading = kalvor::readDesignFile(event.path);
            if (!reading.design)
                return QStringLiteral("the saved design does not read back: %1")
                    .arg(reading.problem);
            if (*reading.design != shown)
                return QStringLiteral("the saved design differs from the windows: %1")
                    .arg(firstDifference(*reading.design, shown));
            designPath_ = QFileInfo(event.path).absoluteFilePath();
            // The file now holds this design: a later opening must show it.
            for (OpenFixture &f : openFixtures_)
                if (QFileInfo(f.path).canonicalFilePath() ==
                    QFileInfo(event.path).canonicalFilePath())
                    f.design = shown;
            if (std::none_of(openFixtures_.begin(), openFixtures_.end(),
                             [&](const OpenFixture &f) { return f.path == event.path; }))
                openFixtures_.push_back({event.path, shown, false});
        }
        return QString();
    }

    std::mt19937 random_;
    Program program_;
    QByteArray badName_; // a file name whose bytes are no UTF-8, removed at the end
    MonkeyDialogs dialogs_;
    QPrinter printer_;
    const double workBudget_;
    const QString folder_;
    std::vector<OpenFixture> openFixtures_;
    std::vector<SaveFixture> saveFixtures_;
    int socket_ = -1;
    unsigned action_ = 0;
    std::vector<FileEvent> fileEvents_;
    WorkInAction work_;
    std::atomic<TSimulationForm *> computingForm_ = nullptr;
    std::map<TSimulationForm *, std::int32_t> stepsAtStart_;
    std::map<TSimulationForm *, std::int32_t> chartSteps_;
    double workSpent_ = 0;
    QString designPath_;     // the design's file, once opened or saved
    QByteArray designBytes_; // what it held before the action
    QString helpFailure_, dropFailure_;
    std::set<QString> checkedBoxTexts_;
    double slowest_ = 0;
    QString slowestAction_;
    qsizetype boxesOfKind_[4] = {0, 0, 0, 0};
    int syntheses_ = 0;
    std::map<QString, int> counts_;
    std::map<QString, double> secondsOf_;
    std::map<QString, int> reached_;
};

} // namespace

namespace {

QtMessageHandler testLogHandler = nullptr;

// The offscreen platform warns at every raise() of a window ("Решить" raises one) and at every
// menu that grabs the keyboard: a long run would reach Qt Test's limit of warnings, after which
// the summary is dropped too.
void dropOffscreenRaiseWarning(QtMsgType type, const QMessageLogContext &context,
                               const QString &message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support ")))
        return;
    testLogHandler(type, context, message);
}

} // namespace

class TestMonkey : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void randomActions();
};

void TestMonkey::initTestCase() {
    // The program's own locale: the default texts are written with a comma.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    testLogHandler = qInstallMessageHandler(dropOffscreenRaiseWarning);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(printLog);
#else
    std::signal(SIGSEGV, printLogAndDie);
    std::signal(SIGABRT, printLogAndDie);
    std::signal(SIGFPE, printLogAndDie);
#endif
}

void TestMonkey::randomActions() {
    const double scale = environmentNumber("KALVOR_MONKEY_SCALE").value_or(1);
    runNumber = static_cast<unsigned>(environmentNumber("KALVOR_MONKEY_RUN").value_or(20261222));
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers (in their unoptimised tree) an action costs about twenty times as
    // much, a step of long work ten times.
    const double defaultActions = 2000, defaultWork = 3e6;
#else
    const double defaultActions = 10000, defaultWork = 2e7;
#endif
    const auto actions = static_cast<unsigned>(
        environmentNumber("KALVOR_MONKEY_ACTIONS").value_or(std::round(defaultActions * scale)));
    const double work = environmentNumber("KALVOR_MONKEY_WORK").value_or(defaultWork * scale);
    qInfo("monkey: run %u (KALVOR_MONKEY_RUN), %u actions (KALVOR_MONKEY_ACTIONS), %.3g steps "
          "of long work (KALVOR_MONKEY_WORK)",
          runNumber, actions, work);
    actionLog.clear();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const auto start = std::chrono::steady_clock::now();
    Monkey monkey(runNumber, work, folder.path());
    if (QTest::currentTestFailed())
        return;
    // The question about unsaved changes lets them go, so that the open, drop or close that
    // asked goes on as the monkey's checks expect.
    int saveQuestions = 0;
    TMainForm::setSaveQuestion([&saveQuestions](QWidget *, const QString &) {
        ++saveQuestions;
        return TMainForm::SaveAnswer::Discard;
    });
    const QString failure = monkey.run(actions);
    TMainForm::setSaveQuestion({});
    if (!failure.isEmpty()) {
        printLog();
        QFAIL(qPrintable(QStringLiteral("run %1, %2").arg(runNumber).arg(failure)));
    }
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    qInfo("monkey: run %u, %u actions in %.1f s, %d questions about unsaved changes: %s", runNumber,
          actions, seconds, saveQuestions, qPrintable(monkey.summary()));
}

QTEST_MAIN(TestMonkey)
#include "test_monkey.moc"
