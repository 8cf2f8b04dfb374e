// The five exports as a hostile C caller sees them: arbitrary doubles (every bit pattern),
// step counts from -3 to 2000 (and a few large negative ones), series of exactly N + 1
// doubles (one for N < 0) between poisoned guard zones, and fault flags already raised
// when the call begins. Properties of every call:
//   - no crash, no sanitizer report, no access outside the series;
//   - of the three fault flags, at most one raised by the call; those raised before it
//     stay raised, and the call adds the same flag as from a clean start;
//   - the same arguments give the same bits twice;
//   - N = 0 writes nothing; element 0 holds the argument's bits when written;
//   - a call without a fault writes only finite values where the formulas ran (elements
//     1 ... N, the results of GetRoots and RK8; GetRank gives 0, 1 or 2);
//   - the outcome is that of the checked path (IntegratorPaths.h): the fault's flag, the
//     same bits;
//   - with every signalling NaN argument replaced by its quiet NaN: the same flag and the
//     same outputs, but for the elements that hold the argument itself.
// The integrators that report progress, with a callback that never stops (and with none):
// the plain export's flag and bits, and the status that tells whether it faulted. (Their
// stops between blocks are the differential target's.)
#include "FuzzSupport.h"

#include "Boundary.h"
#include "IntegratorPaths.h"

#include <kalvorlib.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace kalvorlib::detail;
using kalvor::FpError;
using kalvor::fuzz::bitsOf;
using kalvor::fuzz::ByteReader;
using kalvor::fuzz::GuardedArray;
using kalvor::fuzz::kCanaryBits;
using kalvor::fuzz::quieted;
using kalvor::fuzz::require;

constexpr std::int32_t kMaxSteps = 2000;

int raisedFaultFlags() {
    return std::fetestexcept(kFaultFlags);
}

// Everything a call leaves behind: the flags it raised from a clean start, its series and
// its scalar outputs.
struct Outcome {
    int flags = 0;
    std::vector<std::unique_ptr<GuardedArray>> series;
    std::vector<double> scalars;

    bool sameBits(const Outcome &other) const {
        if (series.size() != other.series.size() || scalars.size() != other.scalars.size())
            return false;
        for (std::size_t k = 0; k < series.size(); ++k)
            if (!series[k]->sameBits(*other.series[k]))
                return false;
        for (std::size_t k = 0; k < scalars.size(); ++k)
            if (bitsOf(scalars[k]) != bitsOf(other.scalars[k]))
                return false;
        return true;
    }
};

// One export bound to its arguments: `call` fills an outcome's series and scalars.
struct Call {
    std::size_t seriesCount = 0;
    std::size_t seriesSize = 1;
    std::function<void(Outcome &)> call;
};

Outcome run(const Call &c, int raisedBefore) {
    Outcome out;
    for (std::size_t k = 0; k < c.seriesCount; ++k)
        out.series.push_back(std::make_unique<GuardedArray>(c.seriesSize));
    std::feclearexcept(kFaultFlags);
    std::feraiseexcept(raisedBefore);
    c.call(out);
    const int after = raisedFaultFlags();
    require((after & raisedBefore) == raisedBefore, "a flag raised before the call was cleared");
    out.flags = after & ~raisedBefore;
    std::feclearexcept(kFaultFlags);
    for (const auto &array : out.series)
        require(array->guardsIntact(), "a write outside the series");
    return out;
}

// The common properties; `expected` is the outcome of the checked path, when there is one.
void checkCall(const Call &c, int raisedBefore, const std::optional<Outcome> &expected,
               const std::function<void(const Outcome &)> &checkValues) {
    const Outcome first = run(c, 0);
    require(std::popcount(static_cast<unsigned>(first.flags)) <= 1, "more than one fault flag");
    const Outcome second = run(c, raisedBefore);
    require((second.flags & ~raisedBefore) == (first.flags & ~raisedBefore),
            "flags raised before the call change the flag it raises");
    require(second.sameBits(first), "the same arguments give different bits");
    if (expected) {
        require(first.flags == expected->flags, "the flag is not the checked path's fault");
        require(first.sameBits(*expected), "the bits are not the checked path's");
    }
    checkValues(first);
}

