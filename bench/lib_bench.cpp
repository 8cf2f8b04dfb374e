// The cost of KalvorLib's fault checks: RK2, RK4 and RK8 at N = 10^6, each beside its plain
// twin, the same scheme in unchecked long double that holds the same values as doubles
// (and must give the same bits). Goal: every integrator within 1.25 times its twin.
#include <kalvorlib.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::int32_t kSteps = 1'000'000;

// ---- The plain twin of the library's scheme -------------------------------------------
//
// The same code as kalvorlib/src/RungeKutta.h, in long double without checks, rounding to
// double where the library holds a value (fillSeries: its path for series that share no
// element, the only kind the benchmarks pass).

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

double plainRK8(std::int32_t n, const Values<7> &initial, double t1, const TuningProcess &p) {
    return finalState(p, n, t1, initial)[6];
}

// ---- The runs -------------------------------------------------------------------------

// The loops of the program's default plant (q = 0.15, a1 = 3, a2 = 2.5, b0 = 6, b1 = 0.1)
// over 10 time units.
constexpr double kT1 = 10;
constexpr double kBeta0 = 3.794733192, kBeta1 = 2.800172563;
constexpr double kA1 = 3, kA2 = 2.5, kC0 = -1.2, kC1 = -0.8, kC2 = -2.5;
constexpr double kR0 = 0.6, kR1 = 0.4, kQ = 0.15, kM = 1.5;

// The data pass through an opaque point, so that the plain twin is computed at every call
// like the library's function, not folded at compile time. (Google Benchmark's
// DoNotOptimize may pick a general register for a double with this g++ and lose the value,
// so values pass through memory here.)
double opaque(double value) {
    asm volatile("" : "+m"(value));
    return value;
}

void keep(const double &value) {
    asm volatile("" : : "m"(value) : "memory");
}

struct Arrays {
    explicit Arrays(std::size_t count) : data(count, std::vector<double>(kSteps + 1)) {}
    double *operator[](std::size_t k) { return data[k].data(); }
    bool operator==(const Arrays &other) const { return data == other.data; }
    std::vector<std::vector<double>> data;
};

void runRK2(Arrays &a) {
    RK2(kSteps, 1, 0, -kBeta0, -kBeta1, kT1, a[0], a[1], a[2]);
}
void runPlainRK2(Arrays &a) {
    fillSeries(OptimalLoop{opaque(-kBeta0), opaque(-kBeta1)}, kSteps, 0, opaque(kT1),
               {opaque(1), opaque(0)}, {a[1], a[2]}, a[0]);
}

void runRK4(Arrays &a) {
    RK4(kSteps, 1, 0, 0.5, 0, kA1, kA2, kC0, kC1, kC2, kT1, a[0], a[1], a[2], a[3]);
}
void runPlainRK4(Arrays &a) {
    fillSeries(QuasiOptimalLoop{opaque(kA1), opaque(kA2), opaque(kC0), opaque(kC1), opaque(kC2)},
               kSteps, 0, opaque(kT1), {opaque(1), opaque(0), opaque(0.5)}, {a[0], a[1], a[2]},
               a[3]);
}

double runRK8() {
    return RK8(kSteps, 1, 0, 0.5, 0, 0, 0, 0, 0, kC0, kC1, kC2, 1, 0, kT1, kA1, kA2, kR0, kR1, kQ,
               kM);
}
double runPlainRK8() {
    return plainRK8(kSteps,
                    {opaque(1), opaque(0), opaque(0.5), opaque(0), opaque(0), opaque(0), opaque(0)},
                    opaque(kT1),
                    {opaque(kA1), opaque(kA2), opaque(kC0), opaque(kC1), opaque(kC2), opaque(kR0),
                     opaque(kR1), opaque(kQ), opaque(kM), opaque(1), opaque(0)});
}

template <void (*Run)(Arrays &), void (*Twin)(Arrays &), std::size_t Count>
void benchSeries(benchmark::State &state) {
    Arrays a(Count), b(Count);
    Run(a);
    Twin(b);
    if (!(a == b))
        state.SkipWithError("the plain twin does not give the library's bits");
    for (auto _ : state) {
        Run(a);
        keep(a[1][kSteps]);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

template <double (*Run)()> void benchCriterion(benchmark::State &state) {
    const double checked = runRK8(), plain = runPlainRK8();
    if (std::memcmp(&checked, &plain, sizeof checked) != 0)
        state.SkipWithError("the plain twin does not give the library's bits");
    for (auto _ : state)
        keep(Run());
    state.SetItemsProcessed(state.iterations() * kSteps);
}

BENCHMARK(benchSeries<runRK2, runPlainRK2, 3>)->Name("RK2/checked")->Unit(benchmark::kMillisecond);
BENCHMARK(benchSeries<runPlainRK2, runRK2, 3>)->Name("RK2/plain")->Unit(benchmark::kMillisecond);
BENCHMARK(benchSeries<runRK4, runPlainRK4, 4>)->Name("RK4/checked")->Unit(benchmark::kMillisecond);
BENCHMARK(benchSeries<runPlainRK4, runRK4, 4>)->Name("RK4/plain")->Unit(benchmark::kMillisecond);
BENCHMARK(benchCriterion<runRK8>)->Name("RK8/checked")->Unit(benchmark::kMillisecond);
BENCHMARK(benchCriterion<runPlainRK8>)->Name("RK8/plain")->Unit(benchmark::kMillisecond);

void benchGetRoots(benchmark::State &state) {
    double A11, A12, A22;
    for (auto _ : state) {
        GetRoots(0.15, 3, 2.5, 6, 0.1, &A11, &A12, &A22);
        keep(A11);
        keep(A12);
        keep(A22);
    }
}
BENCHMARK(benchGetRoots)->Name("GetRoots/default_plant");

} // namespace
