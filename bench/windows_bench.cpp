// The whole click of the optimal control and the gain-tuning window, from reading the boxes
// to the chart on the paint box, at the default N = 50 and at N = 10^6, each beside its
// floors: the same work with the library's integrators replaced by their plain twins
// (PlainTwins.h, TwinRuns.h), built at -O2 (floor-O2) and at -O3 (floor-O3), each checked
// once to give the same bits. Goal: a click within 1.05 times its faster floor, run
// interleaved (--benchmark_enable_random_interleaving=true), medians compared
// (scripts/bench-clicks.sh). Timed by the clock on the wall: a click computes on a thread of
// its own while the handler's thread, which the CPU time would count, waits.
// And the chart alone, per drawn segment.
#include "Appearance.h"
#include "BusyCursor.h"
#include "CalcOpt.h"
#include "Canvas.h"
#include "CountedMessages.h"
#include "Model.h"
#include "NumberText.h"
#include "OptimalControl.h"
#include "PaintBox.h"
#include "PictureInWork.h"
#include "SeriesMemory.h"
#include "Synthesis.h"
#include "TimeHistory.h"
#include "Tuning.h"
#include "TwinRuns.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QLocale>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The page faults of the process so far: a click whose memory is new to the process pays
// for every page it first touches.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Reports the page faults per iteration since `before`.
void countFaults(benchmark::State &state, long before) {
    state.counters["faults"] =
        benchmark::Counter(double(minorFaults() - before), benchmark::Counter::kAvgIterations);
}

// The record of the default synthesis (q 0.15, a1 3, a2 2.5, b0 6, b1 0.1).
TRegulatorData defaultRecord() {
    return kalvor::synthesize(0.15, 3, 2.5, 6, 0.1);
}

template <class Form> void click(benchmark::State &state) {
    const TRegulatorData data = defaultRecord();
    CountedMessages messages;
    Form form(data, messages);
    form.template findChild<QLineEdit *>("NEdit")->setText(QString::number(state.range(0)));
    const long faults = minorFaults();
    for (auto _ : state) {
        form.CalcButtonClick();
        state.PauseTiming();
        form.ExitButtonClick(); // back to the ready state
        state.ResumeTiming();
    }
    countFaults(state, faults);
    if (messages.count != 0)
        state.SkipWithError(qPrintable(messages.last));
}

void BM_CalcOptClick(benchmark::State &state) {
    click<TCalcOptForm>(state);
}
BENCHMARK(BM_CalcOptClick)->Arg(50)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelClick(benchmark::State &state) {
    click<TModelForm>(state);
}
BENCHMARK(BM_ModelClick)->Arg(50)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The floors: the work of a click on the plain twins -------------------------------

// The inputs of the windows' default texts.
constexpr double kY0 = 10, kY1 = 3, kTEnd = 5;

// The chart on the window's paint box, as the click draws it.
kalvor::PaintBox &paintBoxOf(QWidget &form) {
    return *form.findChild<kalvor::PaintBox *>("pbox");
}

// The twins of one build, -O2 or -O3.
struct TwinsO2 {
    static constexpr auto rk2 = plaintwin::o2::rk2;
    static constexpr auto rk4 = plaintwin::o2::rk4;
    static constexpr auto rk8 = plaintwin::o2::rk8;
};
struct TwinsO3 {
    static constexpr auto rk2 = plaintwin::o3::rk2;
    static constexpr auto rk4 = plaintwin::o3::rk4;
    static constexpr auto rk8 = plaintwin::o3::rk8;
};

// What the optimal-control click computes after reading its boxes: the five series (RK2 on
// its plain twin), the output and control, the chart. Returns X1[N] and U[N].
template <class Twins>
std::pair<double, double> optimalControlOnTwin(const TRegulatorData &data, kalvor::PaintBox &box,
                                               std::int32_t N) {
    using namespace kalvor;
    const BusyCursor busy;
    checkSeriesMemory(5, N);
    SeriesArray T(N), X1(N), X2(N), Y(N), U(N);
    const OptimalLoop loop = optimalLoop(data, kY0, kY1);
    Twins::rk2(N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, kTEnd, T.data(), X1.data(),
               X2.data());
    const ValueRange range =
        optimalOutputAndControl(data, loop, N, X1.data(), X2.data(), Y.data(), U.data());
    // The click keeps its inputs with the chart for the box's files.
    PictureInWork picture(
        box, [](std::shared_ptr<const KeptChart>, std::shared_ptr<const ChartSamples>) {});
    picture.drawChart(nullptr, data, SimulationInputs{kY0, kY1, kTEnd, N},
                      chartSeries(X1.data(), X2.data(), Y.data(), U.data()), range.min, range.max);
    return {X1[N], U[N]};
}