// The twin call with every signalling NaN argument made quiet gives the same outcome; an
// element that holds a signalling argument holds its quiet twin there.
void checkQuietTwin(const Call &c, const Call &twin) {
    const Outcome signalling = run(c, 0), quiet = run(twin, 0);
    require(signalling.flags == quiet.flags, "a signalling NaN raises another flag than its twin");
    // Equal bits: an element both left unwritten (or both wrote the same value); the quiet
    // twin's bits: an element that holds the argument. (An argument can be the canary.)
    const auto same = [](double s, double q) {
        return bitsOf(s) == bitsOf(q) || bitsOf(quieted(s)) == bitsOf(q);
    };
    for (std::size_t k = 0; k < signalling.series.size(); ++k)
        for (std::size_t i = 0; i < signalling.series[k]->size(); ++i)
            require(same(signalling.series[k]->data()[i], quiet.series[k]->data()[i]),
                    "a signalling NaN writes other values than its twin");
    for (std::size_t k = 0; k < signalling.scalars.size(); ++k)
        require(same(signalling.scalars[k], quiet.scalars[k]),
                "a signalling NaN gives another result than its twin");
}

// The status that the last call of an export with progress returned.
int lastStatus = -1;
int neverStop(void *, std::int64_t, std::int64_t) {
    return 0;
}
KalvorProgress progressOf(bool withCallback) {
    return withCallback ? neverStop : nullptr;
}

void checkProgressTwin(const Call &plain, const Call &withProgress) {
    const Outcome expected = run(plain, 0), out = run(withProgress, 0);
    require(out.flags == expected.flags, "with progress, another flag than the plain export's");
    require(out.sameBits(expected), "with progress, other bits than the plain export's");
    require(lastStatus == (expected.flags == 0 ? KALVOR_FINISHED : KALVOR_FAULTED),
            "with progress, a status that does not tell the fault");
}

template <std::size_t Count> std::array<double, Count> readNumbers(ByteReader &in) {
    std::array<double, Count> values;
    for (double &v : values)
        v = in.number();
    return values;
}

template <std::size_t Count> std::array<double, Count> quietedAll(std::array<double, Count> v) {
    for (double &x : v)
        x = quieted(x);
    return v;
}

template <std::size_t Count> bool anySignalling(const std::array<double, Count> &v) {
    return std::any_of(v.begin(), v.end(), kalvor::fuzz::isSignalling);
}

int flagOf(const std::optional<kalvor::FpFault> &fault) {
    return fault ? faultFlag(*fault) : 0;
}

// The properties of the series of RK2 and RK4: `firsts` are the initial values of the
// series in their order.
void checkSeries(const Outcome &out, std::int32_t n, const std::vector<double> &firsts) {
    for (std::size_t k = 0; k < out.series.size(); ++k) {
        const GuardedArray &s = *out.series[k];
        if (n == 0) {
            require(s.isCanary(0), "N = 0 wrote an element");
            continue;
        }
        require(s.isCanary(0) || bitsOf(s.data()[0]) == bitsOf(firsts[k]),
                "element 0 does not hold the argument's bits");
        if (out.flags == 0) {
            require(!s.isCanary(0) || bitsOf(firsts[k]) == kCanaryBits,
                    "a call without a fault left element 0 unwritten");
            for (std::int32_t i = 1; i <= n; ++i)
                require(std::isfinite(s.data()[i]),
                        "a call without a fault wrote a non-finite value");
        }
    }
    if (n == 0)
        require(out.flags != 0, "N = 0 returned without a fault");
}

