/*
 * Tunes the regulator's gain m and evaluates the output of the tuned system. The initial state
 * from tuningStart goes into tuneGain, which rebuilds the regulator's coefficients from the
 * current m before each integration. The record must already hold r0 and r1, which the synthesis
 * fills in.
 */
#include "Tuning.h"

#include "LibCall.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

namespace kalvor {

TuningStart tuningStart(const TRegulatorData &data, double y0, double y1) {
    return loopStart(data, y0, y1, DeterminantGrouping::ProductHeld);
}

RegulatorCoefficients regulatorCoefficients(const TRegulatorData &data, double m) {
    const double a2 = data.a2, b0 = data.b0, b1 = data.b1, r0 = data.r0, r1 = data.r1;
    RegulatorCoefficients c{};
    // All three coefficients share the divisor m·r1, so neither m nor r1 may be zero.
    c.c0 = hold((Ext(r0) * b0 - Ext(a2) * r1 * b1) / (Ext(m) * r1));
    c.c1 = hold((Ext(r0) * b1 + (Ext(b0) - Ext(b1) * a2) * r1) / (Ext(m) * r1));
    c.c2 = hold(((Ext(b1) * r1 - Ext(m) * r0) - 1) / (Ext(m) * r1));
    return c;
}

double tuneGain(const TRegulatorData &data, const TuningStart &start, double t1, std::int32_t N,
                const std::function<void(int pass)> &beforePass, WorkProgress *progress) {
    double m = kStartGain;
    for (int iteration = 0; iteration < kTuningIterations; ++iteration) {
        if (beforePass)
            beforePass(iteration + 1);
        const RegulatorCoefficients c = regulatorCoefficients(data, m);
        const double y0 = hold(Ext(data.b0) * start.x10 + Ext(data.b1) * start.x20);
        // The output's sensitivity at t = 0, from the zero initial sensitivities.
        const double sy0 = hold(Ext(data.b0) * 0.0 + Ext(data.b1) * 0.0);
        double J = 0;
        // Both branches integrate the same problem with the same arguments. The progress variant
        // returns a status, so its J comes back through the pointer.
        if (progress) {
            callLibraryStoppable([&] {
                return RK8WithProgress(N, start.x10, start.x20, kInitialControl, 0.0, 0.0, 0.0, 0.0,
                                       0.0, c.c0, c.c1, c.c2, y0, sy0, t1, data.a1, data.a2,
                                       data.r0, data.r1, data.q, m, &J, reportLibraryProgress,
                                       progress);
            });
        } else {
            J = callLibrary([&] {
                return RK8(N, start.x10, start.x20, kInitialControl, 0.0, 0.0, 0.0, 0.0, 0.0, c.c0,
                           c.c1, c.c2, y0, sy0, t1, data.a1, data.a2, data.r0, data.r1, data.q, m);
            });
        }
        // J cancels in the product below, so up to rounding each pass multiplies m by 3/4: −20,
        // −15, −11.25, −8.4375. J must still be finite and non-zero for the division.
        const double step = hold(Ext(m) / (Ext(4) * J));
        m = hold(Ext(m) - Ext(step) * J);
    }
    return m;
}

ValueRange tuningOutput(const TRegulatorData &data, std::int32_t N, const double *X1,
                        const double *X2, const double *U, double *Y, WorkProgress *progress) {
    const double b0 = data.b0, b1 = data.b1;
    ValueRange range{X1[0], X1[0]};
    for (std::int32_t i = 0; i <= N; ++i) {
        // Index 0 also ends a block, so the first report comes before any work. With N = 100000
        // the reports are 0 and 65536 of 100001.
        reportEveryBlock(progress, i, std::int64_t{N} + 1);
        Y[i] = hold(Ext(b0) * X1[i] + Ext(b1) * X2[i]);
        // The range already starts from X1[0], so only later instants need this sample.
        if (i > 0)
            widen(range, X1[i]);
        widen(range, X2[i]);
        widen(range, U[i]);
        widen(range, Y[i]);
    }
    return range;
}

} // namespace kalvor
