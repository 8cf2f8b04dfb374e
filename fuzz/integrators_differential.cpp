// Differential target of the integrators and the Riccati solver: every path of RK2, RK4, RK8
// and GetRoots on the same input must give the same outcome, bit for bit.
//
// RK2 and RK4 run four ways: the arithmetic the exports choose (plain extended where it
// provably cannot fault but at a hold) and checked Ext throughout, each with the loop the
// exports choose and with the read-back loop. All four must write the same bits into every
// element, leave the same elements unwritten and end with the same fault (the fault at the
// same element follows). The series are either separate arrays, or windows into one
// array that may share elements, where both loops read back and the arithmetics are
// compared on the aliased series. RK8 runs both arithmetics: the same result bits, or the
// same fault.
//
// Each integrator also runs with a progress callback, in blocks of a length read from the
// input, stopped at a call read from the input (or never): the callback is called after
// each block but the last, with the steps done; not stopped, the run is the plain one, bit
// for bit and fault for fault; stopped, it raised no fault, and every path stopped there
// gives the same bits, which for separate series are the plain run's up to the steps done,
// the elements after them left unwritten.
//
// GetRoots runs along the export's path (plain steps checked once each, an iteration that
// comes back to an iterate met before ended at once) and along the checked path (checked
// arithmetic throughout, every step to the bound): the same outputs, bit for bit, and the
// same fault, into three separate doubles or into doubles that are one and the same.
#include "FuzzSupport.h"

#include "IntegratorPaths.h"
#include "Riccati.h"

#include <kalvor/Arith.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace {

using namespace kalvorlib::detail;
using kalvor::FpError;
using kalvor::FpFault;
using kalvor::fuzz::ByteReader;
using kalvor::fuzz::GuardedArray;
using kalvor::fuzz::require;

constexpr std::int32_t kMaxSteps = 2000;

// Where the series of one run lie: separate arrays, or windows into one shared array.
struct Layout {
    std::size_t count = 0; // elements of each series
    bool shared = false;
    std::size_t sharedSize = 0;
    std::array<std::size_t, 4> offsets{};
};

Layout readLayout(ByteReader &in, std::int32_t n, std::size_t seriesCount) {
    Layout layout;
    layout.count = static_cast<std::size_t>(std::max(n, 0)) + 1;
    layout.shared = in.byte() % 4 == 0;
    if (layout.shared) {
        const std::size_t extra = in.raw<std::uint16_t>() % (2 * layout.count + 1);
        layout.sharedSize = layout.count + extra;
        for (std::size_t k = 0; k < seriesCount; ++k)
            layout.offsets[k] = in.raw<std::uint16_t>() % (extra + 1);
    }
    return layout;
}

// The storage of one run, filled with the canary, and the start of each series in it.
struct Storage {
    Storage(const Layout &layout, std::size_t seriesCount) {
        if (layout.shared) {
            arrays.push_back(std::make_unique<GuardedArray>(layout.sharedSize));
            for (std::size_t k = 0; k < seriesCount; ++k)
                starts[k] = arrays[0]->data() + layout.offsets[k];
        } else {
            for (std::size_t k = 0; k < seriesCount; ++k) {
                arrays.push_back(std::make_unique<GuardedArray>(layout.count));
                starts[k] = arrays[k]->data();
            }
        }
    }

    bool sameBits(const Storage &other) const {
        for (std::size_t k = 0; k < arrays.size(); ++k)
            if (!arrays[k]->sameBits(*other.arrays[k]))
                return false;
        return true;
    }

    std::vector<std::unique_ptr<GuardedArray>> arrays;
    std::array<double *, 4> starts{};
};

struct Outcome {
    std::unique_ptr<Storage> storage;
    std::optional<FpFault> fault;
};

template <class Run> Outcome runOn(const Layout &layout, std::size_t seriesCount, const Run &run) {
    Outcome outcome{std::make_unique<Storage>(layout, seriesCount), std::nullopt};
    try {
        run(outcome.storage->starts);
    } catch (const FpError &error) {
        outcome.fault = error.fault();
    }
    for (const auto &array : outcome.storage->arrays)
        require(array->guardsIntact(), "a write outside the series");
    return outcome;
}

// A progress callback that checks its calls and stops at the call numbered stopAt (1 for
// the first, 0 never).
struct StopAt {
    std::int32_t blockSteps = 1;
    int stopAt = 0;
    int calls = 0;
    std::int64_t done = 0;
};

int stopAtCall(void *context, std::int64_t done, std::int64_t total) {
    StopAt &stop = *static_cast<StopAt *>(context);
    require(done == stop.done + stop.blockSteps, "a progress call not after a whole block");
    require(done < total, "a progress call after the last block");
    stop.done = done;
    return ++stop.calls == stop.stopAt ? 1 : 0;
}

StopAt readStop(ByteReader &in, std::int32_t n) {
    StopAt stop;
    stop.blockSteps = 1 + in.raw<std::uint16_t>() % std::max(n, 1);
    stop.stopAt = in.byte() % 8;
    return stop;
}

