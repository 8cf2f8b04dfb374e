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
// held through kalvor::hold(), which detects an overflow in both; an InRange run (over
// series that share no element, for fillSeries) instead tests a block of steps once, as a
// whole (Holding).
#pragma once

#include <kalvor/Arith.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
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
// can meet a fault, and they stay checked, each at once or once per block of steps
// (Holding): the run gives the same bits, and the same faults at the same holds, as with
// Ext. (In a Deferred block, the values after an unchecked hold that overflowed are no
// longer finite; that block fails its test and is run again Checked, so nothing of it is
// kept.)
using InRange = long double;

// Whether all the given values are finite, the first condition of InRange.
template <class... Doubles> bool allFinite(Doubles... values) {
    return (std::isfinite(values) && ...);
}

// How the values of a step are held. Checked: each hold faults at once on an overflow.
// Deferred (InRange only): each hold just rounds, and a block of steps is tested once,
// after its last step, by whether its last state (and last time) is finite; a block that
// fails the test is run again Checked from its first state, so the fault and the elements
// written before it are exactly those of a Checked run. The test misses no fault:
//  - a Deferred step can only meet an overflow at a hold (see InRange), which leaves an
//    infinity there;
//  - an increment enters nothing but stage points and its own state's update, by
//    addition, and from an infinity in an extended sum or a double held from it only an
//    infinity or a NaN can come (inf − inf), never a finite value, so the state it belongs
//    to is not finite after that step; an overflow of the time or of a new state is in
//    those values themselves;
//  - once not finite, a state stays so to the end of the block: each new state is its old
//    value plus a sum, and an infinity plus anything is an infinity or a NaN, a NaN plus
//    anything a NaN, which the hold keeps; the time, its old value plus the finite h, the
//    same.
// A block that passes has met no fault, and holds the very bits a Checked run holds.
enum class Holding { Checked, Deferred };

template <Holding H, class Number> double held(Number value) {
    if constexpr (H == Holding::Checked)
        return kalvor::hold(value);
    else
        return static_cast<double>(value);
}

// Bit 63 of the result is set exactly when the exponent field of v is all ones (v is an
// infinity or a NaN): OR-ed over a step's values, it tells in one test whether any is not
// finite.
inline std::uint64_t nonFiniteMark(double v) {
    constexpr std::uint64_t exponent = std::uint64_t{0x7FF} << 52;
    return (std::bit_cast<std::uint64_t>(v) & exponent) + (std::uint64_t{1} << 52);
}

inline bool marksNonFinite(std::uint64_t marks) {
    return (marks >> 63) != 0;
}

template <std::size_t Dim> using Values = std::array<double, Dim>;
template <class System> using Point = std::array<typename System::Number, System::kDim>;

// How a run is cut into blocks of steps and who is asked, between two blocks, whether it
// goes on. Silent is the plain exports' run: one block of all N steps and nobody to ask,
// so that its loops are the plain ones. Progress is the run of the exports with a progress
// callback: blocks of blockSteps steps, and after each block but the last the callback
// learns the steps done and the total, and may stop the run there. A stopped run leaves
// everything as after the steps done, the elements written and the state; nothing of a
// block is ever left half done, since the callback is asked only between blocks.
struct Silent {
    static constexpr std::int32_t blockEnd(std::int32_t, std::int32_t n) { return n; }
    static constexpr bool stopsAt(std::int32_t, std::int32_t) { return false; }
};

// The steps between two calls of the callback in the exports: about 3 ms of RK8 and 1 ms
// of RK2 on an AMD EPYC, well under the 20 ms in which a stop is to take effect, and so few
// calls that they cost nothing measurable. A multiple of both Deferred block lengths
// (kSeriesBlockSteps, kBlockSteps), so that the exports' Deferred blocks are the plain
// run's.
inline constexpr std::int32_t kProgressBlockSteps = 16384;

class Progress {
public:
    using Callback = int (*)(void *context, std::int64_t done, std::int64_t total);

    // A null callback never stops the run. blockSteps is positive.
    Progress(Callback callback, void *context, std::int32_t blockSteps = kProgressBlockSteps)
        : callback_(callback), context_(context), blockSteps_(blockSteps) {}

    // The end of the block that starts after `done` of n steps.
    std::int32_t blockEnd(std::int32_t done, std::int32_t n) const {
        return n - done > blockSteps_ ? done + blockSteps_ : n;
    }

    // Asked after the block that ended at `done`: whether the run stops there. The
    // callback is not called after the last block.
    bool stopsAt(std::int32_t done, std::int32_t n) {
        if (done >= n || callback_ == nullptr || callback_(context_, done, n) == 0)
            return false;
        stopped_ = true;
        return true;
    }

    bool stopped() const { return stopped_; }

private:
    Callback callback_;
    void *context_;
    std::int32_t blockSteps_;
    bool stopped_ = false;
};

