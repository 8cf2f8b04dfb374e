#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QLabel;
class QProgressBar;

namespace kalvor {

// Where a long computation says which stage it has reached. Called on the thread that
// computes.
class WorkStages {
public:
    virtual ~WorkStages() = default;
    virtual void begin(const QString &stage) = 0;
};

// The progress indicator of a window that computes: the name of the current stage over a
// bar that keeps moving (the library's calls cannot tell how far they are). Hidden until a
// computation has run for a while.
class ProgressPanel final : public QFrame {
    Q_OBJECT
public:
    // Centred over `over`, a sibling in the same window.
    ProgressPanel(QWidget &window, const QWidget &over);

    void setStage(const QString &stage);
    QString stage() const;

private:
    QLabel *label_;
    QProgressBar *bar_;
};

// Whether a computation runs off the user-interface thread now, its handler waiting. The
// click handlers drop what reaches them meanwhile by ways other than the input that is
// dropped: the actions of an accessibility client (a screen reader presses buttons through
// them, and the waiting handler's event loop carries them out).
bool workInProgress();

// How long a computation runs before its progress indicator is shown.
inline constexpr int kProgressDelayMs = 300;

// Runs `work` on a thread of its own while the calling handler waits for it, and returns
// when it has ended; what it threw is thrown again here. Meanwhile the program's windows
// keep painting but take no input: clicks, keys, wheel turns and close requests that arrive
// are dropped, not kept for later. After kProgressDelayMs `panel` shows the stage that the
// work has begun. `observer`, when given, is told each stage on the computing thread too.
//
// The work must not touch widgets: it reads copies of what it needs and hands back its
// results, which the handler puts on the screen.
void runOffThread(ProgressPanel &panel, const std::function<void(WorkStages &)> &work,
                  const std::function<void(const QString &)> &observer = {});

// The same for work that returns a value.
template <class Work>
auto waitForWork(ProgressPanel &panel, Work &&work,
                 const std::function<void(const QString &)> &observer = {})
    -> std::invoke_result_t<Work, WorkStages &> {
    using Result = std::invoke_result_t<Work, WorkStages &>;
    if constexpr (std::is_void_v<Result>) {
        runOffThread(panel, std::forward<Work>(work), observer);
    } else {
        std::optional<Result> result;
        runOffThread(
            panel, [&](WorkStages &stages) { result.emplace(work(stages)); }, observer);
        return std::move(*result);
    }
}

} // namespace kalvor
