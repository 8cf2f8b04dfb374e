#include "LongWork.h"

#include "Accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <exception>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

namespace kalvor {

namespace {

const QString cancelDescription =
    QStringLiteral("Остановить расчет: окно останется таким, каким было до него");

} // namespace

ProgressPanel::ProgressPanel(QWidget &window, const QWidget &over)
    : QFrame(&window), label_(new QLabel(this)), bar_(new QProgressBar(this)),
      cancel_(new QPushButton(QStringLiteral("Отменить"), this)) {
    setObjectName(QStringLiteral("ProgressPanel"));
    label_->setObjectName(QStringLiteral("ProgressLabel"));
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    // For a screen reader: what the panel is, the stage as the description of its label and
    // bar, the bar's value as how far the computation is; each announced as it changes.
    setAccessibleName(QStringLiteral("Ход расчета"));
    label_->setAccessibleName(QStringLiteral("Стадия расчета"));
    bar_->setAccessibleName(QStringLiteral("Ход расчета"));
    cancel_->setAccessibleName(QStringLiteral("Отменить"));
    cancel_->setAccessibleDescription(cancelDescription);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    // "Отменить" joins the tab order and takes the focus while the panel shows (the one control
    // that acts during the work), and gives it back afterwards; Escape cancels as well. The
    // window's own tab order stays as it is.
    setFocusPolicy(Qt::NoFocus);
    cancel_->setFocusPolicy(Qt::NoFocus);
    cancel_->setAutoDefault(false);
    label_->setAlignment(Qt::AlignCenter);
    bar_->setFormat(QStringLiteral("%p %"));
    setPercent(std::nullopt);
    connect(cancel_, &QPushButton::clicked, this, &ProgressPanel::cancelRequested);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(label_);
    auto *row = new QHBoxLayout;
    row->addWidget(bar_, 1);
    row->addWidget(cancel_);
    layout->addLayout(row);
    const QSize size(420, 76);
    const QRect area = over.geometry();
    setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    hide();
}

void ProgressPanel::setStage(const QString &stage) {
    const bool changed = stage != label_->text();
    label_->setText(stage);
    label_->setAccessibleDescription(stage);
    bar_->setAccessibleDescription(stage);
    // "Отменить" takes the focus as the panel shows, and a screen reader then says the focus
    // over a notice of the stage given at the same moment: the button says the stage too.
    cancel_->setAccessibleDescription(
        stage.isEmpty() ? cancelDescription : stage + QStringLiteral(". ") + cancelDescription);
    // Said while the panel shows: a computation that ends before it appears is not talked over.
    if (changed && isVisible() && !stage.isEmpty())
        announce(*this, stage);
}

void ProgressPanel::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    QWidget *focused = window()->focusWidget();
    if (focused != cancel_)
        focusBefore_ = focused;
    cancel_->setFocusPolicy(Qt::StrongFocus);
    cancel_->setFocus(Qt::OtherFocusReason);
    if (!stage().isEmpty())
        announce(*this, stage());
}

void ProgressPanel::hideEvent(QHideEvent *event) {
    QFrame::hideEvent(event);
    cancel_->setFocusPolicy(Qt::NoFocus);
}

void ProgressPanel::giveBackFocus() {
    // Before the panel hides, so that the focus goes straight back instead of through the
    // next control in the chain.
    if (window()->focusWidget() == cancel_ && focusBefore_ && focusBefore_->isVisibleTo(window()) &&
        focusBefore_->isEnabled())
        focusBefore_->setFocus(Qt::OtherFocusReason);
    focusBefore_ = nullptr;
}

QString ProgressPanel::stage() const {
    return label_->text();
}

void ProgressPanel::setPercent(std::optional<int> percent) {
    if (!percent) {
        bar_->setRange(0, 0); // no measure of how far: a bar that keeps moving
        bar_->setTextVisible(false);
        return;
    }
    bar_->setRange(0, 100);
    bar_->setTextVisible(true);
    const int value = std::clamp(*percent, 0, 100);
    if (value == bar_->value())
        return;
    bar_->setValue(value);
    // Announced, as QProgressBar itself tells a screen reader nothing of a new value; at most
    // once in kBarReportMs: a screen reader handles each report, and a report of every percent
    // keeps it seconds behind, its own commands and the stages waiting.
    if (value < 100 && barReported_.isValid() && barReported_.elapsed() < kBarReportMs)
        return;
    barReported_.start();
    QAccessibleValueChangeEvent event(bar_, value);
    QAccessible::updateAccessibility(&event);
}

