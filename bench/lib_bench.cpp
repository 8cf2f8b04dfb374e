// The cost of KalvorLib's fault checks: RK2, RK4 and RK8 at N = 10^6, each beside its plain
// twins (PlainTwins.h, TwinRuns.h), the same scheme in unchecked long double that holds the
// same values as doubles, built at -O2 and at -O3 (each must give the library's bits).
// Goal: every integrator within 1.05 times the faster twin, in every build
// (scripts/bench-integrators.sh builds the three and prints the table); run the
// benchmarks interleaved and compare medians, e.g.
//   --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// The exports that report progress, with a callback that never stops, beside them: goal
// within 1.01 times the plain export.
#include "TwinRuns.h"

#include <kalvorlib.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::int32_t kSteps = 1'000'000;

// ---- The runs -------------------------------------------------------------------------

// The loops of the program's default plant (q = 0.15, a1 = 3, a2 = 2.5, b0 = 6, b1 = 0.1)
// over 10 time units.
constexpr double kT1 = 10;
constexpr double kBeta0 = 3.794733192, kBeta1 = 2.800172563;
constexpr double kA1 = 3, kA2 = 2.5, kC0 = -1.2, kC1 = -0.8, kC2 = -2.5;
constexpr double kR0 = 0.6, kR1 = 0.4, kQ = 0.15, kM = 1.5;

void keep(const double &value) {
    asm volatile("" : : "m"(value) : "memory");
}

struct Arrays {
    explicit Arrays(std::size_t count) : data(count, std::vector<double>(kSteps + 1)) {}
    double *operator[](std::size_t k) { return data[k].data(); }
    bool operator==(const Arrays &other) const { return data == other.data; }
    std::vector<std::vector<double>> data;
};

int neverStop(void *context, std::int64_t, std::int64_t) {
    ++*static_cast<int *>(context);
    return 0;
}
int progressCalls = 0;

// The functions with RK2's, RK4's and RK8's arguments, and the runs of each on the default
// loops.
using RK2Function = void (*)(std::int32_t, double, double, double, double, double, double *,
                             double *, double *);
using RK4Function = void (*)(std::int32_t, double, double, double, double, double, double, double,
                             double, double, double, double *, double *, double *, double *);
using RK8Function = double (*)(std::int32_t, double, double, double, double, double, double, double,
                               double, double, double, double, double, double, double, double,
                               double, double, double, double, double);

void rk2WithProgress(std::int32_t N, double x10, double x20, double c0, double c1, double t1,
                     double *t, double *x1, double *x2) {
    RK2WithProgress(N, x10, x20, c0, c1, t1, t, x1, x2, neverStop, &progressCalls);
}
void rk4WithProgress(std::int32_t N, double x10, double x20, double u0, double t0, double a1,
                     double a2, double c0, double c1, double c2, double t1, double *x1, double *x2,
                     double *u, double *t) {
    RK4WithProgress(N, x10, x20, u0, t0, a1, a2, c0, c1, c2, t1, x1, x2, u, t, neverStop,
                    &progressCalls);
}
double rk8WithProgress(std::int32_t N, double x10, double x20, double u0, double s10, double s20,
                       double su0, double J0, double t0, double c0, double c1, double c2, double y0,
                       double sy0, double t1, double a1, double a2, double r0, double r1, double q,
                       double m) {
    double J;
    RK8WithProgress(N, x10, x20, u0, s10, s20, su0, J0, t0, c0, c1, c2, y0, sy0, t1, a1, a2, r0, r1,
                    q, m, &J, neverStop, &progressCalls);
    return J;
}

template <RK2Function F> void runRK2(Arrays &a) {
    F(kSteps, 1, 0, -kBeta0, -kBeta1, kT1, a[0], a[1], a[2]);
}
template <RK4Function F> void runRK4(Arrays &a) {
    F(kSteps, 1, 0, 0.5, 0, kA1, kA2, kC0, kC1, kC2, kT1, a[0], a[1], a[2], a[3]);
}
template <RK8Function F> double runRK8() {
    return F(kSteps, 1, 0, 0.5, 0, 0, 0, 0, 0, kC0, kC1, kC2, 1, 0, kT1, kA1, kA2, kR0, kR1, kQ,
             kM);
}

// Each benchmark first checks that its run gives the library's bits.
template <void (*Run)(Arrays &), void (*Library)(Arrays &), std::size_t Count>
void benchSeries(benchmark::State &state) {
    Arrays a(Count), b(Count);
    Run(a);
    Library(b);
    if (!(a == b))
        state.SkipWithError("the run does not give the library's bits");
    for (auto _ : state) {
        Run(a);
        keep(a[1][kSteps]);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

template <double (*Run)(), double (*Library)()> void benchCriterion(benchmark::State &state) {
    const double run = Run(), library = Library();
    if (std::memcmp(&run, &library, sizeof run) != 0)
        state.SkipWithError("the run does not give the library's bits");
    for (auto _ : state)
        keep(Run());
    state.SetItemsProcessed(state.iterations() * kSteps);
}

#define KALVOR_SERIES_BENCHMARK(name, run, library, count)                                         \
    BENCHMARK(benchSeries<run, library, count>)->Name(name)->Unit(benchmark::kMillisecond)
#define KALVOR_CRITERION_BENCHMARK(name, run)                                                      \
    BENCHMARK(benchCriterion<run, runRK8<RK8>>)->Name(name)->Unit(benchmark::kMillisecond)

KALVOR_SERIES_BENCHMARK("RK2/library", runRK2<RK2>, runRK2<RK2>, 3);
KALVOR_SERIES_BENCHMARK("RK2/twin-O2", runRK2<plaintwin::o2::rk2>, runRK2<RK2>, 3);
KALVOR_SERIES_BENCHMARK("RK2/twin-O3", runRK2<plaintwin::o3::rk2>, runRK2<RK2>, 3);
KALVOR_SERIES_BENCHMARK("RK2/progress", runRK2<rk2WithProgress>, runRK2<RK2>, 3);
KALVOR_SERIES_BENCHMARK("RK4/library", runRK4<RK4>, runRK4<RK4>, 4);
KALVOR_SERIES_BENCHMARK("RK4/twin-O2", runRK4<plaintwin::o2::rk4>, runRK4<RK4>, 4);
KALVOR_SERIES_BENCHMARK("RK4/twin-O3", runRK4<plaintwin::o3::rk4>, runRK4<RK4>, 4);
KALVOR_SERIES_BENCHMARK("RK4/progress", runRK4<rk4WithProgress>, runRK4<RK4>, 4);
KALVOR_CRITERION_BENCHMARK("RK8/library", runRK8<RK8>);
KALVOR_CRITERION_BENCHMARK("RK8/twin-O2", runRK8<plaintwin::o2::rk8>);
KALVOR_CRITERION_BENCHMARK("RK8/twin-O3", runRK8<plaintwin::o3::rk8>);
KALVOR_CRITERION_BENCHMARK("RK8/progress", runRK8<rk8WithProgress>);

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
