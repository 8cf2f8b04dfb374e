// The C boundary of the library: what every exported function has in common.
#pragma once

#include <kalvor/Arith.h>

#include <cfenv>
#include <csetjmp>
#include <type_traits>

// The exported functions are the only declarations of the library with default
// visibility; everything else is compiled hidden and kept local by the version script.
#pragma GCC visibility push(default)
#include <kalvorlib.h>
#pragma GCC visibility pop

namespace kalvorlib::detail {

// The <cfenv> flag by which a C caller learns of each fault.
constexpr int faultFlag(kalvor::FpFault fault) noexcept {
    switch (fault) {
    case kalvor::FpFault::DivisionByZero:
        return FE_DIVBYZERO;
    case kalvor::FpFault::InvalidOperation:
        return FE_INVALID;
    case kalvor::FpFault::Overflow:
        return FE_OVERFLOW;
    }
    return FE_INVALID;
}

inline constexpr int kFaultFlags = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

// The caller's three fault flags, saved when a call enters and given back when it leaves,
// with the flag of the call's own fault, if any, raised on top. The body's arithmetic can
// raise flags that are no fault of the call: a signalling NaN argument raises the invalid
// flag wherever it is first converted or compared, although it is a NaN like any other to
// the fault model (which detects every fault at its operation, never from the flags), and
// a plain extended step that overflowed at a hold raises the overflow flag before it is
// taken again checked. Giving back the saved flags makes the caller see the call's fault
// and nothing else, and keeps raised what was raised before. The body starts with the three
// flags clear, so that any flag it reads is one that its own operations raised.
//
// Reading the flags is cheap (the x87 status word and MXCSR), writing them is not: clearing
// or setting x87 flags stores and reloads the whole x87 environment, some 100 ns a call on
// an AMD EPYC, more than a GetRoots of the default plant costs besides. So the flags are
// written only when they must change: on entry when the caller left one raised, on leaving
// when the call's operations raised one or the caller's must be given back.
class FaultFlags {
public:
    FaultFlags() noexcept : callerRaised_(std::fetestexcept(kFaultFlags)) {
        if (callerRaised_ != 0) {
            std::fegetexceptflag(&saved_, kFaultFlags);
            std::feclearexcept(kFaultFlags);
        }
    }
    FaultFlags(const FaultFlags &) = delete;
    FaultFlags &operator=(const FaultFlags &) = delete;

    void leaveNormally() noexcept {
        if (callerRaised_ != 0)
            std::fesetexceptflag(&saved_, kFaultFlags);
        else if (std::fetestexcept(kFaultFlags) != 0)
            std::feclearexcept(kFaultFlags);
    }
    void leaveWith(kalvor::FpFault fault) noexcept {
        leaveNormally();
        std::feraiseexcept(faultFlag(fault));
    }

private:
    int callerRaised_;
    std::fexcept_t saved_{};
};

// Runs the body of an exported function. A fault leaves the body at the operation that
// met it, by a jump to this call's FaultLanding (Arith.h), which allocates nothing, unlike
// a thrown exception; the call then returns `onFault` with the fault's flag raised, and no
// exception crosses into the C caller. Whatever the body wrote through its pointers before
// the fault stays written. Of the three fault flags, the call changes none but its fault's
// (see FaultFlags). The body holds nothing that needs destroying, so the jump past its
// frames leaves nothing behind. (A setjmp per call costs a few nanoseconds, far below
// what the exports' saving and restoring of the flags already costs.)
//
// The body and everything it calls live in frames that the jump skips, so each of their
// types is trivially destructible (the rule of the jump, see kalvor::FaultLanding).
template <class Result, class Body> Result runExported(Result onFault, const Body &body) noexcept {
    static_assert(std::is_trivially_destructible_v<Body> &&
                  std::is_trivially_destructible_v<Result>);
    FaultFlags flags;
    kalvor::FaultLanding landing;
    if (setjmp(landing.jump) != 0) {
        flags.leaveWith(landing.fault);
        return onFault;
    }
    kalvor::FaultLanding::current = &landing;
    const Result result = body();
    kalvor::FaultLanding::current = landing.outer;
    flags.leaveNormally();
    return result;
}

template <class Body> void runExported(const Body &body) noexcept {
    runExported(0, [&] {
        body();
        return 0;
    });
}

} // namespace kalvorlib::detail
