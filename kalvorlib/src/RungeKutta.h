// The classical fourth-order Runge-Kutta scheme shared by RK2, RK4 and RK8.
//
// A system is a class with
//   using Number = ...;                                       its arithmetic (see below)
//   static constexpr std::size_t kDim;                        the number of states
//   template <std::size_t J> Number derivative(const Point<System> &) const;
// giving the derivative of state J at a stage point, in the grouping of its equation.
// The systems are linear and autonomous: no derivative depends on time.
//
// One step from the held values z, with the step h:
//   K1 = f(z)·h, K2 = f(z + K1/2)·h, K3 = f(z + K2/2)·h, K4 = f(z + K3)·h,
//   z_j <- ((K2_j + K3_j)·2 + K1_j + K4_j)/6 + z_j.
// Every stage evaluates all derivatives at one common stage point (each state plus the
// part of its own previous increment), the states in order, each derivative multiplied
// by h last and held as a double. The stage points themselves stay extended.
//
// The arithmetic. Number is kalvor::Ext, which detects every fault at its operation, or
// InRange (below) for a run in which no operation but a hold can fault. Every value is
// held through kalvor::hold(), which detects an overflow in both.
#pragma once

#include <kalvor/Arith.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace kalvorlib::detail {

// Plain extended arithmetic, for a run whose operations provably cannot fault. The
// integrators choose it when every argument that enters the formulas is finite (and, for
// RK8, m and r1 are not zero), and Ext otherwise. Then every value in a formula is a
// finite double (an argument, or a value already held), below 2^1024 in magnitude; stage
// points stay below 2^1025; the only divisors are 2, 6 and, in RK8, m and m·r1, which are
// not zero (m·r1 is at least 2^-2148, far inside the extended range). The largest
// intermediate, su'·h of RK8 with the smallest m and r1, stays below 2^5300, while the
// extended range reaches beyond 2^16383: no sum, difference, product or quotient of such a
// run can overflow or be invalid, so the checks of Ext could never fire. Only the holds
// can meet a fault, and they stay checked: the run gives the same bits, and the same
// faults at the same holds, as with Ext.
using InRange = long double;

// Whether all the given values are finite, the first condition of InRange.
template <class... Doubles> bool allFinite(Doubles... values) {
    return (std::isfinite(values) && ...);
}

template <std::size_t Dim> using Values = std::array<double, Dim>;
template <class System> using Point = std::array<typename System::Number, System::kDim>;

// h = t1 / N, computed before anything else and held: N = 0 is a division by zero, or
// an invalid operation when t1 is 0 as well.
inline double stepLength(double t1, std::int32_t n) {
    return kalvor::hold(kalvor::Ext(t1) / n);
}

// The increments f(at)·h of one stage, state by state, into k.
template <class System>
void stageIncrements(const System &system, const Point<System> &at, double h,
                     Values<System::kDim> &k) {
    [&]<std::size_t... J>(std::index_sequence<J...>) {
        // The comma fold evaluates the states strictly in order, so the first fault wins.
        ((k[J] = kalvor::hold(system.template derivative<J>(at) * h)), ...);
    }
    (std::make_index_sequence<System::kDim>{});
}

// The stage point z + K/2 (Half) or z + K.
template <class System, bool Half>
Point<System> stagePoint(const Values<System::kDim> &z, const Values<System::kDim> &k) {
    using N = typename System::Number;
    Point<System> at;
    for (std::size_t j = 0; j < System::kDim; ++j) {
        if constexpr (Half)
            at[j] = N(z[j]) + N(k[j]) / 2;
        else
            at[j] = N(z[j]) + k[j];
    }
    return at;
}

template <std::size_t Dim> struct StepIncrements { Values<Dim> k1, k2, k3, k4; };

// The four stages of one step from z.
template <class System>
void stepIncrements(const System &system, const Values<System::kDim> &z, double h,
                    StepIncrements<System::kDim> &s) {
    Point<System> at;
    for (std::size_t j = 0; j < System::kDim; ++j)
        at[j] = z[j];
    stageIncrements(system, at, h, s.k1);
    stageIncrements(system, stagePoint<System, true>(z, s.k1), h, s.k2);
    stageIncrements(system, stagePoint<System, true>(z, s.k2), h, s.k3);
    stageIncrements(system, stagePoint<System, false>(z, s.k3), h, s.k4);
}

