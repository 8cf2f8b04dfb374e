// How a long click of the two simulation windows tells how far it is and how soon it stops.
//
// BM_ProgressPace: one click at N = 10^7, the progress bar sampled every 10 ms against the
// share of the click's time elapsed, and against the share of the processor time it spent.
// Counters: the largest and the mean distance in percentage points (goal: at most 5
// everywhere), and each stage's share of the click's time.
//
// BM_StopLatency: "Отменить" pressed 200 ms into a stage of a long click; the time until
// the handler has ended and the window is as before (goal: at most 100 ms), with every
// series the click obtained freed.
#include "CalcOpt.h"
#include "CountedMessages.h"
#include "LongWork.h"
#include "Model.h"
#include "SeriesMemory.h"
#include "StageTexts.h"
#include "Synthesis.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

TRegulatorData defaultRecord() {
    return kalvor::synthesize(0.15, 3, 2.5, 6, 0.1);
}

// The processor time of this process so far, in seconds.
double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

kalvor::ProgressPanel &panelOf(QWidget &form) {
    return *form.findChild<kalvor::ProgressPanel *>("ProgressPanel");
}

template <class Form> void progressPace(benchmark::State &state) {
    const TRegulatorData data = defaultRecord();
    CountedMessages messages;
    Form form(data, messages);
    form.show();
    form.template findChild<QLineEdit *>("NEdit")->setText(QString::number(state.range(0)));
    kalvor::ProgressPanel &panel = panelOf(form);
    for (auto _ : state) {
        struct Sample {
            qint64 ns;
            double cpu; // of the process, in seconds
            int percent;
        };
        std::vector<Sample> samples;
        QElapsedTimer clock;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, &form, [&] {
            if (const auto percent = panel.percent(); percent && panel.isVisible())
                samples.push_back({clock.nsecsElapsed(), processSeconds(), *percent});
        });
        std::vector<std::pair<QString, qint64>> begun;
        form.setStageObserver(
            [&](const QString &stage) { begun.emplace_back(stage, clock.nsecsElapsed()); });
        sampler.start(10);
        clock.start();
        const double cpuStart = processSeconds();
        form.CalcButtonClick();
        const double total = double(clock.nsecsElapsed());
        const double cpuTotal = processSeconds() - cpuStart;
        sampler.stop();
        state.SetIterationTime(total * 1e-9);
        double worst = 0, sum = 0, worstCpu = 0, sumCpu = 0;
        for (const Sample &s : samples) {
            const double distance = std::abs(s.percent - 100.0 * double(s.ns) / total);
            worst = std::max(worst, distance);
            sum += distance;
            const double cpuDistance = std::abs(s.percent - 100.0 * (s.cpu - cpuStart) / cpuTotal);
            worstCpu = std::max(worstCpu, cpuDistance);
            sumCpu += cpuDistance;
        }
        const double count = samples.empty() ? 1.0 : double(samples.size());
        state.counters["worst_points"] = worst;
        state.counters["mean_points"] = sum / count;
        // The same against the processor time spent, which other programs on a busy machine
        // do not stretch.
        state.counters["worst_points_cpu"] = worstCpu;
        state.counters["mean_points_cpu"] = sumCpu / count;
        state.counters["samples"] = double(samples.size());
        // The share of the click's time that each stage took, in percent.
        for (std::size_t i = 0; i < begun.size(); ++i) {
            const qint64 end = i + 1 < begun.size() ? begun[i + 1].second : qint64(total);
            state.counters["stage" + std::to_string(i + 1) + "_percent"] =
                100.0 * double(end - begun[i].second) / total;
        }
        state.PauseTiming();
        form.ExitButtonClick();
        form.show();
        state.ResumeTiming();
    }
    if (messages.count != 0)
        state.SkipWithError(qPrintable(messages.last));
}

void BM_ProgressPace_Model(benchmark::State &state) {
    progressPace<TModelForm>(state);
}
BENCHMARK(BM_ProgressPace_Model)
    ->Arg(10000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ProgressPace_CalcOpt(benchmark::State &state) {
    progressPace<TCalcOptForm>(state);
}
BENCHMARK(BM_ProgressPace_CalcOpt)
    ->Arg(10000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The stages at which a stop is measured, by the part of the click they begin.
enum StopAt { TuningPass = 0, Series = 1, Drawing = 2 };

template <class Form> void stopLatency(benchmark::State &state, std::int32_t N, StopAt at) {
    const TRegulatorData data = defaultRecord();
    CountedMessages messages;
    Form form(data, messages);
    form.show();
    form.template findChild<QLineEdit *>("NEdit")->setText(QString::number(N));
    const QString stage = at == TuningPass ? kalvor::tuningStage(1)
                          : at == Series   ? kalvor::simulationStage()
                                           : kalvor::drawingStage();
    QElapsedTimer clock;
    form.setStageObserver([&](const QString &begun) {
        if (begun != stage)
            return;
        QMetaObject::invokeMethod(
            &form,
            [&] {
                QTimer::singleShot(200, &form, [&] {
                    clock.start();
                    panelOf(form).cancelButton()->click();
                });
            },
            Qt::QueuedConnection);
    });
    for (auto _ : state) {
        clock.invalidate();
        form.CalcButtonClick();
        if (!clock.isValid() || kalvor::SeriesArray::alive() != 0) {
            state.SkipWithError("the click was not stopped");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
    }
}

void BM_StopLatency_ModelTuning(benchmark::State &state) {
    stopLatency<TModelForm>(state, 200000000, TuningPass);
}
void BM_StopLatency_ModelSeries(benchmark::State &state) {
    stopLatency<TModelForm>(state, 20000000, Series);
}
void BM_StopLatency_ModelDrawing(benchmark::State &state) {
    stopLatency<TModelForm>(state, 20000000, Drawing);
}
void BM_StopLatency_CalcOptSeries(benchmark::State &state) {
    stopLatency<TCalcOptForm>(state, 50000000, Series);
}
void BM_StopLatency_CalcOptDrawing(benchmark::State &state) {
    stopLatency<TCalcOptForm>(state, 50000000, Drawing);
}
BENCHMARK(BM_StopLatency_ModelTuning)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopLatency_ModelSeries)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopLatency_ModelDrawing)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopLatency_CalcOptSeries)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopLatency_CalcOptDrawing)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
