#include "CalcOpt.h"

#include "LibCall.h"
#include "OptimalControl.h"
#include "PaintBox.h"

#include <kalvorlib.h>

namespace kalvor {

WorkPlan optimalControlPlan(std::int32_t N) {
    // Nanoseconds per step of each part, as the click's benchmark measured them (they set the
    // bar's pace, not any result).
    constexpr double kSeries = 80, kOutput = 20, kWords = 27, kChart = 81;
    const double steps = N < 1 ? 1.0 : double(N);
    return {kSeries * steps, kOutput * steps, kWords * steps, kChart * steps};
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
}

void TCalcOptForm::compute(const kalvor::SimulationInputs &in) {
    using namespace kalvor;
    const BusyCursor busy;
    checkSeriesMemory(5, in.N);
    const TRegulatorData data = data_; // the regulator values of this click
    PictureInWork picture(
        *pbox, [this](std::shared_ptr<const KeptChart> chart) { keepChart(std::move(chart)); });
    runOffThread(picture, optimalControlPlan(in.N), [&](WorkStages &stages) {
        stages.begin(simulationStage());
        SeriesArray T(in.N), X1(in.N), X2(in.N), Y(in.N), U(in.N);

        const OptimalLoop loop = optimalLoop(data, in.y0, in.y1);
        callLibraryStoppable([&] {
            return RK2WithProgress(in.N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, in.tEnd,
                                   T.data(), X1.data(), X2.data(), reportLibraryProgress, &stages);
        });
        stages.begin(simulationStage()); // the output and control, a part of its own
        const ValueRange range = optimalOutputAndControl(data, loop, in.N, X1.data(), X2.data(),
                                                         Y.data(), U.data(), &stages);

        picture.drawChart(recorder_, in.tEnd, in.N, T.data(),
                          chartSeries(X1.data(), X2.data(), Y.data(), U.data()), range.min,
                          range.max, std::nullopt, std::nullopt, &stages);
    });
}