std::optional<int> ProgressPanel::percent() const {
    if (bar_->maximum() == 0)
        return std::nullopt;
    return bar_->value();
}

namespace {

// What one run of work shares between the thread that computes and the handler's thread.
struct Run {
    std::atomic<bool> stop{false};
    std::atomic<int> permille{0}; // of the whole plan

    // The handler's side.
    QPointer<QWidget> window;                  // the window whose work this is
    std::vector<QPointer<QWidget>> closeAgain; // windows closed meanwhile, closed afterwards
    bool endProgramAgain = false;              // a request to end the program made meanwhile

    void endProgram() {
        endProgramAgain = true;
        stop = true;
    }
};

std::atomic<bool> computing{false};

// The top-level widget that an event for `target` is meant for: a window, or the platform
// window of one; nullptr for anything else.
QWidget *windowOf(QObject *target) {
    if (auto *widget = qobject_cast<QWidget *>(target))
        return widget->isWindow() ? widget : nullptr;
    if (auto *platformWindow = qobject_cast<QWindow *>(target)) {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->windowHandle() == platformWindow)
                return window;
    }
    return nullptr;
}

// Whether `target` is `window` or lies within it.
bool within(QObject *target, const QWidget *window) {
    if (!window)
        return false;
    if (auto *widget = qobject_cast<QWidget *>(target))
        return widget->window() == window;
    return target == static_cast<QObject *>(window->windowHandle());
}

