// A reproducible monkey: the four windows of the program, set up as main.cpp sets them up, driven
// by several thousand random but plausible actions: short texts of digits, separators,
// signs, exponents, blanks and letters typed into the edit boxes of the visible windows,
// clicks on their buttons, tasks chosen in the combo box, task windows closed and reopened,
// the D-partition window repainted, the recorded boxes dismissed. After every action:
//   - at most the boxes that one handler can show in sequence, each one of the program's
//     own boxes;
//   - the record is one complete synthesis (or the initial zeros), and only a click of
//     "Вычислить" changes it;
//   - no sample series is alive, and no busy cursor is left;
//   - the program is still responsive: no modal loop runs, and a posted call runs.
// Crashes and memory faults are the sanitizers' to find (the test runs in the ASan + UBSan
// tree too). KALVOR_MONKEY_RUN and KALVOR_MONKEY_ACTIONS change the random sequence and the number
// of actions; a failure prints the run number and the actions that led to it.
#include "CalcOpt.h"
#include "DCurve.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "Model.h"
#include "NumberText.h"
#include "SimulationForm.h"
#include "Synthesis.h"

#include <kalvor/Arith.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <bit>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using kalvor::MessageKind;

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

unsigned environmentNumber(const char *name, unsigned fallback) {
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const unsigned parsed = value.toUInt(&ok);
    return ok ? parsed : fallback;
}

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
    case MessageKind::File: // the monkey opens and saves no file
        return false;
    }
    return false;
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

class Monkey {
public:
    explicit Monkey(unsigned run) : random_(run) {
        program_.mainForm.setTaskWindows(&program_.calcOpt, &program_.dCurve, &program_.model);
        program_.mainForm.show();
    }

