#include "SimulationForm.h"

#include "Accessibility.h"
#include "Appearance.h"
#include "HandlerGuard.h"
#include "NumberText.h"
#include "PaintBox.h"
#include "PictureFiles.h"
#include "ToolTips.h"

#include <kalvor/Arith.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace kalvor {

namespace {
std::int64_t seriesObtained = 0;
std::int64_t seriesAlive = 0;

// Gives large series back to the system on a thread of its own, one after the other. It is
// started when the first large series is obtained, not when one is freed: a thread's stack
// could not be mapped while another series is being unmapped.
class SeriesFreeing {
public:
    // The one instance, never destroyed: its thread may still run when the program ends.
    static SeriesFreeing *instance() {
        static SeriesFreeing *const freeing = [] {
            try {
                return new SeriesFreeing;
            } catch (const std::system_error &) {
                return static_cast<SeriesFreeing *>(nullptr); // no thread: freed in place
            }
        }();
        return freeing;
    }

    // Takes `series` to free; false when it cannot (the caller frees it).
    bool take(double *series) noexcept {
        try {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(series);
        } catch (...) {
            return false;
        }
        wake_.notify_one();
        return true;
    }

private:
    SeriesFreeing() {
        std::thread([this] { run(); }).detach();
    }

    [[noreturn]] void run() {
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !waiting_.empty(); });
            double *series = waiting_.back();
            waiting_.pop_back();
            lock.unlock();
            delete[] series;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<double *> waiting_;
};

// From 64 MiB on, freeing costs milliseconds.
constexpr std::size_t kFreedAside = std::size_t{8} << 20;

// Freed series kept for the next ones of their size. A click computes on a thread of its own,
// and the allocator gives a thread's freed memory back to the system when it sees fit, which
// it does for some clicks and not for others: a click whose series are new memory then pays
// for each page it first touches, about 10,000 faults and a tenth of its time at N = 10^6.
// Kept here, the next click takes them again whatever the allocator decides. Only series of
// at least kSmallestKept elements are kept (the allocator keeps smaller ones itself), and no
// more than kKeptAtMost elements in all, the series of a click at N = 1.6·10^6.
constexpr std::size_t kSmallestKept = std::size_t{1} << 17;
constexpr std::size_t kKeptAtMost = std::size_t{8} << 20;

class SpareSeries {
public:
    // The one instance, never destroyed: series may be freed while the program ends.
    static SpareSeries &instance() {
        static SpareSeries *const spare = new SpareSeries;
        return *spare;
    }

    // A kept series of at least `size` elements, the smallest there is, with its capacity;
    // null when none is kept.
    std::pair<double *, std::size_t> take(std::size_t size) {
        const std::lock_guard lock(mutex_);
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->second >= size && (best == kept_.end() || it->second < best->second))
                best = it;
        if (best == kept_.end())
            return {nullptr, 0};
        const auto series = *best;
        kept_.erase(best);
        keptElements_ -= series.second;
        return series;
    }

    // Keeps `series` of `capacity` elements; false when it is not kept (the caller frees it).
    bool keep(double *series, std::size_t capacity) noexcept {
        if (capacity < kSmallestKept)
            return false;
        try {
            const std::lock_guard lock(mutex_);
            if (capacity > kKeptAtMost - keptElements_)
                return false;
            kept_.emplace_back(series, capacity);
            keptElements_ += capacity;
            return true;
        } catch (...) {
            return false;
        }
    }

    std::size_t keptElements() {
        const std::lock_guard lock(mutex_);
        return keptElements_;
    }

    // Frees every kept series.
    void release() {
        std::vector<std::pair<double *, std::size_t>> freed;
        {
            const std::lock_guard lock(mutex_);
            freed.swap(kept_);
            keptElements_ = 0;
        }
        for (const auto &series : freed)
            delete[] series.first;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<double *, std::size_t>> kept_;
    std::size_t keptElements_ = 0;
};

// A series of `size` elements: a kept one when there is one, or new memory.
std::pair<double *, std::size_t> obtainSeries(std::size_t size) {
    if (size >= kSmallestKept)
        if (const auto kept = SpareSeries::instance().take(size); kept.first)
            return kept;
    return {new double[size], size};
}
} // namespace

