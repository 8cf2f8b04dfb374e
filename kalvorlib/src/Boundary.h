// The C boundary of the library: what every exported function has in common.
#pragma once

#include <kalvor/Arith.h>

#include <cfenv>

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

// Runs the body of an exported function. A fault leaves the body at the operation that
// met it; the call then returns `onFault` with the fault's flag raised, and no exception
// crosses into the C caller. Whatever the body wrote through its pointers before the fault
// stays written. The arithmetic throws nothing but FpError, and the library allocates
// nothing; anything else would end the program here rather than cross the boundary.
template <class Result, class Body> Result runExported(Result onFault, const Body &body) noexcept {
    try {
        return body();
    } catch (const kalvor::FpError &error) {
        std::feraiseexcept(faultFlag(error.fault()));
        return onFault;
    }
}

template <class Body> void runExported(const Body &body) noexcept {
    try {
        body();
    } catch (const kalvor::FpError &error) {
        std::feraiseexcept(faultFlag(error.fault()));
    }
}

} // namespace kalvorlib::detail