// Runs `fill(arithmetic, loop, starts)` along all four paths and compares them.
template <class Fill>
void compareSeriesPaths(const Layout &layout, std::size_t seriesCount, const Fill &fill) {
    const auto along = [&](Arithmetic arithmetic, Loop loop) {
        return runOn(layout, seriesCount, [&](const std::array<double *, 4> &starts) {
            fill(arithmetic, loop, starts);
        });
    };
    const Outcome reference = along(Arithmetic::Exported, Loop::Exported);
    const Outcome others[] = {along(Arithmetic::Checked, Loop::Exported),
                              along(Arithmetic::Exported, Loop::ReadBack),
                              along(Arithmetic::Checked, Loop::ReadBack)};
    for (const Outcome &other : others) {
        require(other.fault == reference.fault, "paths end with different faults");
        require(other.storage->sameBits(*reference.storage), "paths write different bits");
    }
}

// The runs of `fill(arithmetic, loop, starts, progress)` with progress, stopped at the call
// of `stop`, against `plain`, the plain run along the exports' path.
template <class Fill>
void compareStoppedPaths(const Layout &layout, std::size_t seriesCount, const StopAt &stop,
                         const Outcome &plain, const Fill &fill) {
    const auto along = [&](Arithmetic arithmetic, Loop loop, bool &stopped) {
        StopAt calls = stop;
        Progress progress(stopAtCall, &calls, stop.blockSteps);
        Outcome outcome = runOn(layout, seriesCount, [&](const std::array<double *, 4> &starts) {
            fill(arithmetic, loop, starts, progress);
        });
        stopped = progress.stopped();
        require(!stopped || (calls.calls == stop.stopAt && !outcome.fault),
                "a stopped run that faulted or did not stop at its call");
        return std::pair(std::move(outcome), calls.done);
    };
    bool stopped = false;
    const auto [reference, done] = along(Arithmetic::Exported, Loop::Exported, stopped);
    if (!stopped) {
        require(reference.fault == plain.fault, "with progress, another fault than the plain run");
        require(reference.storage->sameBits(*plain.storage),
                "with progress, other bits than the plain run");
        return;
    }
    if (!layout.shared)
        for (std::size_t k = 0; k < seriesCount; ++k) {
            const GuardedArray &stoppedSeries = *reference.storage->arrays[k];
            const GuardedArray &plainSeries = *plain.storage->arrays[k];
            for (std::size_t i = 0; i < stoppedSeries.size(); ++i)
                require(i <= static_cast<std::size_t>(done)
                            ? kalvor::fuzz::bitsOf(stoppedSeries.data()[i]) ==
                                  kalvor::fuzz::bitsOf(plainSeries.data()[i])
                            : stoppedSeries.isCanary(i),
                        "a stopped run other than the plain run up to its stop");
        }
    for (const auto &[arithmetic, loop] : {std::pair(Arithmetic::Checked, Loop::Exported),
                                           std::pair(Arithmetic::Exported, Loop::ReadBack),
                                           std::pair(Arithmetic::Checked, Loop::ReadBack)}) {
        bool otherStopped = false;
        const auto [other, otherDone] = along(arithmetic, loop, otherStopped);
        require(otherStopped && otherDone == done, "paths stop at different steps");
        require(other.storage->sameBits(*reference.storage), "stopped paths write different bits");
    }
}

void rk2(ByteReader &in) {
    const std::int32_t n = in.stepCount(kMaxSteps);
    const double x10 = in.number(), x20 = in.number(), c0 = in.number(), c1 = in.number(),
                 t1 = in.number();
    const Layout layout = readLayout(in, n, 3);
    const auto fill = [&](Arithmetic a, Loop l, const std::array<double *, 4> &s) {
        rk2Series(a, l, n, x10, x20, c0, c1, t1, s[0], s[1], s[2]);
    };
    compareSeriesPaths(layout, 3, fill);
    const Outcome plain = runOn(layout, 3, [&](const std::array<double *, 4> &s) {
        fill(Arithmetic::Exported, Loop::Exported, s);
    });
    compareStoppedPaths(layout, 3, readStop(in, n), plain,
                        [&](Arithmetic a, Loop l, const std::array<double *, 4> &s, Progress &p) {
                            rk2Series(a, l, n, x10, x20, c0, c1, t1, s[0], s[1], s[2], p);
                        });
}

void rk4(ByteReader &in) {
    const std::int32_t n = in.stepCount(kMaxSteps);
    double v[10];
    for (double &value : v)
        value = in.number();
    const Layout layout = readLayout(in, n, 4);
    const auto fill = [&](Arithmetic a, Loop l, const std::array<double *, 4> &s) {
        rk4Series(a, l, n, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], s[0], s[1],
                  s[2], s[3]);
    };
    compareSeriesPaths(layout, 4, fill);
    const Outcome plain = runOn(layout, 4, [&](const std::array<double *, 4> &s) {
        fill(Arithmetic::Exported, Loop::Exported, s);
    });
    compareStoppedPaths(layout, 4, readStop(in, n), plain,
                        [&](Arithmetic a, Loop l, const std::array<double *, 4> &s, Progress &p) {
                            rk4Series(a, l, n, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                                      v[9], s[0], s[1], s[2], s[3], p);
                        });
}