// Drops the user's input to every window while it exists: a computation's handler is still
// running, as if it held the thread, and nothing typed or clicked meanwhile may act later.
// What stops the work gets through: the panel's "Отменить", Escape in the working window,
// closing that window, closing the main window and a request to end the program.
class InputBlocker final : public QObject {
public:
    InputBlocker(Run &run, ProgressPanel &panel) : run_(run), panel_(panel) {
        qApp->installEventFilter(this);
    }
    ~InputBlocker() override { qApp->removeEventFilter(this); }
    InputBlocker(const InputBlocker &) = delete;
    InputBlocker &operator=(const InputBlocker &) = delete;

protected:
    bool eventFilter(QObject *target, QEvent *event) override {
        if (inModalBox(target))
            return false;
        switch (event->type()) {
        case QEvent::Close:
            closeRequested(windowOf(target));
            // Refused for now, not just left unhandled: the window closes once the work ends.
            event->ignore();
            return true;
        case QEvent::Quit:
            if (target == qApp) {
                run_.endProgram();
                return true;
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return !reachesCancelButton(target, static_cast<QMouseEvent &>(*event));
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return !keyGoesOn(target, static_cast<QKeyEvent &>(*event));
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

private:
    // Every window closed meanwhile is closed once the work has ended. Closing the working
    // window stops its work; closing the main window, the one whose closing ends the program,
    // stops the work too; other windows wait for the work.
    void closeRequested(QWidget *window) {
        if (!window || window->windowType() != Qt::Window)
            return;
        if (std::find(run_.closeAgain.begin(), run_.closeAgain.end(), window) ==
            run_.closeAgain.end())
            run_.closeAgain.emplace_back(window);
        if (window == run_.window || window->testAttribute(Qt::WA_QuitOnClose))
            run_.stop = true;
    }

    // Where a key goes during the work. On its way to a platform window it goes on: the
    // accessibility bridge, whose filter of the application comes after this one, hands it to a
    // screen reader first, which may keep it (its own commands) or give it back; the window then
    // passes it on to its focused control, where it comes here again. There it is dropped, with
    // the keys that stop the work acting: Escape in the working window, and the keys that press
    // "Отменить" when it has the focus; Tab and Shift+Tab keep the focus on "Отменить".
    bool keyGoesOn(QObject *target, const QKeyEvent &event) {
        if (target->isWindowType())
            return true;
        const bool press = event.type() == QEvent::KeyPress;
        if (!within(target, run_.window))
            return false;
        QPushButton *cancel = panel_.cancelButton();
        switch (event.key()) {
        case Qt::Key_Escape:
            if (press)
                run_.stop = true;
            return false;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (press && cancel->isVisible())
                cancel->setFocus(Qt::TabFocusReason);
            return false;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
            return target == cancel && cancel->isVisible() && event.modifiers() == Qt::NoModifier;
        default:
            return false;
        }
    }

    // The mouse reaches "Отменить": on its way through the platform window when it points
    // at the button or the button is held down, then at the button itself.
    bool reachesCancelButton(QObject *target, const QMouseEvent &event) const {
        QPushButton *cancel = panel_.cancelButton();
        if (target == cancel)
            return true;
        if (!run_.window || target != static_cast<QObject *>(run_.window->windowHandle()))
            return false;
        if (cancel->isDown())
            return true;
        QWidget *hit = run_.window->childAt(event.position().toPoint());
        return cancel->isVisible() && hit == cancel;
    }

    // A modal box opened while the work runs (a fault that another window reports after a
    // paint) must be answerable, or the handler could never go on.
    static bool inModalBox(QObject *target) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return false;
        if (auto *widget = qobject_cast<QWidget *>(target))
            return widget->window() == modal;
        return target == static_cast<QObject *>(modal->windowHandle());
    }

    Run &run_;
    ProgressPanel &panel_;
};

// Passes the stages of the work to the panel's thread, and to the observer on the spot; keeps
// how far the whole plan is.
class PanelStages final : public WorkStages {
public:
    PanelStages(Run &run, ProgressPanel &panel, const WorkPlan &plan,
                const std::function<void(const QString &)> &observer)
        : run_(run), panel_(panel), plan_(plan), observer_(observer),
          total_(std::accumulate(plan.begin(), plan.end(), 0.0,
                                 [](double sum, const PlannedPart &p) { return sum + p.cost; })) {}

    void begin(WorkPart part, const QString &stage) override {
        begun_.push_back(part);
        if (!plan_.empty()) {
            // The parts are begun in the plan's order.
            std::size_t at = next_;
            while (at < plan_.size() && plan_[at].part != part)
                ++at;
            assert(at == next_ && "a part begun out of its plan's order");
            if (at < plan_.size()) {
                before_ = 0;
                for (std::size_t i = 0; i < at; ++i)
                    before_ += plan_[i].cost;
                current_ = at;
                next_ = at + 1;
            }
            record(before_);
        }
        show(stage);
    }

    void begin(const QString &stage) override {
        assert(plan_.empty() && "a stage without a part begun in planned work");
        show(stage);
    }

    // The work has ended as it was to: the bar stands at its end when the work has begun the
    // parts of its plan.
    void finish() {
        assert(plan_.empty() || followsPlan(begun_, plan_));
        if (!plan_.empty() && followsPlan(begun_, plan_))
            run_.permille.store(1000, std::memory_order_relaxed);
    }

    const std::vector<WorkPart> &begun() const { return begun_; }

    bool advance(std::int64_t done, std::int64_t total) noexcept override {
        if (current_ < plan_.size() && total > 0)
            record(before_ + plan_[current_].cost *
                                 double(std::clamp(done, std::int64_t{0}, total)) / double(total));
        return stopRequested();
    }

    bool stopRequested() const override { return run_.stop.load(std::memory_order_relaxed); }

private:
    void show(const QString &stage) {
        if (stage == stage_)
            return;
        stage_ = stage;
        QMetaObject::invokeMethod(
            &panel_, [panel = &panel_, stage] { panel->setStage(stage); }, Qt::QueuedConnection);
        if (observer_)
            observer_(stage);
    }

    void record(double costDone) {
        if (total_ <= 0)
            return;
        const int permille = static_cast<int>(costDone / total_ * 1000);
        // The bar never goes back.
        if (permille > run_.permille.load(std::memory_order_relaxed))
            run_.permille.store(std::min(permille, 1000), std::memory_order_relaxed);
    }

    Run &run_;
    ProgressPanel &panel_;
    const WorkPlan &plan_;
    const std::function<void(const QString &)> &observer_;
    const double total_;
    static constexpr std::size_t kNoPart = std::size_t(-1);
    std::size_t current_ = kNoPart; // the part of the plan now running
    std::size_t next_ = 0;          // the part of the plan expected next
    double before_ = 0;             // the cost of the parts before the current one
    std::vector<WorkPart> begun_;   // the parts begun, in order
    QString stage_;
};

int runningWork = 0;                 // touched on the user-interface thread only
std::vector<WorkPart> lastWorkParts; // the same

class RunningWork {
public:
    RunningWork() { ++runningWork; }
    ~RunningWork() { --runningWork; }
    RunningWork(const RunningWork &) = delete;
    RunningWork &operator=(const RunningWork &) = delete;
};

// Whether the work ended because it was asked to stop.
bool stoppedWork(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const WorkStopped &) {
        return true;
    } catch (...) {
        return false;
    }
}

// How often the handler's thread reads how far the work is.
constexpr int kProgressPollMs = 50;

} // namespace