// These live in the frames that a fault's jump skips (see kalvor::FaultLanding).
static_assert(std::is_trivially_destructible_v<Silent> &&
              std::is_trivially_destructible_v<Progress>);

// h = t1 / N, computed before anything else and held: N = 0 is a division by zero, or
// an invalid operation when t1 is 0 as well.
inline double stepLength(double t1, std::int32_t n) {
    return kalvor::hold(kalvor::Ext(t1) / n);
}

// The increments f(at)·h of one stage, state by state, into k.
template <Holding H, class System>
void stageIncrements(const System &system, const Point<System> &at, double h,
                     Values<System::kDim> &k) {
    [&]<std::size_t... J>(std::index_sequence<J...>) {
        // The comma fold evaluates the states strictly in order, so the first fault wins.
        ((k[J] = held<H>(system.template derivative<J>(at) * h)), ...);
    }
    (std::make_index_sequence<System::kDim>{});
}

// Calls f(J) for the states J = 0 ... Dim - 1 in order, J as a compile-time constant: the
// states' loops are expanded as written at every optimisation level. (A loop over the
// states that -O2 leaves rolled keeps the extended stage points in memory, as 80-bit stores
// and loads, which cost RK4's plain twin 1.4 times the same source at -O3.)
template <std::size_t Dim, class F> [[gnu::always_inline]] inline void forEachState(F &&f) {
    static_assert(std::is_trivially_destructible_v<std::remove_reference_t<F>>,
                  "lives in the frames that a fault's jump skips");
    [&]<std::size_t... J>(std::index_sequence<J...>) {
        (f(std::integral_constant<std::size_t, J>{}), ...);
    }
    (std::make_index_sequence<Dim>{});
}

// The stage point z + K/2 (Half) or z + K.
template <class System, bool Half>
Point<System> stagePoint(const Values<System::kDim> &z, const Values<System::kDim> &k) {
    using N = typename System::Number;
    Point<System> at;
    forEachState<System::kDim>([&](auto j) {
        if constexpr (Half)
            at[j] = N(z[j]) + N(k[j]) / 2;
        else
            at[j] = N(z[j]) + k[j];
    });
    return at;
}

template <std::size_t Dim> struct StepIncrements { Values<Dim> k1, k2, k3, k4; };

// What a run of the scheme holds in the frames that a fault's jump skips (see
// kalvor::FaultLanding): the system, its points, values and increments, the report.
template <class System, class Report>
constexpr bool kHeldInSkippedFrames =
    std::is_trivially_destructible_v<System> &&std::is_trivially_destructible_v<Point<System>>
        &&std::is_trivially_destructible_v<Values<System::kDim>>
            &&std::is_trivially_destructible_v<StepIncrements<System::kDim>>
                &&std::is_trivially_destructible_v<std::remove_reference_t<Report>>;

// The four stages of one step from z.
template <Holding H = Holding::Checked, class System>
void stepIncrements(const System &system, const Values<System::kDim> &z, double h,
                    StepIncrements<System::kDim> &s) {
    Point<System> at;
    forEachState<System::kDim>([&](auto j) { at[j] = z[j]; });
    stageIncrements<H>(system, at, h, s.k1);
    stageIncrements<H>(system, stagePoint<System, true>(z, s.k1), h, s.k2);
    stageIncrements<H>(system, stagePoint<System, true>(z, s.k2), h, s.k3);
    stageIncrements<H>(system, stagePoint<System, false>(z, s.k3), h, s.k4);
}

