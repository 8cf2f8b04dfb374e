// Differential target of the integrators: every path of RK2, RK4 and RK8 on the same input
// must give the same outcome, bit for bit.
//
// RK2 and RK4 run four ways: the arithmetic the exports choose (plain extended where it
// provably cannot fault but at a hold) and checked Ext throughout, each with the loop the
// exports choose and with the read-back loop. All four must write the same bits into every
// element, leave the same elements unwritten and end with the same fault (the fault at the
// same element follows). The series are either separate arrays, or windows into one
// array that may share elements, where both loops read back and the arithmetics are
// compared on the aliased series. RK8 runs both arithmetics: the same result bits, or the
// same fault.
#include "FuzzSupport.h"

#include "IntegratorPaths.h"

#include <kalvor/Arith.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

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

void rk2(ByteReader &in) {
    const std::int32_t n = in.stepCount(kMaxSteps);
    const double x10 = in.number(), x20 = in.number(), c0 = in.number(), c1 = in.number(),
                 t1 = in.number();
    const Layout layout = readLayout(in, n, 3);
    compareSeriesPaths(layout, 3, [&](Arithmetic a, Loop l, const std::array<double *, 4> &s) {
        rk2Series(a, l, n, x10, x20, c0, c1, t1, s[0], s[1], s[2]);
    });
}

void rk4(ByteReader &in) {
    const std::int32_t n = in.stepCount(kMaxSteps);
    double v[10];
    for (double &value : v)
        value = in.number();
    const Layout layout = readLayout(in, n, 4);
    compareSeriesPaths(layout, 4, [&](Arithmetic a, Loop l, const std::array<double *, 4> &s) {
        rk4Series(a, l, n, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], s[0], s[1],
                  s[2], s[3]);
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    ByteReader in(data, size);
    switch (in.byte() % 3) {
    case 0:
        rk2(in);
        break;
    case 1:
        rk4(in);
        break;
    default:
        rk8(in);
        break;
    }
    return 0;
}