// The new value of state j: its own four increments, in this grouping, plus its old value.
template <class System>
double advanced(const StepIncrements<System::kDim> &s, std::size_t j, double old) {
    using N = typename System::Number;
    return kalvor::hold(((N(s.k2[j]) + s.k3[j]) * 2 + s.k1[j] + s.k4[j]) / 6 + old);
}

// Whether the series, N + 1 elements from each start, share no element.
template <std::size_t Count>
bool disjoint(const std::array<const double *, Count> &starts, std::int32_t n) {
    const std::uintptr_t bytes = (static_cast<std::uintptr_t>(n) + 1) * sizeof(double);
    for (std::size_t a = 0; a < Count; ++a)
        for (std::size_t b = a + 1; b < Count; ++b) {
            const auto pa = reinterpret_cast<std::uintptr_t>(starts[a]);
            const auto pb = reinterpret_cast<std::uintptr_t>(starts[b]);
            if (pa < pb + bytes && pb < pa + bytes)
                return false;
        }
    return true;
}

// The steps of fillSeries from element 0 on. Step i reads element i of every state series:
// ReadBack reads it from the series, which matters only when they share elements; for
// series that share none it is the value that the previous step has just written, and the
// run keeps it at hand instead.
template <bool ReadBack, class System>
void fillSteps(const System &system, std::int32_t n, double h, Values<System::kDim> z,
               const std::array<double *, System::kDim> &series, double *time) {
    constexpr std::size_t dim = System::kDim;
    for (std::int32_t i = 0; i < n; ++i) {
        if constexpr (ReadBack)
            for (std::size_t j = 0; j < dim; ++j)
                z[j] = series[j][i];
        StepIncrements<dim> s;
        stepIncrements(system, z, h, s);
        time[i + 1] = kalvor::hold(typename System::Number(time[i]) + h);
#pragma GCC unroll 8
        for (std::size_t j = 0; j < dim; ++j)
            series[j][i + 1] = z[j] = advanced<System>(s, j, z[j]);
    }
}

// Fills sample series: element 0 of the time series and of every state series receives
// its initial value; then each step i reads element i of the state series and writes
// element i+1, the time (t[i] + h) first, then the states in order. A fault leaves every
// element written before it in place. N = 0 faults before anything is written; N < 0
// writes element 0 only. `readBack` forces the read-back loop for series that share no
// element too, so that tests can compare the two loops.
//
// The whole run is compiled as one piece (flatten): the stages inline into the loop.
template <class System>
[[gnu::flatten]] void fillSeries(const System &system, std::int32_t n, double t0, double t1,
                                 const Values<System::kDim> &initial,
                                 const std::array<double *, System::kDim> &series, double *time,
                                 bool readBack = false) {
    constexpr std::size_t dim = System::kDim;
    const double h = stepLength(t1, n);
    time[0] = t0;
    for (std::size_t j = 0; j < dim; ++j)
        series[j][0] = initial[j];
    if (n <= 0)
        return;
    std::array<const double *, dim + 1> starts{time};
    for (std::size_t j = 0; j < dim; ++j)
        starts[j + 1] = series[j];
    Values<dim> z;
    for (std::size_t j = 0; j < dim; ++j)
        z[j] = series[j][0];
    if (!readBack && disjoint(starts, n))
        fillSteps<false>(system, n, h, z, series, time);
    else
        fillSteps<true>(system, n, h, z, series, time);
}

// The final state after N steps from `initial`, nothing written; N <= 0 takes no step.
template <class System>
[[gnu::flatten]] Values<System::kDim> finalState(const System &system, std::int32_t n, double t1,
                                                 const Values<System::kDim> &initial) {
    const double h = stepLength(t1, n);
    Values<System::kDim> z = initial;
    for (std::int32_t i = 0; i < n; ++i) {
        StepIncrements<System::kDim> s;
        stepIncrements(system, z, h, s);
#pragma GCC unroll 8
        for (std::size_t j = 0; j < System::kDim; ++j)
            z[j] = advanced<System>(s, j, z[j]);
    }
    return z;
}

} // namespace kalvorlib::detail
