/*
 * Computes the optimal transient of the closed loop and draws it as a chart. A click runs through
 * compute(): optimalLoop() gives the loop coefficients and the initial state, RK2 integrates the
 * two states, and optimalOutputAndControl() derives output and control from them together with the
 * range for the chart. The order is fixed, since each step reads what the one before it produced.
 */
#include "CalcOpt.h"

#include "LibCall.h"
#include "PaintBox.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

using kalvor::Ext;
using kalvor::hold;

namespace kalvor {

OptimalLoop optimalLoop(const TRegulatorData &data, double y0, double y1) {
    return loopStart(data, y0, y1, DeterminantGrouping::Extended);
}

ValueRange optimalOutputAndControl(const TRegulatorData &data, const OptimalLoop &loop,
                                   std::int32_t N, const double *X1, const double *X2, double *Y,
                                   double *U) {
    const double b0 = data.b0, b1 = data.b1;
    Y[0] = hold(Ext(b0) * X1[0] + Ext(b1) * X2[0]);
    const double g1 = hold(Ext(data.a1) - loop.beta0);
    const double g2 = hold(Ext(data.a2) - loop.beta1);
    U[0] = hold(Ext(g1) * X1[0] + Ext(g2) * X2[0]);
    // The range starts from a real sample, not from zero, so a chart whose values all lie between
    // 3 and 5 is not stretched down to 0. Instant 0 is finished here, which is why the loop starts
    // at 1; all four arrays need N + 1 elements.
    ValueRange range{X1[0], X1[0]};
    widen(range, X2[0]);
    widen(range, Y[0]);
    widen(range, U[0]);
    for (std::int32_t i = 1; i <= N; ++i) {
        Y[i] = hold(Ext(b0) * X1[i] + Ext(b1) * X2[i]);
        U[i] = hold(Ext(g1) * X1[i] + Ext(g2) * X2[i]);
        widen(range, X1[i]);
        widen(range, X2[i]);
        widen(range, Y[i]);
        widen(range, U[i]);
    }
    return range;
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
    // Five series are counted, T, X1, X2, Y and U, and the check comes before the first of them is
    // allocated.
    checkSeriesMemory(5, in.N);
    const TRegulatorData data = data_; // the regulator values of this click
    PictureInWork picture(*pbox);
    // The work captures this function's locals by reference, so it relies on runOffThread()
    // returning after the work has ended.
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