void checkSeriesMemory(int count, std::int32_t N) {
    if (seriesFit(count, N, availableMemory()))
        return;
    // The kept series are memory that the system counts as taken.
    SpareSeries::instance().release();
    if (!seriesFit(count, N, availableMemory()))
        throw std::bad_alloc();
}

SeriesArray::SeriesArray(std::int32_t N) {
    const std::size_t size = static_cast<std::size_t>(N < 0 ? 0 : N) + 1;
    const auto [series, capacity] = obtainSeries(size);
    data_.reset(series);
    size_ = capacity;
    ++seriesObtained;
    ++seriesAlive;
    if (size_ >= kFreedAside)
        SeriesFreeing::instance();
}

SeriesArray::~SeriesArray() {
    --seriesAlive;
    if (SpareSeries::instance().keep(data_.get(), size_)) {
        data_.release();
        return;
    }
    if (size_ < kFreedAside)
        return;
    if (SeriesFreeing *freeing = SeriesFreeing::instance(); freeing && freeing->take(data_.get()))
        data_.release();
}

std::int64_t SeriesArray::obtained() {
    return seriesObtained;
}

std::int64_t SeriesArray::alive() {
    return seriesAlive;
}

std::size_t SeriesArray::kept() {
    return SpareSeries::instance().keptElements();
}

QString tuningStage(int pass) {
    return QStringLiteral("Настройка коэффициента усиления: проход %1 из 3").arg(pass);
}

QString simulationStage() {
    return QStringLiteral("Моделирование переходного процесса");
}

QString drawingStage() {
    return QStringLiteral("Построение графика");
}

PictureInWork::PictureInWork(PaintBox &box, KeepChart keep)
    : image(box.pictureToDrawOn()), font(kalvor::chartFont()), width(box.width()),
      height(box.height()), box_(box), keep_(std::move(keep)) {}

PictureInWork::~PictureInWork() {
    if (discarded_)
        return;
    box_.showPicture(std::move(image));
    if (description_)
        box_.describePicture(*description_);
    if (drawn_ && keep_)
        keep_(std::move(kept_), std::move(samples_));
}

void PictureInWork::drawChart(Canvas *recorder, const TRegulatorData &data,
                              const SimulationInputs &inputs,
                              const std::array<ChartSeries, 4> &series, double min, double max,
                              const std::optional<ChartCaption> &caption,
                              std::optional<double> gain, WorkStages *progress) {
    const double tEnd = inputs.tEnd;
    const std::int32_t N = inputs.N;
    if (progress)
        progress->begin(drawingStage());
    const QString words = chartDescription(tEnd, N, series, caption, locale_, progress);
    description_ = interruptedChartDescription();
    if (keep_)
        kept_ =
            std::make_shared<KeptChart>(KeptChart{data, inputs, min, max, caption, false, gain});
    drawn_ = true;
    if (progress)
        progress->begin(drawingStage());
    DrawTimeHistory(image, font, width, height, recorder, tEnd, N, series, min, max, caption,
                    progress);
    description_ = words;
    if (kept_)
        kept_->complete = true;
    samples_ = keepChartSamples(data, inputs, series, min, max, caption);
}

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace kalvor

