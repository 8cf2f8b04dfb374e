// The plain twins of KalvorLib's integrators and of its Riccati solver: the scheme (the
// Newton iteration) exactly as written, in unchecked long double, stage points extended and
// every increment and new state held (rounded to double) where the library holds it. The
// benchmarks check once that each twin gives the library's bits, so that no twin of other
// arithmetic sets the goal. fillSeries is the run over series that share no element, the
// only kind the benchmarks pass.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

// Each translation unit that includes this file may name its own build of the twins
// (PLAINTWIN_BUILD, an inline namespace), so that builds at different optimisation levels
// link side by side without one's inline functions standing in for the other's.
#ifndef PLAINTWIN_BUILD
#define PLAINTWIN_BUILD own_flags
#endif

namespace plaintwin {
inline namespace PLAINTWIN_BUILD {

using L = long double;

template <std::size_t Dim> using Values = std::array<double, Dim>;
template <std::size_t Dim> using Point = std::array<L, Dim>;

template <class System>
void stageIncrements(const System &system, const Point<System::kDim> &at, double h,
                     Values<System::kDim> &k) {
    [&]<std::size_t... J>(std::index_sequence<J...>) {
        ((k[J] = static_cast<double>(system.template derivative<J>(at) * h)), ...);
    }
    (std::make_index_sequence<System::kDim>{});
}

template <std::size_t Dim, bool Half>
Point<Dim> stagePoint(const Values<Dim> &z, const Values<Dim> &k) {
    Point<Dim> at;
    for (std::size_t j = 0; j < Dim; ++j) {
        if constexpr (Half)
            at[j] = L(z[j]) + L(k[j]) / 2;
        else
            at[j] = L(z[j]) + k[j];
    }
    return at;
}

template <std::size_t Dim> struct StepIncrements { Values<Dim> k1, k2, k3, k4; };

template <class System>
void stepIncrements(const System &system, const Values<System::kDim> &z, double h,
                    StepIncrements<System::kDim> &s) {
    constexpr std::size_t dim = System::kDim;
    Point<dim> at;
    for (std::size_t j = 0; j < dim; ++j)
        at[j] = z[j];
    stageIncrements(system, at, h, s.k1);
    stageIncrements(system, stagePoint<dim, true>(z, s.k1), h, s.k2);
    stageIncrements(system, stagePoint<dim, true>(z, s.k2), h, s.k3);
    stageIncrements(system, stagePoint<dim, false>(z, s.k3), h, s.k4);
}

template <std::size_t Dim>
double advanced(const StepIncrements<Dim> &s, std::size_t j, double old) {
    return static_cast<double>(((L(s.k2[j]) + s.k3[j]) * 2 + s.k1[j] + s.k4[j]) / 6 + old);
}

template <class System>
[[gnu::flatten]] void fillSeries(const System &system, std::int32_t n, double t0, double t1,
                                 const Values<System::kDim> &initial,
                                 const std::array<double *, System::kDim> &series, double *time) {
    constexpr std::size_t dim = System::kDim;
    const double h = static_cast<double>(L(t1) / n);
    time[0] = t0;
    for (std::size_t j = 0; j < dim; ++j)
        series[j][0] = initial[j];
    Values<dim> z = initial;
    for (std::int32_t i = 0; i < n; ++i) {
        StepIncrements<dim> s;
        stepIncrements(system, z, h, s);
        time[i + 1] = static_cast<double>(L(time[i]) + h);
#pragma GCC unroll 8
        for (std::size_t j = 0; j < dim; ++j)
            series[j][i + 1] = z[j] = advanced(s, j, z[j]);
    }
}

template <class System>
[[gnu::flatten]] Values<System::kDim> finalState(const System &system, std::int32_t n, double t1,
                                                 const Values<System::kDim> &initial) {
    const double h = static_cast<double>(L(t1) / n);
    Values<System::kDim> z = initial;
    for (std::int32_t i = 0; i < n; ++i) {
        StepIncrements<System::kDim> s;
        stepIncrements(system, z, h, s);
#pragma GCC unroll 8
        for (std::size_t j = 0; j < System::kDim; ++j)
            z[j] = advanced(s, j, z[j]);
    }
    return z;
}

struct OptimalLoop {
    static constexpr std::size_t kDim = 2;
    double c0, c1;
    template <std::size_t J> L derivative(const Point<kDim> &z) const {
        if constexpr (J == 0)
            return z[1];
        else
            return L(c0) * z[0] + L(c1) * z[1];
    }
};

struct QuasiOptimalLoop {
    static constexpr std::size_t kDim = 3;
    double a1, a2, c0, c1, c2;
    template <std::size_t J> L derivative(const Point<kDim> &z) const {
        if constexpr (J == 0)
            return z[1];
        else if constexpr (J == 1)
            return -L(a1) * z[0] - L(a2) * z[1] + z[2];
        else
            return L(c0) * z[0] + L(c1) * z[1] + L(c2) * z[2];
    }
};

struct TuningProcess {
    static constexpr std::size_t kDim = 7;
    double a1, a2, c0, c1, c2, r0, r1, q, m, y0, sy0;
    template <std::size_t I> L derivative(const Point<kDim> &z) const {
        if constexpr (I == 0)
            return z[1];
        else if constexpr (I == 1)
            return -L(a1) * z[0] - L(a2) * z[1] + z[2];
        else if constexpr (I == 2)
            return L(c0) * z[0] + L(c1) * z[1] + L(c2) * z[2];
        else if constexpr (I == 3)
            return z[4];
        else if constexpr (I == 4)
            return -L(a1) * z[3] - L(a2) * z[4] + z[5];
        else if constexpr (I == 5)
            return (z[3] - z[0] / m) * c0 + (z[4] - z[1] / m) * c1 + (z[5] - z[2] / m) * c2 -
                   (L(r0) * z[2]) / (L(m) * r1);
        else
            return L(q) * y0 * sy0 + z[2] * z[5];
    }
};

inline double plainRK8(std::int32_t n, const Values<7> &initial, double t1,
                       const TuningProcess &p) {
    return finalState(p, n, t1, initial)[6];
}

// GetRoots: Newton's method from (1, 1, 1), every residual, entry of the step matrix,
// determinant, numerator, increment and iterate held, to the residuals' test or a zero
// determinant, at most 5000 steps; -1 in all three on failure. No test for an iterate met
// before: every step is taken.
inline L sarrus(double m11, double m12, double m13, double m21, double m22, double m23, double m31,
                double m32, double m33) {
    return L(m11) * m22 * m33 + L(m12) * m23 * m31 + L(m13) * m21 * m32 - L(m13) * m22 * m31 -
           L(m12) * m21 * m33 - L(m11) * m23 * m32;
}

inline void plainGetRoots(double q, double a1, double a2, double b0, double b1, double *A11,
                          double *A12, double *A22) {
    const auto held = [](L v) { return static_cast<double>(v); };
    const double g = held(L(b0) - L(a2) * b1);
    double x11 = 1, x12 = 1, x22 = 1;
    for (int step = 1; step <= 5000; ++step) {
        const L P1 = L(b1) * x11 + L(g) * x12 / 2;
        const L P2 = L(g) * x22 + L(b1) * x12 / 2;
        const double R1 = held(L(q) - L(a1) * x12 - P1 * P1);
        const double R2 = held(L(2) * x11 - L(a2) * x12 - L(2) * a1 * x22 - L(2) * P1 * P2);
        const double R3 = held(L(x12) - L(2) * a2 * x22 - P2 * P2);
        const double G11 = held(L(-2) * b1 * P1);
        const double G12 = held(-L(a1) - L(g) * P1);
        const double G21 = held(L(2) - L(2) * b1 * P2);
        const double G22 = held(-L(a2) - L(b1) * P1 - L(g) * P2);
        const double G23 = held(L(-2) * a1 - L(2) * g * P1);
        const double G32 = held(L(1) - L(b1) * P2);
        const double G33 = held(L(-2) * a2 - L(2) * g * P2);
        const double det = held(sarrus(G11, G12, 0, G21, G22, G23, 0, G32, G33));
        if (det == 0)
            break;
        const double n1 = held(sarrus(-R1, G12, 0, -R2, G22, G23, -R3, G32, G33));
        const double n2 = held(sarrus(G11, -R1, 0, G21, -R2, G23, 0, -R3, G33));
        const double n3 = held(sarrus(G11, G12, -R1, G21, G22, -R2, 0, G32, -R3));
        x11 = held(L(x11) + held(L(n1) / det));
        x12 = held(L(x12) + held(L(n2) / det));
        x22 = held(L(x22) + held(L(n3) / det));
        const L tolerance = 1e-5;
        if (std::fabs(L(R1)) < tolerance && std::fabs(L(R2)) < tolerance &&
            std::fabs(L(R3)) < tolerance) {
            *A11 = x11;
            *A12 = x12;
            *A22 = x22;
            return;
        }
    }
    *A11 = *A12 = *A22 = -1;
}

} // namespace PLAINTWIN_BUILD
} // namespace plaintwin
