// The integrations behind RK2, RK4 and RK8, with the path each one takes made selectable,
// so that a test can run the same arguments along every path and compare the outcomes bit
// for bit (the differential fuzz target does).
//
// Each function takes the export's arguments in the export's order and does all that the
// export does except the boundary: a fault leaves it as kalvor::FpError, thrown at the
// operation that met it, with everything written before it left in place.
//   Arithmetic::Exported  the arithmetic the export chooses (the fast one where it may);
//   Arithmetic::Checked   kalvor::Ext throughout, every operation checked;
//   Loop::Exported        the loop the export chooses (keep-at-hand for series that share
//                         no element, read-back otherwise);
//   Loop::ReadBack        the read-back loop, whatever the series.
// The exports call these functions with both choices Exported, so whatever path the
// exports run is the path that a comparison with Checked and ReadBack covers. Keep this
// interface as it is when the paths behind it change.
//
// The last argument, `report`, is Silent for the plain exports and a Progress for those
// that report progress (RungeKutta.h): a run that it stops returns normally after the
// block at which it stopped, and the Progress tells so.
#pragma once

#include "ArithmeticPath.h"
#include "LoopSystems.h"

#include <kalvor/Arith.h>

#include <cstdint>

namespace kalvorlib::detail {

enum class Loop { Exported, ReadBack };

template <class Report = Silent>
void rk2Series(Arithmetic arithmetic, Loop loop, std::int32_t N, double x10, double x20, double c0,
               double c1, double t1, double *t, double *x1, double *x2,
               Report &&report = Report{}) {
    const bool readBack = loop == Loop::ReadBack;
    if (arithmetic == Arithmetic::Exported && allFinite(x10, x20, c0, c1, t1))
        fillSeries(OptimalLoop<InRange>{c0, c1}, N, 0.0, t1, {x10, x20}, {x1, x2}, t, readBack,
                   report);
    else
        fillSeries(OptimalLoop<kalvor::Ext>{c0, c1}, N, 0.0, t1, {x10, x20}, {x1, x2}, t, readBack,
                   report);
}

template <class Report = Silent>
void rk4Series(Arithmetic arithmetic, Loop loop, std::int32_t N, double x10, double x20, double u0,
               double t0, double a1, double a2, double c0, double c1, double c2, double t1,
               double *x1, double *x2, double *u, double *t, Report &&report = Report{}) {
    const bool readBack = loop == Loop::ReadBack;
    if (arithmetic == Arithmetic::Exported && allFinite(x10, x20, u0, t0, a1, a2, c0, c1, c2, t1))
        fillSeries(QuasiOptimalLoop<InRange>{a1, a2, c0, c1, c2}, N, t0, t1, {x10, x20, u0},
                   {x1, x2, u}, t, readBack, report);
    else
        fillSeries(QuasiOptimalLoop<kalvor::Ext>{a1, a2, c0, c1, c2}, N, t0, t1, {x10, x20, u0},
                   {x1, x2, u}, t, readBack, report);
}

// RK8 writes no series, so only its arithmetic can be chosen. No quantity depends on
// time, so the start time t0 takes no part. A stopped run returns J after the steps done.
template <class Report = Silent>
double rk8Criterion(Arithmetic arithmetic, std::int32_t N, double x10, double x20, double u0,
                    double s10, double s20, double su0, double J0, [[maybe_unused]] double t0,
                    double c0, double c1, double c2, double y0, double sy0, double t1, double a1,
                    double a2, double r0, double r1, double q, double m,
                    Report &&report = Report{}) {
    const Values<7> initial{x10, x20, u0, s10, s20, su0, J0};
    if (arithmetic == Arithmetic::Exported &&
        allFinite(x10, x20, u0, s10, s20, su0, J0, c0, c1, c2, y0, sy0, t1, a1, a2, r0, r1, q, m) &&
        m != 0 && r1 != 0) {
        const TuningProcess<InRange> process{a1, a2, c0, c1, c2, r0, r1, q, m, y0, sy0};
        return finalState(process, N, t1, initial, report)[TuningProcess<InRange>::J];
    }
    const TuningProcess<kalvor::Ext> process{a1, a2, c0, c1, c2, r0, r1, q, m, y0, sy0};
    return finalState(process, N, t1, initial, report)[TuningProcess<kalvor::Ext>::J];
}

} // namespace kalvorlib::detail
