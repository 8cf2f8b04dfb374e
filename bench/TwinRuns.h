// The plain twins (PlainTwins.h) with the exports' arguments, each built twice, at -O2 (o2)
// and at -O3 (o3), in translation units of their own (TwinRuns.cpp): the same source gives
// the same bits at both levels, but not the same speed, and the faster one is the floor.
#pragma once

#include <cstdint>

#define KALVOR_TWIN_RUNS_DECLARATIONS                                                              \
    void rk2(std::int32_t N, double x10, double x20, double c0, double c1, double t1, double *t,   \
             double *x1, double *x2);                                                              \
    void rk4(std::int32_t N, double x10, double x20, double u0, double t0, double a1, double a2,   \
             double c0, double c1, double c2, double t1, double *x1, double *x2, double *u,        \
             double *t);                                                                           \
    double rk8(std::int32_t N, double x10, double x20, double u0, double s10, double s20,          \
               double su0, double J0, double t0, double c0, double c1, double c2, double y0,       \
               double sy0, double t1, double a1, double a2, double r0, double r1, double q,        \
               double m);                                                                          \
    void getRoots(double q, double a1, double a2, double b0, double b1, double *A11, double *A12,  \
                  double *A22);

namespace plaintwin::o2 {
KALVOR_TWIN_RUNS_DECLARATIONS
}
namespace plaintwin::o3 {
KALVOR_TWIN_RUNS_DECLARATIONS
}

#undef KALVOR_TWIN_RUNS_DECLARATIONS
