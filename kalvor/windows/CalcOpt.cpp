/*
 * Computes and draws the optimal transient and control of the closed loop. A click enters compute,
 * which checks memory, takes its own copy of the regulator values and hands the work to
 * runOffThread with a plan of timed parts. There computeSeries integrates the loop into T, X1 and
 * X2, then derives Y, U and their range from them, and the picture draws the result. The order
 * matters, since each stage reads the arrays that the one before it filled.
 */
#include "CalcOpt.h"

#include "BusyCursor.h"
#include "ChartData.h"
#include "Help.h"
#include "LibCall.h"
#include "OptimalControl.h"
#include "PaintBox.h"
#include "PictureInWork.h"
#include "SeriesMemory.h"
#include "StageTexts.h"

#include <kalvorlib.h>

namespace kalvor {

WorkPlan optimalControlPlan(std::int32_t N) {
    // Nanoseconds per step of each part, as long_work_bench measured them at N = 10^7, where
    // the series' memory is new to the program and the chart's segments are shorter than a
    // pixel (they set the bar's pace, not any result).
    constexpr double kSeries = 74, kOutput = 7, kWords = 18, kChart = 54;
    // An N below 1 counts as one step, so each part keeps a cost above zero. N = 1000 gives 74000,
    // 7000, 18000 and 54000 ns, 153000 in all.
    const double steps = N < 1 ? 1.0 : double(N);
    return {{WorkPart::Series, kSeries * steps},
            {WorkPart::Output, kOutput * steps},
            {WorkPart::ChartWords, kWords * steps},
            {WorkPart::Chart, kChart * steps}};
}

} // namespace kalvor

TCalcOptForm::TCalcOptForm(const TRegulatorData &data, kalvor::MessageSink &messages,
                           QWidget *parent)
    : TSimulationForm(
          data, messages, parent, QStringLiteral("CalcOptForm"),
          QStringLiteral(
              "Расчет оптимально-управляющего сигнала и оптимального переходного процесса"),
          QRect(196, 146, 617, 480), kalvor::SimulationLayout{0, 512, false}) {
    pbox->setAccessibleTexts(QStringLiteral("Оптимальный переходный процесс и управляющий сигнал"),
                             kalvor::emptyChartDescription());
    kalvor::addHelpKey(*this, kalvor::HelpSection::OptimalControlWindow);
}

std::shared_ptr<kalvor::ChartData> TCalcOptForm::computeSeries(const TRegulatorData &data,
                                                               const kalvor::SimulationInputs &in,
                                                               kalvor::WorkStages &stages) const {
    using namespace kalvor;
    // Comes before the allocation of ChartData, whose five arrays T, X1, X2, Y and U are the 5
    // here.
    checkSeriesMemory(5, in.N);
    beginPart(stages, WorkPart::Series);
    auto series = std::make_shared<ChartData>(in.N);
    const OptimalLoop loop = optimalLoop(data, in.y0, in.y1);
    callLibraryStoppable([&] {
        return RK2WithProgress(in.N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, in.tEnd,
                               series->T.data(), series->X1.data(), series->X2.data(),
                               reportLibraryProgress, &stages);
    });
    beginPart(stages, WorkPart::Output); // the output and control
    // Needs X1 and X2 complete, so it follows the integration. The range returned here later sets
    // the chart's value limits.
    series->range = optimalOutputAndControl(data, loop, in.N, series->X1.data(), series->X2.data(),
                                            series->Y.data(), series->U.data(), &stages);
    return series;
}

void TCalcOptForm::compute(const kalvor::SimulationInputs &in) {
    using namespace kalvor;
    const BusyCursor busy;
    // Refused before the progress panel and the picture are taken.
    checkSeriesMemory(5, in.N);
    // A copy, so the computation and the drawing use the same values even if data_ changes
    // meanwhile.
    const TRegulatorData data = data_; // the regulator values of this click
    PictureInWork picture(*pbox, [this](std::shared_ptr<const KeptChart> chart,
                                        std::shared_ptr<const ChartSamples> samples) {
        keepChart(std::move(chart), std::move(samples));
    });
    // The work captures picture, data and in by reference, so runOffThread must be done with it
    // before compute returns.
    runOffThread(picture, optimalControlPlan(in.N), [&](WorkStages &stages) {
        // Holds the arrays through drawChart, because chartSeries gets bare pointers into them.
        const std::shared_ptr<const ChartData> series = computeSeries(data, in, stages);
        picture.drawChart(
            recorder_, data, in,
            chartSeries(series->X1.data(), series->X2.data(), series->Y.data(), series->U.data()),
            series->range.min, series->range.max, std::nullopt, std::nullopt, &stages);
    });
}