template <class Fill> Call seriesCall(std::int32_t n, std::size_t count, Fill fill) {
    return {count, static_cast<std::size_t>(std::max(n, 0)) + 1, [n, fill](Outcome &out) {
                std::array<double *, 4> s{};
                for (std::size_t k = 0; k < out.series.size(); ++k)
                    s[k] = out.series[k]->data();
                fill(n, s);
            }};
}

void rk2(ByteReader &in) {
    const std::int32_t n = in.stepCount(kMaxSteps);
    const auto a = readNumbers<5>(in);
    const int raisedBefore = in.byte() & kFaultFlags;
    const auto exported = [](const std::array<double, 5> &v) {
        return [v](std::int32_t n, const std::array<double *, 4> &s) {
            RK2(n, v[0], v[1], v[2], v[3], v[4], s[0], s[1], s[2]);
        };
    };
    const Call call = seriesCall(n, 3, exported(a));
    Outcome checked = run(seriesCall(n, 3,
                                     [&a](std::int32_t n, const std::array<double *, 4> &s) {
                                         std::optional<kalvor::FpFault> fault;
                                         try {
                                             rk2Series(Arithmetic::Checked, Loop::Exported, n, a[0],
                                                       a[1], a[2], a[3], a[4], s[0], s[1], s[2]);
                                         } catch (const FpError &e) {
                                             fault = e.fault();
                                         }
                                         std::feclearexcept(kFaultFlags);
                                         std::feraiseexcept(flagOf(fault));
                                     }),
                          0);
    checkCall(call, raisedBefore, std::move(checked), [&](const Outcome &out) {
        checkSeries(out, n, {0.0, a[0], a[1]});
    });
    if (anySignalling(a))
        checkQuietTwin(call, seriesCall(n, 3, exported(quietedAll(a))));
    const bool withCallback = in.byte() % 2 == 0;
    checkProgressTwin(
        call, seriesCall(n, 3, [a, withCallback](std::int32_t n, const std::array<double *, 4> &s) {
            lastStatus = RK2WithProgress(n, a[0], a[1], a[2], a[3], a[4], s[0], s[1], s[2],
                                         progressOf(withCallback), nullptr);
        }));
}

void rk4(ByteReader &in) {
    const std::int32_t n = in.stepCount(kMaxSteps);
    const auto a = readNumbers<10>(in);
    const int raisedBefore = in.byte() & kFaultFlags;
    const auto exported = [](const std::array<double, 10> &v) {
        return [v](std::int32_t n, const std::array<double *, 4> &s) {
            RK4(n, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], s[0], s[1], s[2],
                s[3]);
        };
    };
    const Call call = seriesCall(n, 4, exported(a));
    Outcome checked = run(seriesCall(n, 4,
                                     [&a](std::int32_t n, const std::array<double *, 4> &s) {
                                         std::optional<kalvor::FpFault> fault;
                                         try {
                                             rk4Series(Arithmetic::Checked, Loop::Exported, n, a[0],
                                                       a[1], a[2], a[3], a[4], a[5], a[6], a[7],
                                                       a[8], a[9], s[0], s[1], s[2], s[3]);
                                         } catch (const FpError &e) {
                                             fault = e.fault();
                                         }
                                         std::feclearexcept(kFaultFlags);
                                         std::feraiseexcept(flagOf(fault));
                                     }),
                          0);
    checkCall(call, raisedBefore, std::move(checked), [&](const Outcome &out) {
        checkSeries(out, n, {a[0], a[1], a[2], a[3]});
    });
    if (anySignalling(a))
        checkQuietTwin(call, seriesCall(n, 4, exported(quietedAll(a))));
    const bool withCallback = in.byte() % 2 == 0;
    checkProgressTwin(
        call, seriesCall(n, 4, [a, withCallback](std::int32_t n, const std::array<double *, 4> &s) {
            lastStatus =
                RK4WithProgress(n, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], s[0],
                                s[1], s[2], s[3], progressOf(withCallback), nullptr);
        }));
}

