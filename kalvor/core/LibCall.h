#pragma once

#include "WorkProgress.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <cfenv>
#include <type_traits>
#include <utility>

namespace kalvor {

// Calls a KalvorLib function and turns the fault flag it leaves raised into FpError.
// The library reports a fault by returning at once with exactly one of the three flags
// raised; it throws nothing.
template <class Call> decltype(auto) callLibrary(Call &&call) {
    constexpr int faultFlags = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;
    std::feclearexcept(faultFlags);
    auto checkFlags = [] {
        const int raised = std::fetestexcept(faultFlags);
        if (raised & FE_DIVBYZERO)
            raiseFault(FpFault::DivisionByZero);
        if (raised & FE_INVALID)
            raiseFault(FpFault::InvalidOperation);
        if (raised & FE_OVERFLOW)
            raiseFault(FpFault::Overflow);
    };
    if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
        std::forward<Call>(call)();
        checkFlags();
    } else {
        auto result = std::forward<Call>(call)();
        checkFlags();
        return result;
    }
}

// The progress callback of KalvorLib's integrators; its context is the WorkProgress of the
// work that calls them. A non-zero answer stops the call.
inline int reportLibraryProgress(void *context, std::int64_t done, std::int64_t total) noexcept {
    return static_cast<WorkProgress *>(context)->advance(done, total) ? 1 : 0;
}

// Calls an integrator that reports its progress (one of the exports ...WithProgress, given
// reportLibraryProgress and the work's progress) as callLibrary does: a raised fault flag
// becomes FpError, and a call that the work stopped becomes WorkStopped. A call that is not
// stopped gives the bits and the fault of the plain export.
template <class Call> void callLibraryStoppable(Call &&call) {
    if (callLibrary(std::forward<Call>(call)) == KALVOR_STOPPED)
        throw WorkStopped();
}

} // namespace kalvor