// The new value of state j: its own four increments, in this grouping, plus its old value.
template <class System, Holding H = Holding::Checked>
double advanced(const StepIncrements<System::kDim> &s, std::size_t j, double old) {
    using N = typename System::Number;
    return held<H>(((N(s.k2[j]) + s.k3[j]) * 2 + s.k1[j] + s.k4[j]) / 6 + old);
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
template <bool ReadBack, class System, class Report>
void fillSteps(const System &system, std::int32_t n, double h, Values<System::kDim> z,
               const std::array<double *, System::kDim> &series, double *time, Report &report) {
    constexpr std::size_t dim = System::kDim;
    for (std::int32_t i = 0; i < n;) {
        for (const std::int32_t end = report.blockEnd(i, n); i < end; ++i) {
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
        if (report.stopsAt(i, n))
            return;
    }
}

// Step i of fillSteps<false>, Checked: reads element i of the time and of every state
// series, which for series that share no element hold what step i-1 (or the start) has
// written, writes element i+1 of each and returns the new state. Kept out of the loop of
// fillStepsDeferred, which calls it for the steps of a block that failed its test, so that
// it costs the loop nothing: everything comes by value, and no address from the loop
// escapes.
template <class System>
[[gnu::flatten, gnu::noinline, gnu::cold]] Values<System::kDim>
checkedStep(const System system, std::int32_t i, double h,
            const std::array<double *, System::kDim> series, double *time) {
    Values<System::kDim> z;
    for (std::size_t j = 0; j < System::kDim; ++j)
        z[j] = series[j][i];
    StepIncrements<System::kDim> s;
    stepIncrements(system, z, h, s);
    time[i + 1] = kalvor::hold(typename System::Number(time[i]) + h);
    for (std::size_t j = 0; j < System::kDim; ++j)
        series[j][i + 1] = z[j] = advanced<System>(s, j, z[j]);
    return z;
}

// The steps of a Deferred block of fillStepsDeferred. Short enough that the block's
// elements stay in the first-level cache until they are copied out.
inline constexpr std::int32_t kSeriesBlockSteps = 64;

// fillSteps<false> for an InRange run, in Deferred blocks of kSeriesBlockSteps steps: each
// block writes its times and states into local arrays, and only once its last time and
// state passed the test are they copied into the series; a block that fails it is run again
// by checkedStep, step by step from its first element, which faults at the exact hold with
// the same elements written before it. Inside a block the loop is the plain one, the time
// and the state kept at hand. (On an AMD EPYC, a test after
// every step, with the elements written as each step passed, measured 1.055 times the plain
// loop for RK4, these blocks 0.93; for RK2 the blocks cost about 1.5 % more than that test,
// and blocks of 256 or 1024 steps more than blocks of 64. On an AMD EPYC of family 26, RK4's
// block loop measured 0.98-1.00 times the plain twin's -O3 loop in all three builds: 183
// instructions a step, with 20 80-bit loads and no 80-bit store, the five coefficients
// converted to extended once a block, against the twin's 199, with 19 80-bit loads and 6
// 80-bit stores, the coefficients loaded and converted again every step; reading them as
// doubles every step, as RK8's deferredSteps does, measured 1.05-1.3 times there.)
template <class System, class Report>
void fillStepsDeferred(const System &system, std::int32_t n, double h, Values<System::kDim> z,
                       const std::array<double *, System::kDim> &series, double *time,
                       Report &report) {
    constexpr std::size_t dim = System::kDim;
    using N = typename System::Number;
    double blockTime[kSeriesBlockSteps + 1];
    double blockStates[dim][kSeriesBlockSteps];
    for (std::int32_t done = 0; done < n;) {
        for (const std::int32_t end = report.blockEnd(done, n); done < end;) {
            const std::int32_t count =
                end - done < kSeriesBlockSteps ? end - done : kSeriesBlockSteps;
            double now = time[done];
            for (std::int32_t i = 0; i < count; ++i) {
                StepIncrements<dim> s;
                stepIncrements<Holding::Deferred>(system, z, h, s);
                blockTime[i + 1] = now = static_cast<double>(N(now) + h);
#pragma GCC unroll 8
                for (std::size_t j = 0; j < dim; ++j)
                    blockStates[j][i] = z[j] = advanced<System, Holding::Deferred>(s, j, z[j]);
            }
            std::uint64_t marks = nonFiniteMark(blockTime[count]);
            for (std::size_t j = 0; j < dim; ++j)
                marks |= nonFiniteMark(z[j]);
            if (marksNonFinite(marks)) [[unlikely]] {
                for (std::int32_t i = done; i < done + count; ++i)
                    z = checkedStep(system, i, h, series, time);
            } else {
                std::memcpy(time + done + 1, blockTime + 1, sizeof(double) * count);
                for (std::size_t j = 0; j < dim; ++j)
                    std::memcpy(series[j] + done + 1, blockStates[j], sizeof(double) * count);
            }
            done += count;
        }
        if (report.stopsAt(done, n))
            return;
    }
}

// Fills sample series: element 0 of the time series and of every state series receives
// its initial value; then each step i reads element i of the state series and writes
// element i+1, the time (t[i] + h) first, then the states in order. A fault leaves every
// element written before it in place. N = 0 faults before anything is written; N < 0
// writes element 0 only. `readBack` forces the read-back loop for series that share no
// element too, so that tests can compare the two loops.
//
// `report` cuts the run into blocks and may stop it between two (Silent, Progress); a
// stopped run has written elements 0 to the steps done.
//
// The whole run is compiled as one piece (flatten): the stages inline into the loop.
template <class System, class Report = Silent>
[[gnu::flatten]] void fillSeries(const System &system, std::int32_t n, double t0, double t1,
                                 const Values<System::kDim> &initial,
                                 const std::array<double *, System::kDim> &series, double *time,
                                 bool readBack = false, Report &&report = Report{}) {
    static_assert(kHeldInSkippedFrames<System, Report>);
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
    if (readBack || !disjoint(starts, n))
        fillSteps<true>(system, n, h, z, series, time, report);
    else if constexpr (std::is_same_v<typename System::Number, InRange>)
        fillStepsDeferred(system, n, h, z, series, time, report);
    else
        fillSteps<false>(system, n, h, z, series, time, report);
}

// The steps of finalState for an InRange run, taken in Deferred blocks of kBlockSteps (see
// Holding): a block whose last state is finite met no fault in any of its steps, and held
// the very bits of a Checked run; a block that ends with a state that is not finite is run
// again Checked from its first state, and faults at the exact hold.
inline constexpr std::int32_t kBlockSteps = 1024;
static_assert(kProgressBlockSteps % kBlockSteps == 0 &&
              kProgressBlockSteps % kSeriesBlockSteps == 0);

// `count` Checked steps from z. Out of the loop of finalState, which calls it for a block
// that failed its test: everything by value, so that no address from the loop escapes.
template <class System>
[[gnu::flatten, gnu::noinline, gnu::cold]] Values<System::kDim>
checkedSteps(const System system, double h, Values<System::kDim> z, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        StepIncrements<System::kDim> s;
        stepIncrements(system, z, h, s);
        for (std::size_t j = 0; j < System::kDim; ++j)
            z[j] = advanced<System>(s, j, z[j]);
    }
    return z;
}

template <std::size_t Dim> bool allFiniteValues(const Values<Dim> &z) {
    std::uint64_t marks = 0;
    for (double v : z)
        marks |= nonFiniteMark(v);
    return !marksNonFinite(marks);
}

// `count` steps of an InRange run from z in Deferred blocks of kBlockSteps: the loop of
// finalState, out of it so that the plain run and the run with progress, whose calls of the
// callback come between calls of this function, run the very same loop. (Inside finalState
// the loop of the run with progress measured twice the plain one's time at -O3.)
// Its own copy of the system, which no store of the run can touch. The empty asm at each step
// tells the compiler that the copy may have changed, so that each step reads the
// coefficients as the doubles they are (a 64-bit load, or a memory operand) instead of
// converting them once to extended precision and keeping them so: with seven states the x87
// registers cannot hold them, and an extended value that is spilled comes back by an 80-bit
// load, several times slower on AMD's Zen. The conversion is exact, so the bits stay the
// same. (The RK8 run measured 1.05 times its plain twin on an AMD EPYC without it, 1.01-1.02
// with it; the same for the series runs of RK2 and RK4 made them slower, so they keep the
// conversions.)
template <class System>
[[gnu::flatten, gnu::noinline]] Values<System::kDim>
deferredSteps(System system, double h, Values<System::kDim> z, std::int32_t count) {
    constexpr std::size_t dim = System::kDim;
    for (std::int32_t done = 0; done < count;) {
        const std::int32_t steps = count - done < kBlockSteps ? count - done : kBlockSteps;
        const Values<dim> first = z;
        for (std::int32_t i = 0; i < steps; ++i) {
            asm volatile("" : "+m"(system));
            StepIncrements<dim> s;
            stepIncrements<Holding::Deferred>(system, z, h, s);
#pragma GCC unroll 8
            for (std::size_t j = 0; j < dim; ++j)
                z[j] = advanced<System, Holding::Deferred>(s, j, z[j]);
        }
        if (!allFiniteValues(z)) [[unlikely]]
            z = checkedSteps(system, h, first, steps);
        done += steps;
    }
    return z;
}

// The final state after N steps from `initial`, nothing written; N <= 0 takes no step.
// `report` as for fillSeries: a stopped run returns the state after the steps done.
template <class System, class Report = Silent>
[[gnu::flatten]] Values<System::kDim> finalState(const System &original, std::int32_t n, double t1,
                                                 const Values<System::kDim> &initial,
                                                 Report &&report = Report{}) {
    static_assert(kHeldInSkippedFrames<System, Report>);
    constexpr std::size_t dim = System::kDim;
    const double h = stepLength(t1, n);
    Values<dim> z = initial;
    if constexpr (std::is_same_v<typename System::Number, InRange>) {
        // In blocks of deferredSteps, between which the report is asked.
        for (std::int32_t done = 0; done < n;) {
            const std::int32_t end = report.blockEnd(done, n);
            z = deferredSteps(original, h, z, end - done);
            done = end;
            if (report.stopsAt(done, n))
                break;
        }
    } else {
        for (std::int32_t i = 0; i < n;) {
            for (const std::int32_t end = report.blockEnd(i, n); i < end; ++i) {
                StepIncrements<dim> s;
                stepIncrements(original, z, h, s);
#pragma GCC unroll 8
                for (std::size_t j = 0; j < dim; ++j)
                    z[j] = advanced<System>(s, j, z[j]);
            }
            if (report.stopsAt(i, n))
                break;
        }
    }
    return z;
}

} // namespace kalvorlib::detail
