// RK2 and RK4: the closed-loop integrators that fill the caller's sample series.
#include "Boundary.h"
#include "RungeKutta.h"

namespace {

using kalvor::Ext;
using kalvorlib::detail::fillSeries;
using kalvorlib::detail::Point;

// The optimal closed loop: x1' = x2, x2' = c0·x1 + c1·x2.
struct OptimalLoop {
    static constexpr std::size_t kDim = 2;
    enum : std::size_t { X1, X2 };

    Ext c0, c1;

    template <std::size_t J> Ext derivative(const Point<kDim> &z) const {
        if constexpr (J == X1)
            return z[X2];
        else
            return c0 * z[X1] + c1 * z[X2];
    }
};

// The plant in controllable canonical form driven by the state u of the quasi-optimal
// regulator: x1' = x2, x2' = -a1·x1 - a2·x2 + u, u' = c0·x1 + c1·x2 + c2·u.
struct QuasiOptimalLoop {
    static constexpr std::size_t kDim = 3;
    enum : std::size_t { X1, X2, U };

    Ext a1, a2, c0, c1, c2;

    template <std::size_t J> Ext derivative(const Point<kDim> &z) const {
        if constexpr (J == X1)
            return z[X2];
        else if constexpr (J == X2)
            return -a1 * z[X1] - a2 * z[X2] + z[U];
        else
            return c0 * z[X1] + c1 * z[X2] + c2 * z[U];
    }
};

} // namespace

extern "C" void RK2(std::int32_t N, double x10, double x20, double c0, double c1, double t1,
                    double *t, double *x1, double *x2) {
    kalvorlib::detail::runExported([&] {
        fillSeries(OptimalLoop{c0, c1}, N, 0.0, t1, {x10, x20}, {x1, x2}, t);
    });
}

extern "C" void RK4(std::int32_t N, double x10, double x20, double u0, double t0, double a1,
                    double a2, double c0, double c1, double c2, double t1, double *x1, double *x2,
                    double *u, double *t) {
    kalvorlib::detail::runExported([&] {
        fillSeries(QuasiOptimalLoop{a1, a2, c0, c1, c2}, N, t0, t1, {x10, x20, u0}, {x1, x2, u}, t);
    });
}
