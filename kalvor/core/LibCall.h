#pragma once

#include <kalvor/Arith.h>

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

} // namespace kalvor
