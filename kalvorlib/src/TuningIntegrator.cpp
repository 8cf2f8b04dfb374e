// RK8: the tuning process, the quasi-optimal loop of RK4 together with its sensitivities
// to the regulator parameter m and the criterion integral J, which it returns.
#include "Boundary.h"
#include "RungeKutta.h"

#include <limits>

namespace {

using kalvor::Ext;
using kalvorlib::detail::Point;
using kalvorlib::detail::Values;

// s1, s2, su are the derivatives of x1, x2, u by m when c0, c1 and c2 + r0/r1 are
// proportional to 1/m; J' = q·y0·sy0 + u·su.
struct TuningProcess {
    static constexpr std::size_t kDim = 7;
    enum : std::size_t { X1, X2, U, S1, S2, SU, J };

    Ext a1, a2, c0, c1, c2, r0, r1, q, m, y0, sy0;

    template <std::size_t I> Ext derivative(const Point<kDim> &z) const {
        if constexpr (I == X1)
            return z[X2];
        else if constexpr (I == X2)
            return -a1 * z[X1] - a2 * z[X2] + z[U];
        else if constexpr (I == U)
            return c0 * z[X1] + c1 * z[X2] + c2 * z[U];
        else if constexpr (I == S1)
            return z[S2];
        else if constexpr (I == S2)
            return -a1 * z[S1] - a2 * z[S2] + z[SU];
        else if constexpr (I == SU)
            return sensitivityOfControl(z);
        else
            return q * y0 * sy0 + z[U] * z[SU];
    }

    // su' = (s1 - x1/m)·c0 + (s2 - x2/m)·c1 + (su - u/m)·c2 - (r0·u)/(m·r1). With m = 0 or
    // r1 = 0 a division faults; the terms are taken strictly from left to right so that
    // the first division decides the fault (x1/m first: 0/0 is invalid, x/0 a division by
    // zero).
    Ext sensitivityOfControl(const Point<kDim> &z) const {
        Ext sum = (z[S1] - z[X1] / m) * c0;
        sum = sum + (z[S2] - z[X2] / m) * c1;
        sum = sum + (z[SU] - z[U] / m) * c2;
        const Ext gainTimesControl = r0 * z[U];
        const Ext divisor = m * r1;
        return sum - gainTimesControl / divisor;
    }
};

double tuningCriterion(std::int32_t n, const Values<TuningProcess::kDim> &initial, double t1,
                       const TuningProcess &process) {
    using namespace kalvorlib::detail;
    const double h = stepLength(t1, n);
    Values<TuningProcess::kDim> z = initial;
    for (std::int32_t i = 0; i < n; ++i) {
        const auto s = stepIncrements(process, z, h);
        for (std::size_t j = 0; j < TuningProcess::kDim; ++j)
            z[j] = advanced(s, j, z[j]);
    }
    return z[TuningProcess::J];
}

} // namespace

// No quantity depends on time, so the start time t0 takes no part.
extern "C" double RK8(std::int32_t N, double x10, double x20, double u0, double s10, double s20,
                      double su0, double J0, [[maybe_unused]] double t0, double c0, double c1,
                      double c2, double y0, double sy0, double t1, double a1, double a2, double r0,
                      double r1, double q, double m) {
    return kalvorlib::detail::runExported(std::numeric_limits<double>::quiet_NaN(), [&] {
        return tuningCriterion(N, {x10, x20, u0, s10, s20, su0, J0}, t1,
                               {a1, a2, c0, c1, c2, r0, r1, q, m, y0, sy0});
    });
}