// What the gain-tuning click computes after reading its boxes: three tuning runs (RK8 on its
// plain twin), the five series of the tuned loop (RK4 on its plain twin), the output, the
// chart with the caption. Returns m and Y[N].
template <class Twins>
std::pair<double, double> gainTuningOnTwin(const TRegulatorData &data, kalvor::PaintBox &box,
                                           std::int32_t N) {
    using namespace kalvor;
    const BusyCursor busy;
    const TuningStart start = tuningStart(data, kY0, kY1);
    double m = kStartGain;
    for (int iteration = 0; iteration < kTuningIterations; ++iteration) {
        const RegulatorCoefficients c = regulatorCoefficients(data, m);
        const double y0 = hold(Ext(data.b0) * start.x10 + Ext(data.b1) * start.x20);
        const double sy0 = hold(Ext(data.b0) * 0.0 + Ext(data.b1) * 0.0);
        const double J =
            Twins::rk8(N, start.x10, start.x20, kInitialControl, 0.0, 0.0, 0.0, 0.0, 0.0, c.c0,
                       c.c1, c.c2, y0, sy0, kTEnd, data.a1, data.a2, data.r0, data.r1, data.q, m);
        const double step = hold(Ext(m) / (Ext(4) * J));
        m = hold(Ext(m) - Ext(step) * J);
    }
    const RegulatorCoefficients c = regulatorCoefficients(data, m);
    checkSeriesMemory(5, N);
    SeriesArray T(N), X1(N), X2(N), U(N), Y(N);
    Twins::rk4(N, start.x10, start.x20, kInitialControl, 0.0, data.a1, data.a2, c.c0, c.c1, c.c2,
               kTEnd, X1.data(), X2.data(), U.data(), T.data());
    const ValueRange range = tuningOutput(data, N, X1.data(), X2.data(), U.data(), Y.data());
    const ChartFrame frame = chartFrame(box.width(), box.height());
    const ChartCaption caption{QStringLiteral("m = ") + writeNumber(m, QLocale()),
                               static_cast<int>(nearest(Ext(0.6L) * box.width())), frame.yB};
    PictureInWork picture(
        box, [](std::shared_ptr<const KeptChart>, std::shared_ptr<const ChartSamples>) {});
    picture.drawChart(nullptr, data, SimulationInputs{kY0, kY1, kTEnd, N},
                      chartSeries(X1.data(), X2.data(), Y.data(), U.data()), range.min, range.max,
                      caption, m);
    return {m, Y[N]};
}

// The same results through the library: the values the floors are checked against.
std::pair<double, double> optimalControlOnLibrary(const TRegulatorData &data, std::int32_t N) {
    using namespace kalvor;
    std::vector<double> T(std::size_t(N) + 1), X1(T.size()), X2(T.size()), Y(T.size()), U(T.size());
    const OptimalLoop loop = optimalLoop(data, kY0, kY1);
    RK2(N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, kTEnd, T.data(), X1.data(), X2.data());
    optimalOutputAndControl(data, loop, N, X1.data(), X2.data(), Y.data(), U.data());
    return {X1[std::size_t(N)], U[std::size_t(N)]};
}

std::pair<double, double> gainTuningOnLibrary(const TRegulatorData &data, std::int32_t N) {
    using namespace kalvor;
    const TuningStart start = tuningStart(data, kY0, kY1);
    const double m = tuneGain(data, start, kTEnd, N);
    const RegulatorCoefficients c = regulatorCoefficients(data, m);
    std::vector<double> T(std::size_t(N) + 1), X1(T.size()), X2(T.size()), U(T.size()), Y(T.size());
    RK4(N, start.x10, start.x20, kInitialControl, 0.0, data.a1, data.a2, c.c0, c.c1, c.c2, kTEnd,
        X1.data(), X2.data(), U.data(), T.data());
    tuningOutput(data, N, X1.data(), X2.data(), U.data(), Y.data());
    return {m, Y[std::size_t(N)]};
}

bool sameBits(std::pair<double, double> a, std::pair<double, double> b) {
    return std::memcmp(&a.first, &b.first, sizeof(double)) == 0 &&
           std::memcmp(&a.second, &b.second, sizeof(double)) == 0;
}

template <class Form,
          std::pair<double, double> (*OnTwin)(const TRegulatorData &, kalvor::PaintBox &,
                                              std::int32_t),
          std::pair<double, double> (*OnLibrary)(const TRegulatorData &, std::int32_t)>
void floor(benchmark::State &state) {
    const TRegulatorData data = defaultRecord();
    CountedMessages messages;
    Form form(data, messages);
    const auto N = static_cast<std::int32_t>(state.range(0));
    if (!sameBits(OnTwin(data, paintBoxOf(form), N), OnLibrary(data, N)))
        state.SkipWithError("the plain twins do not give the library's bits");
    const long faults = minorFaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(OnTwin(data, paintBoxOf(form), N));
    countFaults(state, faults);
}

