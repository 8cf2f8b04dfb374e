/*
 * Tunes a gain m over repeated integrations, then simulates the process with the final m and
 * charts it. compute takes the start state from tuningStart, lets tuneGain adjust m pass by pass,
 * and turns the result into c0, c1 and c2 for one last run. tuningOutput then derives Y and the
 * value range that scales the chart. All of this runs inside runOffThread, on a copy of the
 * record.
 */
#include "Model.h"

#include "LibCall.h"
#include "NumberText.h"
#include "PaintBox.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <QLocale>

using kalvor::Ext;
using kalvor::hold;

namespace kalvor {

TuningStart tuningStart(const TRegulatorData &data, double y0, double y1) {
    return loopStart(data, y0, y1, DeterminantGrouping::ProductHeld);
}

// All three share the divisor m·r1, so neither may be zero. With b0 = 1, b1 = 0, a2 = 2, r0 = 3,
// r1 = 1 and m = 1 they come to 3, 1 and -4.
RegulatorCoefficients regulatorCoefficients(const TRegulatorData &data, double m) {
    const double a2 = data.a2, b0 = data.b0, b1 = data.b1, r0 = data.r0, r1 = data.r1;
    RegulatorCoefficients c{};
    c.c0 = hold((Ext(r0) * b0 - Ext(a2) * r1 * b1) / (Ext(m) * r1));
    c.c1 = hold((Ext(r0) * b1 + (Ext(b0) - Ext(b1) * a2) * r1) / (Ext(m) * r1));
    c.c2 = hold(((Ext(b1) * r1 - Ext(m) * r0) - 1) / (Ext(m) * r1));
    return c;
}

double tuneGain(const TRegulatorData &data, const TuningStart &start, double t1, std::int32_t N,
                const std::function<void(int pass)> &beforePass) {
    double m = kStartGain;
    for (int iteration = 0; iteration < kTuningIterations; ++iteration) {
        if (beforePass)
            beforePass(iteration + 1);
        const RegulatorCoefficients c = regulatorCoefficients(data, m);
        const double y0 = hold(Ext(data.b0) * start.x10 + Ext(data.b1) * start.x20);
        // The output's sensitivity at t = 0, from the zero initial sensitivities.
        const double sy0 = hold(Ext(data.b0) * 0.0 + Ext(data.b1) * 0.0);
        const double J = callLibrary([&] {
            return RK8(N, start.x10, start.x20, kInitialControl, 0.0, 0.0, 0.0, 0.0, 0.0, c.c0,
                       c.c1, c.c2, y0, sy0, t1, data.a1, data.a2, data.r0, data.r1, data.q, m);
        });
        // J must not be zero here. It cancels in the update, so apart from rounding each pass
        // keeps three quarters of m: m = 1 and J = 2 give a step of 0.125 and m = 0.75.
        const double step = hold(Ext(m) / (Ext(4) * J));
        m = hold(Ext(m) - Ext(step) * J);
    }
    return m;
}

// The arrays hold N + 1 samples, index N included. X1[0] seeds the range and is read even when N
// is negative; Y then stays unfilled.
ValueRange tuningOutput(const TRegulatorData &data, std::int32_t N, const double *X1,
                        const double *X2, const double *U, double *Y) {
    const double b0 = data.b0, b1 = data.b1;
    ValueRange range{X1[0], X1[0]};
    for (std::int32_t i = 0; i <= N; ++i) {
        Y[i] = hold(Ext(b0) * X1[i] + Ext(b1) * X2[i]);
        if (i > 0)
            widen(range, X1[i]);
        widen(range, X2[i]);
        widen(range, U[i]);
        widen(range, Y[i]);
    }
    return range;
}

} // namespace kalvor

TModelForm::TModelForm(const TRegulatorData &data, kalvor::MessageSink &messages, QWidget *parent)
    : TSimulationForm(data, messages, parent, QStringLiteral("ModelForm"),
                      QStringLiteral("Моделирование оптимального процесса настройки коэффициента "
                                     "усиления регулятора"),
                      QRect(213, 231, 631, 480), kalvor::SimulationLayout{8, 520, true}) {
    pbox->setAccessibleTexts(QStringLiteral("Процесс настройки коэффициента усиления"),
                             kalvor::emptyChartDescription());
}

void TModelForm::compute(const kalvor::SimulationInputs &in) {
    using namespace kalvor;
    const BusyCursor busy;
    const TRegulatorData data = data_; // the regulator values of this click
    PictureInWork picture(*pbox);
    // The final m under the plot, at (nearest(0.6·W), yB).
    const ChartFrame frame = chartFrame(picture.width, picture.height);
    const int captionX = static_cast<int>(nearest(Ext(0.6L) * picture.width));
    const QLocale locale;
    runOffThread([&](WorkStages &stages) {
        const TuningStart start = tuningStart(data, in.y0, in.y1);
        // The arrays must fit before the tuning begins: a run that cannot end is refused at
        // once, not after three passes over N steps.
        checkSeriesMemory(5, in.N);
        const double m = tuneGain(data, start, in.tEnd, in.N,
                                  [&](int pass) { stages.begin(tuningStage(pass)); });
        // Computed afresh because tuneGain returns only m, and its last coefficients belong to the
        // m before the final update.
        const RegulatorCoefficients c = regulatorCoefficients(data, m);

        stages.begin(simulationStage());
        // Each holds N + 1 doubles, so the five match the count checked above: N = 1000 needs
        // 5·1001·8 = 40040 bytes.
        SeriesArray T(in.N), X1(in.N), X2(in.N), U(in.N), Y(in.N);
        callLibrary([&] {
            RK4(in.N, start.x10, start.x20, kInitialControl, 0.0, data.a1, data.a2, c.c0, c.c1,
                c.c2, in.tEnd, X1.data(), X2.data(), U.data(), T.data());
        });
        const ValueRange range = tuningOutput(data, in.N, X1.data(), X2.data(), U.data(), Y.data());

        stages.begin(drawingStage());
        const ChartCaption caption{QStringLiteral("m = ") + writeNumber(m, locale), captionX,
                                   frame.yB};
        // chartSeries takes Y before U, the reverse of tuningOutput; a swap would compile and
        // mislabel the curves. T is not passed, as the chart spaces samples by tEnd / N.
        picture.drawChart(recorder_, in.tEnd, in.N,
                          chartSeries(X1.data(), X2.data(), Y.data(), U.data()), range.min,
                          range.max, caption);
    });
}
