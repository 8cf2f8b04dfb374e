// RK2 and RK4: the closed-loop integrators that fill the caller's sample series.
#include "Boundary.h"
#include "LoopSystems.h"

namespace {

using kalvor::Ext;
using namespace kalvorlib::detail;

} // namespace

extern "C" void RK2(std::int32_t N, double x10, double x20, double c0, double c1, double t1,
                    double *t, double *x1, double *x2) {
    runExported([&] {
        if (allFinite(x10, x20, c0, c1, t1))
            fillSeries(OptimalLoop<InRange>{c0, c1}, N, 0.0, t1, {x10, x20}, {x1, x2}, t);
        else
            fillSeries(OptimalLoop<Ext>{c0, c1}, N, 0.0, t1, {x10, x20}, {x1, x2}, t);
    });
}

extern "C" void RK4(std::int32_t N, double x10, double x20, double u0, double t0, double a1,
                    double a2, double c0, double c1, double c2, double t1, double *x1, double *x2,
                    double *u, double *t) {
    runExported([&] {
        if (allFinite(x10, x20, u0, t0, a1, a2, c0, c1, c2, t1))
            fillSeries(QuasiOptimalLoop<InRange>{a1, a2, c0, c1, c2}, N, t0, t1, {x10, x20, u0},
                       {x1, x2, u}, t);
        else
            fillSeries(QuasiOptimalLoop<Ext>{a1, a2, c0, c1, c2}, N, t0, t1, {x10, x20, u0},
                       {x1, x2, u}, t);
    });
}