void rk8(ByteReader &in) {
    const std::int32_t n = in.stepCount(kMaxSteps);
    const auto a = readNumbers<20>(in);
    const int raisedBefore = in.byte() & kFaultFlags;
    const auto exported = [n](const std::array<double, 20> &v) {
        return Call{0, 1, [n, v](Outcome &out) {
                        out.scalars.push_back(RK8(n, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                                  v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                                                  v[15], v[16], v[17], v[18], v[19]));
                    }};
    };
    Outcome checked;
    try {
        checked.scalars.push_back(rk8Criterion(Arithmetic::Checked, n, a[0], a[1], a[2], a[3], a[4],
                                               a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                                               a[13], a[14], a[15], a[16], a[17], a[18], a[19]));
    } catch (const FpError &e) {
        checked.flags = faultFlag(e.fault());
        checked.scalars.push_back(std::numeric_limits<double>::quiet_NaN());
    }
    std::feclearexcept(kFaultFlags);
    checkCall(exported(a), raisedBefore, std::move(checked), [&](const Outcome &out) {
        if (n == 0)
            require(out.flags != 0, "N = 0 returned without a fault");
        if (out.flags == 0 && n > 0)
            require(std::isfinite(out.scalars[0]), "RK8 returned a non-finite J without a fault");
        if (out.flags == 0 && n < 0)
            require(bitsOf(out.scalars[0]) == bitsOf(a[6]), "RK8 with N < 0 does not return J0");
    });
    if (anySignalling(a))
        checkQuietTwin(exported(a), exported(quietedAll(a)));
    const bool withCallback = in.byte() % 2 == 0;
    checkProgressTwin(exported(a), Call{0, 1, [n, a, withCallback](Outcome &out) {
                                            double j = 0;
                                            lastStatus = RK8WithProgress(
                                                n, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7],
                                                a[8], a[9], a[10], a[11], a[12], a[13], a[14],
                                                a[15], a[16], a[17], a[18], a[19], &j,
                                                progressOf(withCallback), nullptr);
                                            out.scalars.push_back(j);
                                        }});
}

void getRank(ByteReader &in) {
    const auto a = readNumbers<6>(in);
    const int raisedBefore = in.byte() & kFaultFlags;
    const auto exported = [](const std::array<double, 6> &v) {
        return Call{0, 1, [v](Outcome &out) {
                        out.scalars.push_back(GetRank(v[0], v[1], v[2], v[3], v[4], v[5]));
                    }};
    };
    checkCall(exported(a), raisedBefore, std::nullopt, [](const Outcome &out) {
        require(out.scalars[0] <= 2, "GetRank returned a rank above 2");
        if (out.flags != 0)
            require(out.scalars[0] == 0, "GetRank returned a rank after a fault");
    });
    if (anySignalling(a))
        checkQuietTwin(exported(a), exported(quietedAll(a)));
}

void getRoots(ByteReader &in) {
    const auto a = readNumbers<5>(in);
    const int raisedBefore = in.byte() & kFaultFlags;
    // The three outputs lie in one guarded series, so that nothing beside them is written.
    const auto exported = [](const std::array<double, 5> &v) {
        return Call{1, 3, [v](Outcome &out) {
                        double *r = out.series[0]->data();
                        GetRoots(v[0], v[1], v[2], v[3], v[4], r, r + 1, r + 2);
                    }};
    };
    checkCall(exported(a), raisedBefore, std::nullopt, [](const Outcome &out) {
        if (out.flags != 0)
            return;
        const double *r = out.series[0]->data();
        require(std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]),
                "GetRoots returned a non-finite solution without a fault");
    });
    if (anySignalling(a))
        checkQuietTwin(exported(a), exported(quietedAll(a)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    ByteReader in(data, size);
    switch (in.byte() % 5) {
    case 0:
        rk2(in);
        break;
    case 1:
        rk4(in);
        break;
    case 2:
        rk8(in);
        break;
    case 3:
        getRank(in);
        break;
    default:
        getRoots(in);
        break;
    }
    return 0;
}
