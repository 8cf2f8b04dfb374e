// Calls into KalvorLib the way a C caller makes them: clear the three fault flags, call,
// test them.
#pragma once

#include <cfenv>
#include <string>

namespace kalvorlib::test {

inline constexpr int kFaultFlags = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

// The fault flags that `call` leaves raised (0 when it returns normally).
template <class Call> int faultFlagsOf(Call &&call) {
    std::feclearexcept(kFaultFlags);
    call();
    return std::fetestexcept(kFaultFlags);
}

// The raised flags by name, for readable failure messages.
inline std::string flagNames(int flags) {
    if (flags == 0)
        return "none";
    std::string names;
    const auto add = [&](int flag, const char *name) {
        if (flags & flag)
            names += names.empty() ? name : std::string(" | ") + name;
    };
    add(FE_DIVBYZERO, "FE_DIVBYZERO");
    add(FE_INVALID, "FE_INVALID");
    add(FE_OVERFLOW, "FE_OVERFLOW");
    return names;
}

} // namespace kalvorlib::test