BENCHMARK(floor<TCalcOptForm, optimalControlOnTwin<TwinsO2>, optimalControlOnLibrary>)
    ->Name("BM_CalcOptClick/floor-O2")
    ->Arg(50)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(floor<TCalcOptForm, optimalControlOnTwin<TwinsO3>, optimalControlOnLibrary>)
    ->Name("BM_CalcOptClick/floor-O3")
    ->Arg(50)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(floor<TModelForm, gainTuningOnTwin<TwinsO2>, gainTuningOnLibrary>)
    ->Name("BM_ModelClick/floor-O2")
    ->Arg(50)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(floor<TModelForm, gainTuningOnTwin<TwinsO3>, gainTuningOnLibrary>)
    ->Name("BM_ModelClick/floor-O3")
    ->Arg(50)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The chart's four series of N segments, curves that wind across the whole plot; made once per
// N and kept, as the windows keep their series.
const std::vector<std::vector<double>> &chartSamples(std::int32_t N) {
    static std::int32_t madeFor = -1;
    static std::vector<std::vector<double>> series;
    if (madeFor != N) {
        series.assign(4, std::vector<double>(std::size_t(N) + 1));
        for (std::int32_t i = 0; i <= N; ++i) {
            const double t = 5.0 * i / N;
            series[0][std::size_t(i)] = 10 * std::exp(-0.5 * t) * std::cos(7 * t);
            series[1][std::size_t(i)] = 6 * std::sin(3 * t);
            series[2][std::size_t(i)] = 10 - 2 * t;
            series[3][std::size_t(i)] = -1.5 * std::cos(40 * t);
        }
        madeFor = N;
    }
    return series;
}

constexpr int kChartWidth = 593;
constexpr int kChartHeight = 377;

void perSegment(benchmark::State &state, std::int32_t N) {
    state.counters["per_segment"] = benchmark::Counter(
        4.0 * N, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The chart alone on an image of the windows' box. The counter is the time per drawn segment.
void BM_ChartPerSegment(benchmark::State &state) {
    const auto N = static_cast<std::int32_t>(state.range(0));
    const auto &series = chartSamples(N);
    QImage image(kChartWidth, kChartHeight, QImage::Format_ARGB32_Premultiplied);
    const QFont font = kalvor::windowFont();
    for (auto _ : state) {
        kalvor::ImageCanvas canvas(image, font);
        kalvor::DrawTimeHistory(canvas, image.width(), image.height(), 5.0, N,
                                kalvor::chartSeries(series[0].data(), series[1].data(),
                                                    series[2].data(), series[3].data()),
                                -10, 10);
        benchmark::DoNotOptimize(image.constBits());
    }
    perSegment(state, N);
}
BENCHMARK(BM_ChartPerSegment)->Arg(50)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// The chart's floor: the curves alone, as the plainest loop draws them. Per sample its row,
// the chart's rounding of 0.95·H − (v − min)/vy in extended precision; per pixel column (the
// columns' first samples found once for the four curves) one vertical line over the rows of
// its samples. No grid, text, faults or lines between columns.
void BM_ChartColumnFloor(benchmark::State &state) {
    const auto N = static_cast<std::int32_t>(state.range(0));
    const auto &series = chartSamples(N);
    QImage image(kChartWidth, kChartHeight, QImage::Format_ARGB32_Premultiplied);
    const std::uint32_t colours[4] = {0xff008000u, 0xff0000ffu, 0xffff0000u, 0xffffff00u};
    for (auto _ : state) {
        image.fill(0xffffffffu);
        auto *bits = reinterpret_cast<std::uint32_t *>(image.bits());
        const std::ptrdiff_t stride = image.bytesPerLine() / 4;
        const long double left = 0.05L * kChartWidth,
                          step = 5.0L / N / (5.0L / (0.9L * kChartWidth));
        const long double bottom = 0.95L * kChartHeight, vy = 20.0L / (0.9L * kChartHeight);
        std::vector<std::int32_t> columnStart; // the first sample of each column
        std::vector<std::int32_t> columnX;
        for (std::int32_t i = 0; i <= N; ++i) {
            long long x;
            const long double position = left + i * step;
            __asm__("fistpll %0" : "=m"(x) : "t"(position) : "st");
            if (columnX.empty() || columnX.back() != x) {
                columnStart.push_back(i);
                columnX.push_back(std::int32_t(x));
            }
        }
        columnStart.push_back(N + 1);
        for (int s = 0; s < 4; ++s) {
            const double *samples = series[std::size_t(s)].data();
            for (std::size_t c = 0; c + 1 < columnStart.size(); ++c) {
                long long top = LLONG_MAX, low = LLONG_MIN;
                for (std::int32_t i = columnStart[c]; i < columnStart[c + 1]; ++i) {
                    const long double v = bottom - (samples[i] - -10.0L) / vy;
                    long long y;
                    __asm__("fistpll %0" : "=m"(y) : "t"(v) : "st");
                    top = std::min(top, y);
                    low = std::max(low, y);
                }
                top = std::max(top, 0LL);
                low = std::min(low, (long long)kChartHeight - 1);
                for (long long y = top; y <= low; ++y)
                    bits[y * stride + columnX[c]] = colours[s];
            }
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    perSegment(state, N);
}
BENCHMARK(BM_ChartColumnFloor)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Windows need a widget application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
