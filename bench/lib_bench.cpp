// The cost of KalvorLib's fault checks: RK2, RK4 and RK8 at N = 10^6, each beside its plain
// twin (PlainTwins.h), the same scheme in unchecked long double that holds the same values
// as doubles (and must give the same bits). Goal: every integrator within 1.05 times its
// twin; run the pairs interleaved and compare medians, e.g.
//   --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "PlainTwins.h"

#include <kalvorlib.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::int32_t kSteps = 1'000'000;

using namespace plaintwin;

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

// The exports that report progress, with a callback that never stops: goal within 1.01
// times the plain export (compare RK2/progress with RK2/checked, and so on).
int neverStop(void *context, std::int64_t, std::int64_t) {
    ++*static_cast<int *>(context);
    return 0;
}
int progressCalls = 0;

void runRK2WithProgress(Arrays &a) {
    RK2WithProgress(kSteps, 1, 0, -kBeta0, -kBeta1, kT1, a[0], a[1], a[2], neverStop,
                    &progressCalls);
}
void runRK4WithProgress(Arrays &a) {
    RK4WithProgress(kSteps, 1, 0, 0.5, 0, kA1, kA2, kC0, kC1, kC2, kT1, a[0], a[1], a[2], a[3],
                    neverStop, &progressCalls);
}
double runRK8WithProgress() {
    double j;
    RK8WithProgress(kSteps, 1, 0, 0.5, 0, 0, 0, 0, 0, kC0, kC1, kC2, 1, 0, kT1, kA1, kA2, kR0, kR1,
                    kQ, kM, &j, neverStop, &progressCalls);
    return j;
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
    const double checked = Run == runPlainRK8 ? runRK8() : Run(), plain = runPlainRK8();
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
BENCHMARK(benchSeries<runRK2WithProgress, runPlainRK2, 3>)
    ->Name("RK2/progress")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(benchSeries<runRK4WithProgress, runPlainRK4, 4>)
    ->Name("RK4/progress")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(benchCriterion<runRK8WithProgress>)->Name("RK8/progress")->Unit(benchmark::kMillisecond);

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
