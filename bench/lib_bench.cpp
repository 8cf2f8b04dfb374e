// The cost of KalvorLib's fault checks: RK2, RK4 and RK8 at N = 10^6, each beside its plain
// twins (PlainTwins.h, TwinRuns.h), the same scheme in unchecked long double that holds the
// same values as doubles, built at -O2 and at -O3 (each must give the library's bits).
// Goal: every integrator within 1.05 times the faster twin, in every build
// (scripts/bench-integrators.sh builds the three and prints the table); run the
// benchmarks interleaved and compare medians, e.g.
//   --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// The exports that report progress, with a callback that never stops, beside them: goal
// within 1.01 times the plain export. GetRoots beside its plain twins on the default plant,
// on random plants and on random plants that it solves: goal within 1.05.
#include "TwinRuns.h"

#include <kalvorlib.h>

#include <benchmark/benchmark.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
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

// ---- GetRoots --------------------------------------------------------------------------

// The plants of a GetRoots benchmark, each solved by every call.
struct Plant {
    double q, a1, a2, b0, b1;
};

using GetRootsFunction = void (*)(double, double, double, double, double, double *, double *,
                                  double *);

// Whether GetRoots answers the plant without a fault: the twins know no faults, so the
// benchmarks pass only such plants.
bool answers(const Plant &p) {
    double r[3];
    std::feclearexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    GetRoots(p.q, p.a1, p.a2, p.b0, p.b1, r, r + 1, r + 2);
    return std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW) == 0;
}

// `count` random plants that GetRoots answers without a fault; `solvedOnly`: only those it
// solves, which run to the residuals' test (no bound, no cycle, no zero determinant), so that
// every path takes the same steps.
std::vector<Plant> randomPlants(std::size_t count, bool solvedOnly) {
    // The sweep's random plants: q log-uniform in 0.01 ... 100, a1 and a2 uniform in
    // -1 ... 5, b0 in 0 ... 10, b1 in 0 ... 1.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Plant> plants;
    while (plants.size() < count) {
        const Plant p{std::pow(10.0, -2 + 4 * unit(random)), -1 + 6 * unit(random),
                      -1 + 6 * unit(random), 10 * unit(random), unit(random)};
        if (!answers(p))
            continue;
        double r[3];
        GetRoots(p.q, p.a1, p.a2, p.b0, p.b1, r, r + 1, r + 2);
        if (solvedOnly && r[0] == -1 && r[1] == -1 && r[2] == -1)
            continue;
        plants.push_back(p);
    }
    return plants;
}

const Plant kDefaultPlant{0.15, 3, 2.5, 6, 0.1};

// Solves every plant per iteration; first checks that the function gives GetRoots' bits on
// every one.
template <GetRootsFunction F>
void benchGetRoots(benchmark::State &state, std::vector<Plant> plants) {
    for (const Plant &p : plants) {
        double mine[3], library[3];
        F(p.q, p.a1, p.a2, p.b0, p.b1, mine, mine + 1, mine + 2);
        GetRoots(p.q, p.a1, p.a2, p.b0, p.b1, library, library + 1, library + 2);
        if (std::memcmp(mine, library, sizeof mine) != 0) {
            state.SkipWithError("the run does not give the library's bits");
            return;
        }
    }
    double r[3];
    for (auto _ : state)
        for (const Plant &p : plants) {
            F(p.q, p.a1, p.a2, p.b0, p.b1, r, r + 1, r + 2);
            keep(r[0]);
            keep(r[1]);
            keep(r[2]);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(plants.size()));
    state.counters["plants"] = static_cast<double>(plants.size());
}

// GetRoots/<set>/library, /twin-O2 and /twin-O3 for each set of plants.
const bool kGetRootsRegistered = [] {
    const std::pair<const char *, std::vector<Plant>> sets[] = {
        {"default_plant", {kDefaultPlant}},
        {"random", randomPlants(1000, false)},
        {"random_solved", randomPlants(1000, true)},
    };
    const std::pair<const char *, void (*)(benchmark::State &, std::vector<Plant>)> runs[] = {
        {"library", benchGetRoots<GetRoots>},
        {"twin-O2", benchGetRoots<plaintwin::o2::getRoots>},
        {"twin-O3", benchGetRoots<plaintwin::o3::getRoots>},
    };
    for (const auto &[set, plants] : sets)
        for (const auto &[run, bench] : runs)
            benchmark::RegisterBenchmark((std::string("GetRoots/") + set + "/" + run).c_str(),
                                         bench, plants);
    return true;
}();

} // namespace