bool followsPlan(const std::vector<WorkPart> &begun, const WorkPlan &plan) {
    return std::equal(
        begun.begin(), begun.end(), plan.begin(), plan.end(),
        [](WorkPart part, const PlannedPart &planned) { return part == planned.part; });
}

std::vector<WorkPart> partsOfLastWork() {
    return lastWorkParts;
}

bool workInProgress() {
    return runningWork > 0;
}

bool workComputing() {
    return computing.load();
}

void runOffThread(ProgressPanel &panel, const std::function<void(WorkStages &)> &work,
                  const std::function<void(const QString &)> &observer, const WorkPlan &plan) {
    const RunningWork running;
    Run run;
    run.window = panel.window();
    const InputBlocker blocker(run, panel);
    PanelStages stages(run, panel, plan, observer);
    panel.setStage(QString());
    panel.setPercent(plan.empty() ? std::nullopt : std::optional(0));

    // Everything connected here lives as long as this call.
    QObject context;
    QObject::connect(&panel, &ProgressPanel::cancelRequested, &context,
                     [&run] { run.stop = true; });
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        // The desktop session is ending: the program ends too, as soon as the work has stopped.
        QObject::connect(gui, &QGuiApplication::commitDataRequest, &context,
                         [&run] { run.endProgram(); });

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &panel, [&] {
        if (!plan.empty())
            panel.setPercent(run.permille.load(std::memory_order_relaxed) / 10);
    });
    poll.start(kProgressPollMs);
    QTimer showLater;
    showLater.setSingleShot(true);
    QObject::connect(&showLater, &QTimer::timeout, &panel, [&panel] {
        panel.raise();
        panel.show();
    });
    showLater.start(kProgressDelayMs);

    QEventLoop loop;
    std::exception_ptr failure;
    const auto body = [&] {
        // The fault flags of the floating-point environment belong to the thread that runs
        // this: the work clears and tests them around every library call it makes here.
        try {
            work(stages);
            stages.finish();
        } catch (...) {
            failure = std::current_exception();
        }
        computing = false;
    };
    computing = true;
    std::thread worker;
    try {
        worker = std::thread([&] {
            body();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error &) {
        // No thread to be had: the work runs here, the windows unpainted until it ends.
        body();
    }
    if (worker.joinable()) {
        loop.exec();
        // The loop also ends when the program is told to exit: the work is not waited for.
        run.stop = true;
        worker.join();
    }

    poll.stop();
    showLater.stop();
    if (!plan.empty()) // where the bar ended
        panel.setPercent(run.permille.load(std::memory_order_relaxed) / 10);
    lastWorkParts = stages.begun();
    panel.giveBackFocus();
    panel.hide();
    if (failure && stoppedWork(failure) && run.window)
        announce(*run.window, QStringLiteral("Расчёт остановлен"));
    // The windows that end the program last, so that the others are closed first.
    std::stable_partition(run.closeAgain.begin(), run.closeAgain.end(), [](const auto &window) {
        return window && !window->testAttribute(Qt::WA_QuitOnClose);
    });
    for (const QPointer<QWidget> &window : run.closeAgain)
        if (window)
            QMetaObject::invokeMethod(
                window.data(), [window = window.data()] { window->close(); }, Qt::QueuedConnection);
    if (run.endProgramAgain)
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kalvor