TSimulationForm::TSimulationForm(const TRegulatorData &data, kalvor::MessageSink &messages,
                                 QWidget *parent, const QString &objectName, const QString &caption,
                                 QRect outerGeometry, const kalvor::SimulationLayout &layout)
    : QWidget(parent), data_(data), messages_(messages) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setFont(kalvor::windowFont());
    kalvor::placeWindow(*this, outerGeometry.left(), outerGeometry.top(), outerGeometry.width(),
                        outerGeometry.height());

    const int x = layout.shift;
    using kalvor::addButton, kalvor::addEdit, kalvor::addLabel;
    Label1 = kalvor::addHeading(*this, QStringLiteral("Параметры расчета:"), 8 + x, 8,
                                12, // 9 point at 96 pixels per inch
                                "Label1");
    Label2 = addLabel(*this, QStringLiteral("y(0) ="), 16 + x, 40, "Label2");
    y0Edit = addEdit(*this, "y0Edit", 56 + x, 32, 65, QStringLiteral("10"));
    Label3 = addLabel(*this, QStringLiteral("y'(0) ="), 144 + x, 40, "Label3");
    y1Edit = addEdit(*this, "y1Edit", 192 + x, 32, 65, QStringLiteral("3"));
    Label6 = addLabel(*this, QStringLiteral("tкон ="), 280 + x, 40, "Label6");
    t1Edit = addEdit(*this, "t1Edit", 320 + x, 32, 65, QStringLiteral("5"));
    Label4 = addLabel(*this, QStringLiteral("N ="), 408 + x, 40, "Label4");
    NEdit = addEdit(*this, "NEdit", 440 + x, 32, 49, QStringLiteral("50"));
    CalcButton =
        addButton(*this, "CalcButton", layout.buttonLeft, 32, 75, QStringLiteral("Рассчитать"));
    ExitButton = addButton(*this, "ExitButton", layout.buttonLeft, 32, 75, QStringLiteral("Выход"));
    ExitButton->hide();
    pbox = new kalvor::PaintBox(this, 8 + x, 72, 593, 377);
    pbox->setObjectName(QStringLiteral("pbox"));
    pbox->setFileMessages(&messages_);
    progress = new kalvor::ProgressPanel(*this, *pbox);
    chartRecord_ = new kalvor::ChartRecord(this);
    chartRecord_->setFileMessages(&messages_);
    new kalvor::ChartExplorer(*pbox, *chartRecord_, this);

    kalvor::tieLabel(*Label2, *y0Edit, QStringLiteral("Значение выхода в момент 0"));
    kalvor::tieLabel(*Label3, *y1Edit, QStringLiteral("Производная выхода в момент 0"));
    kalvor::tieLabel(*Label6, *t1Edit, QStringLiteral("Конечное время расчета"));
    kalvor::tieLabel(*Label4, *NEdit, QStringLiteral("Число шагов интегрирования"));

    setTabOrder(y0Edit, y1Edit);
    setTabOrder(y1Edit, t1Edit);
    if (layout.calcBeforeN) {
        setTabOrder(t1Edit, CalcButton);
        setTabOrder(CalcButton, NEdit);
        setTabOrder(NEdit, ExitButton);
    } else {
        setTabOrder(t1Edit, NEdit);
        setTabOrder(NEdit, CalcButton);
        setTabOrder(CalcButton, ExitButton);
    }

    // The picture comes after the controls.
    setTabOrder(ExitButton, pbox);
    kalvor::hideByEscape(*this);

    connect(CalcButton, &QPushButton::clicked, this, &TSimulationForm::CalcButtonClick);
    connect(ExitButton, &QPushButton::clicked, this, &TSimulationForm::ExitButtonClick);
    auto *again = new QAction(QStringLiteral("Рассчитать заново"), this);
    again->setObjectName(QStringLiteral("recomputeAction"));
    again->setShortcut(QKeySequence(Qt::Key_F5));
    again->setShortcutContext(Qt::WindowShortcut);
    connect(again, &QAction::triggered, this, &TSimulationForm::recompute);
    addAction(again);
    pbox->setRecompute([this] { recompute(); });
    kalvor::addToolTips(*this);
}

void TSimulationForm::CalcButtonClick() {
    // Only the shown button of the pair acts, and none while a computation runs: an
    // accessibility client's action reaches a hidden button too, and reaches any button while
    // the input is dropped.
    if (kalvor::workInProgress() || !CalcButton->isVisibleTo(this))
        return;
    kalvor::guardHandler(messages_, [this] {
        using namespace kalvor;
        // Each text is converted right after it is taken; the first that does not convert
        // ends the click before anything is computed.
        const QLocale locale;
        QLineEdit *wrong = NEdit;
        const auto numbers = readNumbers({y0Edit, y1Edit, t1Edit}, locale, &wrong);
        const std::optional<std::int32_t> N = numbers ? readInteger(NEdit->text()) : std::nullopt;
        if (!N || (*N < 0 && refusesNegativeN())) {
            messages_.error(QStringLiteral("Не введено или неверно введено число!"));
            pointAtWrongNumber(*wrong);
            return;
        }

        const std::vector<double> &v = *numbers;
        resultCaption_.reset();
        const SimulationInputs inputs{v[0], v[1], v[2], *N};
        compute(inputs);
        emit computed(inputs);

        swapButtons(*CalcButton, *ExitButton);
        QString words = QStringLiteral("График построен: %1.").arg(pbox->accessibleName());
        if (resultCaption_)
            words += QLatin1Char(' ') + *resultCaption_;
        announce(*this, words);
    });
}

