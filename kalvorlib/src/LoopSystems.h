// The systems that the integrators run through the scheme of RungeKutta.h, each over the
// arithmetic `Number` (kalvor::Ext, or InRange where no operation can fault). The
// coefficients are kept as the doubles that were passed and enter every formula as N(...),
// so that each expression is evaluated in N from its first operand on.
#pragma once

#include "RungeKutta.h"

namespace kalvorlib::detail {

// RK2, the optimal closed loop: x1' = x2, x2' = c0·x1 + c1·x2.
template <class N> struct OptimalLoop {
    using Number = N;
    static constexpr std::size_t kDim = 2;
    enum : std::size_t { X1, X2 };

    double c0, c1;

    template <std::size_t J> N derivative(const Point<OptimalLoop> &z) const {
        if constexpr (J == X1)
            return z[X2];
        else
            return N(c0) * z[X1] + N(c1) * z[X2];
    }
};

// RK4, the plant in controllable canonical form driven by the state u of the quasi-optimal
// regulator: x1' = x2, x2' = -a1·x1 - a2·x2 + u, u' = c0·x1 + c1·x2 + c2·u.
template <class N> struct QuasiOptimalLoop {
    using Number = N;
    static constexpr std::size_t kDim = 3;
    enum : std::size_t { X1, X2, U };

    double a1, a2, c0, c1, c2;

    template <std::size_t J> N derivative(const Point<QuasiOptimalLoop> &z) const {
        if constexpr (J == X1)
            return z[X2];
        else if constexpr (J == X2)
            return -N(a1) * z[X1] - N(a2) * z[X2] + z[U];
        else
            return N(c0) * z[X1] + N(c1) * z[X2] + N(c2) * z[U];
    }
};

// RK8, the tuning process: the loop of RK4, its sensitivities s1, s2, su to the regulator
// parameter m (the derivatives of x1, x2, u by m when c0, c1 and c2 + r0/r1 are
// proportional to 1/m) and the criterion integral J' = q·y0·sy0 + u·su.
template <class N> struct TuningProcess {
    using Number = N;
    static constexpr std::size_t kDim = 7;
    enum : std::size_t { X1, X2, U, S1, S2, SU, J };

    double a1, a2, c0, c1, c2, r0, r1, q, m, y0, sy0;

    template <std::size_t I> N derivative(const Point<TuningProcess> &z) const {
        if constexpr (I == X1)
            return z[X2];
        else if constexpr (I == X2)
            return -N(a1) * z[X1] - N(a2) * z[X2] + z[U];
        else if constexpr (I == U)
            return N(c0) * z[X1] + N(c1) * z[X2] + N(c2) * z[U];
        else if constexpr (I == S1)
            return z[S2];
        else if constexpr (I == S2)
            return -N(a1) * z[S1] - N(a2) * z[S2] + z[SU];
        else if constexpr (I == SU)
            return sensitivityOfControl(z);
        else
            return N(q) * y0 * sy0 + z[U] * z[SU];
    }

    // su' = (s1 - x1/m)·c0 + (s2 - x2/m)·c1 + (su - u/m)·c2 - (r0·u)/(m·r1). With m = 0 or
    // r1 = 0 a division faults; the terms are taken strictly from left to right so that
    // the first division decides the fault (x1/m first: 0/0 is invalid, x/0 a division by
    // zero).
    N sensitivityOfControl(const Point<TuningProcess> &z) const {
        N sum = (z[S1] - z[X1] / m) * c0;
        sum = sum + (z[S2] - z[X2] / m) * c1;
        sum = sum + (z[SU] - z[U] / m) * c2;
        const N gainTimesControl = N(r0) * z[U];
        const N divisor = N(m) * r1;
        return sum - gainTimesControl / divisor;
    }
};

} // namespace kalvorlib::detail
