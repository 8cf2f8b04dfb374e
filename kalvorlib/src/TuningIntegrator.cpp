// RK8: the tuning process, the quasi-optimal loop of RK4 together with its sensitivities
// to the regulator parameter m and the criterion integral J, which it returns.
#include "Boundary.h"
#include "LoopSystems.h"

#include <limits>

namespace {

using kalvor::Ext;
using namespace kalvorlib::detail;

template <class N>
double tuningCriterion(std::int32_t n, const Values<7> &initial, double t1,
                       const TuningProcess<N> &process) {
    return finalState(process, n, t1, initial)[TuningProcess<N>::J];
}

} // namespace

// No quantity depends on time, so the start time t0 takes no part.
extern "C" double RK8(std::int32_t N, double x10, double x20, double u0, double s10, double s20,
                      double su0, double J0, [[maybe_unused]] double t0, double c0, double c1,
                      double c2, double y0, double sy0, double t1, double a1, double a2, double r0,
                      double r1, double q, double m) {
    return runExported(std::numeric_limits<double>::quiet_NaN(), [&] {
        const Values<7> initial{x10, x20, u0, s10, s20, su0, J0};
        if (allFinite(x10, x20, u0, s10, s20, su0, J0, c0, c1, c2, y0, sy0, t1, a1, a2, r0, r1, q,
                      m) &&
            m != 0 && r1 != 0)
            return tuningCriterion<InRange>(N, initial, t1,
                                            {a1, a2, c0, c1, c2, r0, r1, q, m, y0, sy0});
        return tuningCriterion<Ext>(N, initial, t1, {a1, a2, c0, c1, c2, r0, r1, q, m, y0, sy0});
    });
}