void TSimulationForm::swapButtons(QPushButton &shown, QPushButton &hidden) {
    // The other button takes the place of the shown one, and its focus: the keyboard stays where
    // it was instead of falling to the first box of the window.
    hidden.show();
    if (shown.hasFocus())
        hidden.setFocus(Qt::OtherFocusReason);
    shown.hide();
}

void TSimulationForm::keepChart(std::shared_ptr<const kalvor::KeptChart> chart,
                                std::shared_ptr<const kalvor::ChartSamples> samples) {
    using namespace kalvor;
    // The series are computed again for each file, from the click's record and inputs.
    const DrawingPreparation prepare =
        chart ? DrawingPreparation([this, chart]() -> std::optional<PictureDrawing> {
            std::shared_ptr<const ChartData> series = seriesOf(*chart);
            if (!series)
                return std::nullopt;
            return chartDrawing(chart, std::move(series));
        })
              : DrawingPreparation();
    pbox->setPictureDrawing(PictureDrawing());
    pbox->setDrawingPreparation(prepare);
    if (!chart || !chart->complete) {
        pbox->setDataSaving({});
        chartRecord_->show(nullptr, {}, {});
        return;
    }
    const std::function<void()> saveData = [this, chart] {
        guardHandler(messages_, [&] {
            saveDataAs(
                this, dataFileName(),
                [this, chart](WorkStages &stages) {
                    std::shared_ptr<const ChartData> series =
                        computeSeries(chart->data, chart->inputs, stages);
                    return DataColumns{dataColumns(*chart, *series), std::move(series)};
                },
                static_cast<std::int64_t>(chart->inputs.N) + 1, *progress, messages_,
                stageObserver_);
        });
    };
    pbox->setDataSaving(saveData);
    chartRecord_->show(std::move(samples), prepare, saveData);
}

std::shared_ptr<const kalvor::ChartData> TSimulationForm::seriesOf(const kalvor::KeptChart &chart) {
    using namespace kalvor;
    std::shared_ptr<const ChartData> series;
    WorkPlan plan = clickPlan(chart.inputs.N);
    plan.resize(plan.size() - 2); // not the chart's words and the chart
    guardHandler(messages_, [&] {
        series = waitForWork(
            *progress,
            [&](WorkStages &stages) { return computeSeries(chart.data, chart.inputs, stages); },
            stageObserver_, plan);
    });
    return series;
}

void TSimulationForm::runOffThread(kalvor::PictureInWork &picture, const kalvor::WorkPlan &plan,
                                   const std::function<void(kalvor::WorkStages &)> &work) {
    try {
        kalvor::runOffThread(*progress, work, stageObserver_, plan);
    } catch (const kalvor::WorkStopped &) {
        picture.discard();
        throw;
    }
}

void TSimulationForm::ExitButtonClick() {
    if (kalvor::workInProgress() || !ExitButton->isVisibleTo(this))
        return;
    kalvor::guardHandler(messages_, [this] {
        swapButtons(*ExitButton, *CalcButton);
        close();
    });
}

void TSimulationForm::startAfresh() {
    if (ExitButton->isVisibleTo(this))
        swapButtons(*ExitButton, *CalcButton);
    close();
    pbox->clear();
}

void TSimulationForm::recompute() {
    if (kalvor::workInProgress())
        return;
    if (ExitButton->isVisibleTo(this))
        swapButtons(*ExitButton, *CalcButton);
    CalcButtonClick();
}