void rk8(ByteReader &in) {
    const std::int32_t n = in.stepCount(kMaxSteps);
    double v[20];
    for (double &value : v)
        value = in.number();
    const auto criterion = [&](Arithmetic a) -> std::pair<std::optional<FpFault>, double> {
        try {
            return {std::nullopt, rk8Criterion(a, n, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                               v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15],
                                               v[16], v[17], v[18], v[19])};
        } catch (const FpError &error) {
            return {error.fault(), 0.0};
        }
    };
    const auto exported = criterion(Arithmetic::Exported);
    const auto checked = criterion(Arithmetic::Checked);
    require(exported.first == checked.first, "RK8: the arithmetics end with different faults");
    require(kalvor::fuzz::bitsOf(exported.second) == kalvor::fuzz::bitsOf(checked.second),
            "RK8: the arithmetics give different results");

    const StopAt stop = readStop(in, n);
    const auto stopped = [&](Arithmetic a) {
        StopAt calls = stop;
        Progress progress(stopAtCall, &calls, stop.blockSteps);
        const auto outcome = [&]() -> std::pair<std::optional<FpFault>, double> {
            try {
                return {std::nullopt,
                        rk8Criterion(a, n, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                                     v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17],
                                     v[18], v[19], progress)};
            } catch (const FpError &error) {
                return {error.fault(), 0.0};
            }
        }();
        require(!progress.stopped() || (calls.calls == stop.stopAt && !outcome.first),
                "RK8: a stopped run that faulted or did not stop at its call");
        return std::tuple(outcome, progress.stopped(), calls.done);
    };
    const auto [reference, referenceStopped, done] = stopped(Arithmetic::Exported);
    if (!referenceStopped) {
        require(reference.first == exported.first, "RK8: with progress, another fault");
        require(kalvor::fuzz::bitsOf(reference.second) == kalvor::fuzz::bitsOf(exported.second),
                "RK8: with progress, another result");
    }
    const auto [other, otherStopped, otherDone] = stopped(Arithmetic::Checked);
    require(otherStopped == referenceStopped && otherDone == done,
            "RK8: the arithmetics stop at different steps");
    require(other.first == reference.first &&
                kalvor::fuzz::bitsOf(other.second) == kalvor::fuzz::bitsOf(reference.second),
            "RK8: the arithmetics stopped give different results");
}

void getRoots(ByteReader &in) {
    double v[5];
    for (double &value : v)
        value = in.number();
    // Where the three outputs lie in one guarded array of three: one double each, or as read.
    std::array<std::size_t, 3> offsets{0, 1, 2};
    if (in.byte() % 4 == 0)
        for (std::size_t &offset : offsets)
            offset = in.byte() % 3;
    // The bound on the steps: mostly a short one, which keeps the runs that wander without
    // converging cheap (the plain steps and the end at a cycle are the same whatever the
    // bound), at times the export's own.
    const std::uint16_t boundBits = in.raw<std::uint16_t>();
    const int maxSteps = boundBits % 8 == 0 ? kMaxNewtonSteps : 1 + (boundBits >> 3) % 512;
    struct Solution {
        std::optional<FpFault> fault;
        bool solved = false;
        std::array<std::uint64_t, 3> bits{};
    };
    const auto along = [&](RiccatiPath path) {
        GuardedArray outputs(3);
        double *r = outputs.data();
        Solution s;
        try {
            s.solved = solveRiccati(v[0], v[1], v[2], v[3], v[4], r + offsets[0], r + offsets[1],
                                    r + offsets[2], maxSteps, path)
                           .solved;
        } catch (const FpError &error) {
            s.fault = error.fault();
        }
        require(outputs.guardsIntact(), "GetRoots: a write outside the outputs");
        for (std::size_t k = 0; k < 3; ++k)
            s.bits[k] = kalvor::fuzz::bitsOf(r[k]);
        return s;
    };
    // The checked run to the bound is the reference of both the plain steps and the end at
    // a cycle (a mismatch is told apart by running the other two paths by hand).
    const Solution exported = along({Arithmetic::Exported, Cycles::EndAtOnce});
    const Solution checked = along({Arithmetic::Checked, Cycles::RunToBound});
    require(checked.fault == exported.fault, "GetRoots: paths end with different faults");
    require(checked.bits == exported.bits && checked.solved == exported.solved,
            "GetRoots: paths give different outputs");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    ByteReader in(data, size);
    switch (in.byte() % 4) {
    case 0:
        rk2(in);
        break;
    case 1:
        rk4(in);
        break;
    case 2:
        rk8(in);
        break;
    default:
        getRoots(in);
        break;
    }
    return 0;
}
