#include "LongWork.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <exception>
#include <system_error>
#include <thread>

namespace kalvor {

ProgressPanel::ProgressPanel(QWidget &window, const QWidget &over)
    : QFrame(&window), label_(new QLabel(this)), bar_(new QProgressBar(this)) {
    setObjectName(QStringLiteral("ProgressPanel"));
    label_->setObjectName(QStringLiteral("ProgressLabel"));
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    // For a screen reader: what the panel is, and the stage as the description of its label
    // and bar, announced as it changes.
    setAccessibleName(QStringLiteral("Ход расчета"));
    label_->setAccessibleName(QStringLiteral("Стадия расчета"));
    bar_->setAccessibleName(QStringLiteral("Ход расчета"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    bar_->setRange(0, 0); // no measure of how far: a bar that keeps moving
    bar_->setTextVisible(false);
    label_->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    const QSize size(420, 64);
    const QRect area = over.geometry();
    setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    hide();
}

void ProgressPanel::setStage(const QString &stage) {
    label_->setText(stage);
    label_->setAccessibleDescription(stage);
    bar_->setAccessibleDescription(stage);
}

QString ProgressPanel::stage() const {
    return label_->text();
}

namespace {

// Drops the user's input to every window while it exists: a computation's handler is still
// running, as if it held the thread, and nothing typed or clicked meanwhile may act later.
class InputBlocker final : public QObject {
public:
    InputBlocker() { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }
    InputBlocker(const InputBlocker &) = delete;
    InputBlocker &operator=(const InputBlocker &) = delete;

protected:
    bool eventFilter(QObject *target, QEvent *event) override {
        if (inModalBox(target))
            return false;
        switch (event->type()) {
        case QEvent::Close:
            // A close request from the title bar is refused, not just left unhandled.
            event->ignore();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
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
};

// Passes the stages of the work to the panel's thread, and to the observer on the spot.
class PanelStages final : public WorkStages {
public:
    PanelStages(ProgressPanel &panel, const std::function<void(const QString &)> &observer)
        : panel_(panel), observer_(observer) {}

    void begin(const QString &stage) override {
        QMetaObject::invokeMethod(
            &panel_, [panel = &panel_, stage] { panel->setStage(stage); }, Qt::QueuedConnection);
        if (observer_)
            observer_(stage);
    }

private:
    ProgressPanel &panel_;
    const std::function<void(const QString &)> &observer_;
};

} // namespace

namespace {
int runningWork = 0; // touched on the user-interface thread only

class RunningWork {
public:
    RunningWork() { ++runningWork; }
    ~RunningWork() { --runningWork; }
    RunningWork(const RunningWork &) = delete;
    RunningWork &operator=(const RunningWork &) = delete;
};
} // namespace

bool workInProgress() {
    return runningWork > 0;
}

void runOffThread(ProgressPanel &panel, const std::function<void(WorkStages &)> &work,
                  const std::function<void(const QString &)> &observer) {
    const RunningWork running;
    const InputBlocker blocker;
    PanelStages stages(panel, observer);
    panel.setStage(QString());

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
        } catch (...) {
            failure = std::current_exception();
        }
    };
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
        worker.join();
    }

    showLater.stop();
    panel.hide();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kalvor
