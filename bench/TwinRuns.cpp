// The plain twins with the exports' arguments, in the namespace plaintwin::TWIN_RUNS (o2 or
// o3), which the build compiles this file into at -O2 and at -O3 (bench/lib.cmake), each
// with its own build of the twins (PLAINTWIN_BUILD).
#include "TwinRuns.h"
#include "PlainTwins.h"

namespace plaintwin::TWIN_RUNS {

void rk2(std::int32_t N, double x10, double x20, double c0, double c1, double t1, double *t,
         double *x1, double *x2) {
    fillSeries(OptimalLoop{c0, c1}, N, 0.0, t1, {x10, x20}, {x1, x2}, t);
}

void rk4(std::int32_t N, double x10, double x20, double u0, double t0, double a1, double a2,
         double c0, double c1, double c2, double t1, double *x1, double *x2, double *u, double *t) {
    fillSeries(QuasiOptimalLoop{a1, a2, c0, c1, c2}, N, t0, t1, {x10, x20, u0}, {x1, x2, u}, t);
}

double rk8(std::int32_t N, double x10, double x20, double u0, double s10, double s20, double su0,
           double J0, double, double c0, double c1, double c2, double y0, double sy0, double t1,
           double a1, double a2, double r0, double r1, double q, double m) {
    return plainRK8(N, {x10, x20, u0, s10, s20, su0, J0}, t1,
                    {a1, a2, c0, c1, c2, r0, r1, q, m, y0, sy0});
}

void getRoots(double q, double a1, double a2, double b0, double b1, double *A11, double *A12,
              double *A22) {
    plainGetRoots(q, a1, a2, b0, b1, A11, A12, A22);
}

} // namespace plaintwin::TWIN_RUNS
