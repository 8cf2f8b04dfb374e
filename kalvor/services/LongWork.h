#pragma once

#include "WorkProgress.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kalvor {

// Where a long computation says which stage it has reached and how far it is, and learns
// whether it is to stop. Called on the thread that computes.
class WorkStages : public WorkProgress {
public:
    // Begins the part `part` of the work's plan (see runOffThread), the one after the part
    // begun before. The panel names `stage`, and the observer is told it, when it differs
    // from the stage before. Work without a plan may begin any part.
    virtual void begin(WorkPart part, const QString &stage) = 0;
    // Names the stage of work that has no plan (the writing of a file).
    virtual void begin(const QString &stage) = 0;
    // Whether the work is to stop: "Отменить" or Escape was pressed, or its window or the
    // program is being closed. advance() answers the same.
    virtual bool stopRequested() const = 0;
};

// The progress indicator of a window that computes: the name of the current stage over a bar
// that tells how far the whole computation is, and the button "Отменить", which stops it.
// Hidden until a computation has run for a while.
class ProgressPanel final : public QFrame {
    Q_OBJECT
public:
    // Centred over `over`, a sibling in the same window.
    ProgressPanel(QWidget &window, const QWidget &over);

    // A screen reader says each stage as it begins while the panel shows.
    void setStage(const QString &stage);
    QString stage() const;

    // How far the computation is, in whole percent; nullopt for work that cannot tell (the
    // bar then keeps moving).
    void setPercent(std::optional<int> percent);
    std::optional<int> percent() const;

    QPushButton *cancelButton() const { return cancel_; }

    // Gives the focus back to the control that had it before the panel showed, if "Отменить"
    // still has it.
    void giveBackFocus();

signals:
    // "Отменить" was pressed.
    void cancelRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QLabel *label_;
    QProgressBar *bar_;
    QPushButton *cancel_;
    QPointer<QWidget> focusBefore_;
    QElapsedTimer barReported_; // when a screen reader was last told the bar's value
};

// How often at most a screen reader is told how far the bar is.
inline constexpr int kBarReportMs = 1000;

// Whether a computation runs off the user-interface thread now, its handler waiting. The
// click handlers drop what reaches them meanwhile by ways other than the input that is
// dropped: the actions of an accessibility client (a screen reader presses buttons through
// them, and the waiting handler's event loop carries them out).
bool workInProgress();

// Whether the thread of a computation is still computing: it stops being so before the
// handler, which waits for it, goes on.
bool workComputing();

// How long a computation runs before its progress indicator is shown.
inline constexpr int kProgressDelayMs = 300;

// The parts of a computation in the order in which it begins them (WorkStages::begin), each
// with its cost: the bar crosses each part in proportion to its cost, and stands at 100 % when
// work that has begun every part of its plan, in order, ends. An empty plan gives a bar that
// keeps moving. A part begun out of the plan's order fails an assertion in a debug build;
// otherwise the bar skips to it, or stays where it is for a part that the plan does not hold.
using WorkPlan = std::vector<PlannedPart>;

// Whether `begun` is the plan's parts, in its order.
bool followsPlan(const std::vector<WorkPart> &begun, const WorkPlan &plan);

// The parts that the last work that ran begun, in order, whether it ended or was stopped
// (tests).
std::vector<WorkPart> partsOfLastWork();

// Runs `work` on a thread of its own while the calling handler waits for it, and returns
// when it has ended; what it threw is thrown again here. Meanwhile the program's windows
// keep painting but their controls take no input: clicks, keys and wheel turns that arrive are
// dropped, not kept for later; a window closed meanwhile is closed once the work has ended. A
// screen reader still gets the keys first (its own commands work). The panel's "Отменить" has
// the focus while it shows. After kProgressDelayMs `panel` shows the stage that the work has
// begun, and how far the work is after `plan`. `observer`, when given, is told each stage on the
// computing thread too.
//
// The work is asked to stop (WorkStages::stopRequested) by the panel's "Отменить", by Escape
// in the panel's window, by closing that window, and by closing the main window (a window
// that ends the program when closed) or a request to end the program (an application quit,
// a logout of the desktop session). Work that stopped throws WorkStopped, which comes back
// here as any exception does, and is said to a screen reader ("Расчёт остановлен"). When the
// work has ended, every window closed meanwhile is closed again, a main window last, and a
// request to end the program is made again, now that nothing holds them.
//
// The work must not touch widgets: it reads copies of what it needs and hands back its
// results, which the handler puts on the screen.
void runOffThread(ProgressPanel &panel, const std::function<void(WorkStages &)> &work,
                  const std::function<void(const QString &)> &observer = {},
                  const WorkPlan &plan = {});

// The same for work that returns a value.
template <class Work>
auto waitForWork(ProgressPanel &panel, Work &&work,
                 const std::function<void(const QString &)> &observer = {},
                 const WorkPlan &plan = {}) -> std::invoke_result_t<Work, WorkStages &> {
    using Result = std::invoke_result_t<Work, WorkStages &>;
    if constexpr (std::is_void_v<Result>) {
        runOffThread(panel, std::forward<Work>(work), observer, plan);
    } else {
        std::optional<Result> result;
        runOffThread(
            panel, [&](WorkStages &stages) { result.emplace(work(stages)); }, observer, plan);
        return std::move(*result);
    }
}

} // namespace kalvor