    // Runs `count` actions; returns the failure, or an empty string.
    QString run(unsigned count) {
        for (unsigned k = 0; k < count; ++k) {
            action_ = k + 1;
            const auto start = std::chrono::steady_clock::now();
            const TRegulatorData before = program_.mainForm.regulatorData();
            qsizetype boxesBefore = program_.messages.boxes.size();
            const bool dCurveWasVisible = program_.dCurve.isVisible();
            const Action action = act();
            if (action.dismissed)
                boxesBefore = 0;
            settle();
            const QString failure = check(action, before, boxesBefore, dCurveWasVisible);
            if (!failure.isEmpty())
                return QStringLiteral("action %1: %2").arg(k + 1).arg(failure);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
        return QStringLiteral("%1 error, %2 warning and %3 fault boxes, %4 new records, %5 sample "
                              "series obtained; the slowest action %6 ms (%7)")
            .arg(boxesOfKind_[0])
            .arg(boxesOfKind_[1])
            .arg(boxesOfKind_[2])
            .arg(syntheses_)
            .arg(kalvor::SeriesArray::obtained())
            .arg(slowest_ * 1000, 0, 'f', 0)
            .arg(slowestAction_);
    }

private:
    // What the checks need to know of an action.
    struct Action {
        int maxBoxes = 0;       // the most boxes its handler can show in sequence
        bool synthesis = false; // a click of "Вычислить"
        bool dismissed = false; // the recorded boxes were dismissed first
    };

    struct Program {
        kalvor::RecordedMessages messages;
        TMainForm mainForm{messages};
        TCalcOptForm calcOpt{mainForm.regulatorData(), messages};
        TDCurveForm dCurve{mainForm.regulatorData(), messages};
        TModelForm model{mainForm.regulatorData(), messages};
    };

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    void log(const QString &entry) {
        actionLog.push_back(QStringLiteral("%1: %2").arg(action_).arg(entry).toStdString());
    }

    QString windowName(const QWidget *widget) const {
        const QWidget *w = widget->window();
        if (w == &program_.mainForm)
            return QStringLiteral("MainForm");
        if (w == &program_.calcOpt)
            return QStringLiteral("CalcOptForm");
        if (w == &program_.dCurve)
            return QStringLiteral("DCurveForm");
        return QStringLiteral("ModelForm");
    }

    std::vector<QWidget *> visibleWindows() {
        std::vector<QWidget *> windows;
        for (QWidget *w : std::initializer_list<QWidget *>{&program_.mainForm, &program_.calcOpt,
                                                           &program_.dCurve, &program_.model})
            if (w->isVisible())
                windows.push_back(w);
        return windows;
    }

    QString digits(int most) {
        QString text;
        for (int n = 1 + pick(most); n > 0; --n)
            text += QChar(u'0' + pick(10));
        return text;
    }

    // A short text of the characters a user types into a number box: mostly a number as a
    // user writes one (in either separator), otherwise any string of digits, separators,
    // signs, exponent letters, blanks and letters. N boxes get at most four characters, so
    // that no computation takes long.
    QString randomText(bool stepCount) {
        if (stepCount) {
            static const QString alphabet = QStringLiteral("0123456789012345678901234-, e");
            QString text;
            for (int n = pick(5); n > 0; --n)
                text += alphabet[pick(static_cast<int>(alphabet.size()))];
            return text;
        }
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

    Action type() {
        std::vector<QLineEdit *> edits;
        for (QWidget *w : visibleWindows())
            for (QLineEdit *e : w->findChildren<QLineEdit *>())
                if (e->isVisible() && e->isEnabled())
                    edits.push_back(e);
        QLineEdit *edit = edits[static_cast<std::size_t>(pick(static_cast<int>(edits.size())))];
        const bool stepCount = edit->objectName() == QLatin1String("NEdit");
        const QString text = randomText(stepCount);
        const QString where =
            windowName(edit) + QLatin1Char('.') +
            (edit->objectName().isEmpty() ? QStringLiteral("ComboBox1 text") : edit->objectName());
        if (chance(0.1) && !stepCount) {
            // Pasted rather than typed: letters beyond Latin-1 too.
            const QString pasted = text + QStringLiteral("ж");
            edit->setText(pasted);
            log(QStringLiteral("paste \"%1\" into %2").arg(pasted, where));
        } else {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, text);
            log(QStringLiteral("type \"%1\" into %2").arg(text, where));
        }
        return {0, false};
    }

    Action click() {
        std::vector<QPushButton *> buttons;
        for (QWidget *w : visibleWindows())
            for (QPushButton *b : w->findChildren<QPushButton *>())
                // "Выход" of the main window ends the program: not a step of the monkey.
                if (b->isVisible() && b->objectName() != QLatin1String("QuitButton"))
                    buttons.push_back(b);
        if (buttons.empty())
            return repaint();
        QPushButton *button =
            buttons[static_cast<std::size_t>(pick(static_cast<int>(buttons.size())))];
        log(QStringLiteral("click %1.%2%3")
                .arg(windowName(button), button->objectName(),
                     button->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
        QTest::mouseClick(button, Qt::LeftButton);
        const bool synthesis = button->objectName() == QLatin1String("GetCoefButton");
        // "Вычислить" may warn of the constraints and then meet a fault computing the gains.
        return {synthesis ? 2 : 1, synthesis};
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
            return {1, false};
        }
        return {0, false};
    }

    Action closeTaskWindow() {
        std::vector<QWidget *> open;
        for (QWidget *w : visibleWindows())
            if (w != &program_.mainForm)
                open.push_back(w);
        if (open.empty())
            return chooseTask();
        QWidget *window = open[static_cast<std::size_t>(pick(static_cast<int>(open.size())))];
        log(QStringLiteral("close %1").arg(windowName(window)));
        window->close();
        return {0, false};
    }

    Action repaint() {
        log(QStringLiteral("repaint the windows"));
        for (QWidget *w : visibleWindows())
            w->repaint();
        return {0, false};
    }

    Action dismissBoxes() {
        log(QStringLiteral("dismiss the boxes"));
        program_.messages.clear();
        return {0, false, true};
    }

    Action act() {
        const int roll = pick(100);
        if (roll < 45)
            return type();
        if (roll < 80)
            return click();
        if (roll < 90)
            return chooseTask();
        if (roll < 95)
            return closeTaskWindow();
        if (roll < 98)
            return repaint();
        return dismissBoxes();
    }

    // Lets the events that the action posted run: paints, and the D-partition window's
    // report of a fault, which follows its paint.
    void settle() {
        for (int k = 0; k < 3; ++k)
            QCoreApplication::processEvents();
    }

    QString check(const Action &action, const TRegulatorData &before, qsizetype boxesBefore,
                  bool dCurveWasVisible) {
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
        }

        const TRegulatorData &record = program_.mainForm.regulatorData();
        if (!action.synthesis && !sameBits(record, before))
            return QStringLiteral("the record changed without a synthesis");
        if (!isCompleteSynthesis(record))
            return QStringLiteral("the record is not one complete synthesis");

        if (kalvor::SeriesArray::alive() != 0)
            return QStringLiteral("%1 sample series alive after the handler")
                .arg(kalvor::SeriesArray::alive());
        if (QApplication::overrideCursor() != nullptr)
            return QStringLiteral("the busy cursor stayed");
        if (QApplication::activeModalWidget() != nullptr)
            return QStringLiteral("a modal window is open");
        bool ran = false;
        QTimer::singleShot(0, &program_.mainForm, [&ran] { ran = true; });
        QCoreApplication::processEvents();
        if (!ran)
            return QStringLiteral("a posted call did not run");
        if (!program_.mainForm.isVisible())
            return QStringLiteral("the main window is gone");
        return QString();
    }

    std::mt19937 random_;
    Program program_;
    unsigned action_ = 0;
    double slowest_ = 0;
    QString slowestAction_;
    qsizetype boxesOfKind_[3] = {0, 0, 0};
    int syntheses_ = 0;
};

} // namespace

namespace {

QtMessageHandler testLogHandler = nullptr;

// The offscreen platform warns at every raise() of a window, and "Решить" raises one: a long
// run would reach Qt Test's limit of warnings, after which the summary line is dropped too.
void dropOffscreenRaiseWarning(QtMsgType type, const QMessageLogContext &context,
                               const QString &message) {
    if (type == QtWarningMsg && message == QLatin1String("This plugin does not support raise()"))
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
    runNumber = environmentNumber("KALVOR_MONKEY_RUN", 20261222);
    const unsigned actions = environmentNumber("KALVOR_MONKEY_ACTIONS", 5000);
    actionLog.clear();
    const auto start = std::chrono::steady_clock::now();
    Monkey monkey(runNumber);
    const QString failure = monkey.run(actions);
    if (!failure.isEmpty()) {
        printLog();
        QFAIL(qPrintable(QStringLiteral("run %1, %2").arg(runNumber).arg(failure)));
    }
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    qInfo("monkey: run %u, %u actions in %.1f s: %s", runNumber, actions, seconds,
          qPrintable(monkey.summary()));
}

QTEST_MAIN(TestMonkey)
#include "test_monkey.moc"
