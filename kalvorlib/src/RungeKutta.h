// The classical fourth-order Runge-Kutta scheme shared by RK2, RK4 and RK8.
//
// A system is a class with
//   static constexpr std::size_t kDim;                        the number of states
//   template <std::size_t J> Ext derivative(const Point<kDim> &) const;
// giving the derivative of state J at a stage point, in the grouping of its equation.
// The systems are linear and autonomous: no derivative depends on time.
//
// One step from the held values z, with the step h:
//   K1 = f(z)·h, K2 = f(z + K1/2)·h, K3 = f(z + K2/2)·h, K4 = f(z + K3)·h,
//   z_j <- ((K2_j + K3_j)·2 + K1_j + K4_j)/6 + z_j.
// Every stage evaluates all derivatives at one common stage point (each state plus the
// part of its own previous increment), the states in order, each derivative multiplied
// by h last and held as a double. The stage points themselves stay extended.
#pragma once

#include <kalvor/Arith.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace kalvorlib::detail {

template <std::size_t Dim> using Values = std::array<double, Dim>;
template <std::size_t Dim> using Point = std::array<kalvor::Ext, Dim>;

// h = t1 / N, computed before anything else and held: N = 0 is a division by zero, or
// an invalid operation when t1 is 0 as well.
inline double stepLength(double t1, std::int32_t n) {
    return kalvor::hold(kalvor::Ext(t1) / n);
}

// The increments f(at)·h of one stage, state by state.
template <class System>
Values<System::kDim> stageIncrements(const System &system, const Point<System::kDim> &at,
                                     double h) {
    Values<System::kDim> k;
    [&]<std::size_t... J>(std::index_sequence<J...>) {
        // The comma fold evaluates the states strictly in order, so the first fault wins.
        ((k[J] = kalvor::hold(system.template derivative<J>(at) * h)), ...);
    }
    (std::make_index_sequence<System::kDim>{});
    return k;
}

// The stage point z + K·fraction, where fraction is 1/2 or 1.
template <std::size_t Dim>
Point<Dim> stagePoint(const Values<Dim> &z, const Values<Dim> &k, bool half) {
    Point<Dim> at;
    for (std::size_t j = 0; j < Dim; ++j)
        at[j] = half ? kalvor::Ext(z[j]) + kalvor::Ext(k[j]) / 2 : kalvor::Ext(z[j]) + k[j];
    return at;
}

template <std::size_t Dim> struct StepIncrements { Values<Dim> k1, k2, k3, k4; };

// The four stages of one step from z.
template <class System>
StepIncrements<System::kDim> stepIncrements(const System &system, const Values<System::kDim> &z,
                                            double h) {
    constexpr std::size_t dim = System::kDim;
    StepIncrements<dim> s;
    Point<dim> at;
    for (std::size_t j = 0; j < dim; ++j)
        at[j] = kalvor::Ext(z[j]);
    s.k1 = stageIncrements(system, at, h);
    s.k2 = stageIncrements(system, stagePoint(z, s.k1, true), h);
    s.k3 = stageIncrements(system, stagePoint(z, s.k2, true), h);
    s.k4 = stageIncrements(system, stagePoint(z, s.k3, false), h);
    return s;
}

// The new value of state j: its own four increments, in this grouping, plus its old value.
template <std::size_t Dim>
double advanced(const StepIncrements<Dim> &s, std::size_t j, double old) {
    using kalvor::Ext;
    return kalvor::hold(((Ext(s.k2[j]) + s.k3[j]) * 2 + s.k1[j] + s.k4[j]) / 6 + old);
}

// Fills sample series: element 0 of the time series and of every state series receives
// its initial value; then each step i reads element i of the state series and writes
// element i+1, the time (t[i] + h) first, then the states in order. A fault leaves every
// element written before it in place. N = 0 faults before anything is written; N < 0
// writes element 0 only.
template <class System>
void fillSeries(const System &system, std::int32_t n, double t0, double t1,
                const Values<System::kDim> &initial,
                const std::array<double *, System::kDim> &series, double *time) {
    constexpr std::size_t dim = System::kDim;
    const double h = stepLength(t1, n);
    time[0] = t0;
    for (std::size_t j = 0; j < dim; ++j)
        series[j][0] = initial[j];
    for (std::int32_t i = 0; i < n; ++i) {
        Values<dim> z;
        for (std::size_t j = 0; j < dim; ++j)
            z[j] = series[j][i];
        const StepIncrements<dim> s = stepIncrements(system, z, h);
        time[i + 1] = kalvor::hold(kalvor::Ext(time[i]) + h);
        for (std::size_t j = 0; j < dim; ++j)
            series[j][i + 1] = advanced(s, j, z[j]);
    }
}

} // namespace kalvorlib::detail
