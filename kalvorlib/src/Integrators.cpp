// RK2 and RK4: the closed-loop integrators that fill the caller's sample series.
#include "Boundary.h"
#include "IntegratorPaths.h"

using namespace kalvorlib::detail;

// Each output array needs N + 1 elements. Time starts at 0: N = 4 and t1 = 2 give h = 0.5 and
// times 0, 0.5, 1, 1.5, 2.
extern "C" void RK2(std::int32_t N, double x10, double x20, double c0, double c1, double t1,
                    double *t, double *x1, double *x2) {
    runExported([&] {
        rk2Series(Arithmetic::Exported, Loop::Exported, N, x10, x20, c0, c1, t1, t, x1, x2);
    });
}

// t1 is the length of the run, not its end time, because h = t1 / N: t0 = 1, t1 = 2 and N = 4 end
// at time 3.
extern "C" void RK4(std::int32_t N, double x10, double x20, double u0, double t0, double a1,
                    double a2, double c0, double c1, double c2, double t1, double *x1, double *x2,
                    double *u, double *t) {
    runExported([&] {
        rk4Series(Arithmetic::Exported, Loop::Exported, N, x10, x20, u0, t0, a1, a2, c0, c1, c2, t1,
                  x1, x2, u, t);
    });
}

extern "C" int RK2WithProgress(std::int32_t N, double x10, double x20, double c0, double c1,
                               double t1, double *t, double *x1, double *x2,
                               KalvorProgress progress, void *context) {
    return runExported<int>(KALVOR_FAULTED, [&] {
        Progress report(progress, context);
        // `report` goes in by reference, so the stop recorded during the run is visible to
        // stopped() below.
        rk2Series(Arithmetic::Exported, Loop::Exported, N, x10, x20, c0, c1, t1, t, x1, x2, report);
        // A negative N writes element 0 only, asks no callback and counts as finished.
        return report.stopped() ? KALVOR_STOPPED : KALVOR_FINISHED;
    });
}

extern "C" int RK4WithProgress(std::int32_t N, double x10, double x20, double u0, double t0,
                               double a1, double a2, double c0, double c1, double c2, double t1,
                               double *x1, double *x2, double *u, double *t,
                               KalvorProgress progress, void *context) {
    return runExported<int>(KALVOR_FAULTED, [&] {
        // With N = 40000 the callback is asked after 16384 and 32768 steps; up to N = 16384 it is
        // never asked.
        Progress report(progress, context);
        rk4Series(Arithmetic::Exported, Loop::Exported, N, x10, x20, u0, t0, a1, a2, c0, c1, c2, t1,
                  x1, x2, u, t, report);
        return report.stopped() ? KALVOR_STOPPED : KALVOR_FINISHED;
    });
}
