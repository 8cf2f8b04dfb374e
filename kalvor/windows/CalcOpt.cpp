#include "CalcOpt.h"

#include "LibCall.h"
#include "OptimalControl.h"
#include "PaintBox.h"

#include <kalvorlib.h>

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
    PictureInWork picture(*pbox);
    runOffThread([&](WorkStages &stages) {
        stages.begin(simulationStage());
        SeriesArray T(in.N), X1(in.N), X2(in.N), Y(in.N), U(in.N);

        const OptimalLoop loop = optimalLoop(data, in.y0, in.y1);
        callLibrary([&] {
            RK2(in.N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, in.tEnd, T.data(), X1.data(),
                X2.data());
        });
        const ValueRange range =
            optimalOutputAndControl(data, loop, in.N, X1.data(), X2.data(), Y.data(), U.data());

        stages.begin(drawingStage());
        picture.drawChart(recorder_, in.tEnd, in.N,
                          chartSeries(X1.data(), X2.data(), Y.data(), U.data()), range.min,
                          range.max);
    });
}
