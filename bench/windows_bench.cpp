// The whole click of the optimal control and the gain-tuning window, from reading the boxes
// to the chart on the paint box, at the default N = 50 and at N = 10^6; and the chart alone,
// per drawn segment.
#include "Appearance.h"
#include "CalcOpt.h"
#include "Canvas.h"
#include "Main.h"
#include "Model.h"
#include "TimeHistory.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// The record of the default synthesis (q 0.15, a1 3, a2 2.5, b0 6, b1 0.1).
TRegulatorData defaultRecord() {
    return kalvor::synthesize(0.15, 3, 2.5, 6, 0.1);
}

// Counts the boxes a click shows: a benchmarked click must show none.
class CountedMessages final : public kalvor::MessageSink {
public:
    void show(kalvor::MessageKind, const QString &text) override {
        ++count;
        last = text;
    }
    int count = 0;
    QString last;
};

template <class Form> void click(benchmark::State &state) {
    const TRegulatorData data = defaultRecord();
    CountedMessages messages;
    Form form(data, messages);
    form.template findChild<QLineEdit *>("NEdit")->setText(QString::number(state.range(0)));
    for (auto _ : state) {
        form.CalcButtonClick();
        state.PauseTiming();
        form.ExitButtonClick(); // back to the ready state
        state.ResumeTiming();
    }
    if (messages.count != 0)
        state.SkipWithError(qPrintable(messages.last));
}

void BM_CalcOptClick(benchmark::State &state) {
    click<TCalcOptForm>(state);
}
BENCHMARK(BM_CalcOptClick)->Arg(50)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ModelClick(benchmark::State &state) {
    click<TModelForm>(state);
}
BENCHMARK(BM_ModelClick)->Arg(50)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The chart alone on an image of the windows' box: four series of N segments, curves that
// wind across the whole plot. The counter is the time per drawn segment.
void BM_ChartPerSegment(benchmark::State &state) {
    const auto N = static_cast<std::int32_t>(state.range(0));
    std::vector<std::vector<double>> series(4, std::vector<double>(std::size_t(N) + 1));
    for (std::int32_t i = 0; i <= N; ++i) {
        const double t = 5.0 * i / N;
        series[0][std::size_t(i)] = 10 * std::exp(-0.5 * t) * std::cos(7 * t);
        series[1][std::size_t(i)] = 6 * std::sin(3 * t);
        series[2][std::size_t(i)] = 10 - 2 * t;
        series[3][std::size_t(i)] = -1.5 * std::cos(40 * t);
    }
    QImage image(593, 377, QImage::Format_ARGB32_Premultiplied);
    const QFont font = kalvor::windowFont();
    for (auto _ : state) {
        kalvor::ImageCanvas canvas(image, font);
        kalvor::DrawTimeHistory(canvas, image.width(), image.height(), 5.0, N,
                                kalvor::chartSeries(series[0].data(), series[1].data(),
                                                    series[2].data(), series[3].data()),
                                -10, 10);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["per_segment"] = benchmark::Counter(
        4.0 * N, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChartPerSegment)->Arg(50)->Arg(1000000)->Unit(benchmark::kMillisecond);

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
