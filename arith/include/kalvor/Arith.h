// Checked extended-precision arithmetic shared by the library and the program.
//
// Every formula of the system is evaluated in 80-bit extended precision (long double on
// x86-64) and rounded to double only where a value is held (`hold`). A division by zero,
// an invalid operation and an overflow are faults: the operation that meets one throws
// FpError at once (or jumps to the FaultLanding of a boundary that cannot allow an
// exception), with the exact class of the fault, so nothing after it runs. Faults are
// detected at the operation itself, never by reading the hardware flags afterwards
// (g++ moves floating-point operations across calls, so such a read could run before the
// operation it was meant to watch), and never classified later from a NaN or an infinity.
//
// Formulas start from an Ext operand, e.g. `hold(Ext(b0) * b0 * q)`; an expression of
// plain doubles would be evaluated in double precision and unchecked. The operands of one
// binary operator are not sequenced in C++, so where two parts of an expression could both
// fault and the first one must win, give the earlier part a name of its own.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <exception>
#include <type_traits>

namespace kalvor {

enum class FpFault : unsigned char { DivisionByZero, InvalidOperation, Overflow };

// The message of each fault, without the final full stop.
constexpr const char *faultMessage(FpFault fault) noexcept {
    switch (fault) {
    case FpFault::DivisionByZero:
        return "Floating point division by zero";
    case FpFault::InvalidOperation:
        return "Invalid floating point operation";
    case FpFault::Overflow:
        return "Floating point overflow";
    }
    return "Floating point error";
}

class FpError : public std::exception {
public:
    explicit FpError(FpFault fault) noexcept : fault_(fault) {}
    FpFault fault() const noexcept { return fault_; }
    const char *what() const noexcept override { return faultMessage(fault_); }

private:
    FpFault fault_;
};

// Where a fault lands instead of being thrown. Throwing allocates the exception object on
// the heap, which a C boundary that promises to allocate nothing cannot allow; such a
// boundary instead sets up a landing for the extent of its call (kalvorlib's runExported):
//
//     FaultLanding landing;                // remembers the landing it nests in
//     if (setjmp(landing.jump) != 0) { ... landing.fault ... }
//     FaultLanding::current = &landing;
//     ... the computation ...
//     FaultLanding::current = landing.outer;
//
// raiseFault then makes the outer landing current again and jumps straight back to it with
// the fault, past the frames of the computation, which hold nothing that needs destroying
// (plain values and arrays of them). Without a landing, as everywhere in the program and in
// tests that call the computations directly, raiseFault throws FpError.
//
// The rule of the jump: std::longjmp runs no destructor in the frames it skips, and its
// behaviour is undefined when one of them holds an object whose destructor is not trivial.
// So every type of which an object can live in a frame between a landing's setjmp and
// raiseFault (the numbers, the computations' records, systems and progress, the bodies and
// the lambdas they pass down) must be trivially destructible: each such type states it by a
// static_assert(std::is_trivially_destructible_v<...>) beside its definition, and a new type
// in those frames needs one too. Anything that owns a resource (a container, a string, a
// lock) stays outside, in the caller's frame or before the landing is set up.
//
// The pointer lives in static thread-local storage (initial-exec): reading it never makes
// the C library allocate a thread's block of dynamic thread-local storage, as the first
// access to a library's dynamic thread-local storage does in each thread when the library
// was loaded by dlopen.
struct FaultLanding {
    FaultLanding() noexcept : outer(current) {}
    FaultLanding(const FaultLanding &) = delete;
    FaultLanding &operator=(const FaultLanding &) = delete;

    std::jmp_buf jump;
    // Written after setjmp and read after the jump back: volatile, so that it is read from
    // memory there.
    volatile FpFault fault = FpFault::InvalidOperation;
    FaultLanding *const outer;

    [[gnu::tls_model("initial-exec")]] static inline constinit thread_local FaultLanding *current =
        nullptr;
};

[[noreturn, gnu::cold, gnu::noinline]] inline void raiseFault(FpFault fault) {
    if (FaultLanding *landing = FaultLanding::current) {
        landing->fault = fault;
        FaultLanding::current = landing->outer;
        std::longjmp(landing->jump, 1);
    }
    throw FpError(fault);
}

// A non-finite result of an operation on finite operands: an infinity is an overflow; a
// NaN can only come from a NaN handed in from outside, and counts as an invalid operation.
[[noreturn, gnu::cold, gnu::noinline]] inline void raiseNonFinite(long double result) {
    raiseFault(std::isnan(result) ? FpFault::InvalidOperation : FpFault::Overflow);
}

// An extended-precision value whose every operation is checked.
class Ext {
public:
    constexpr Ext() noexcept = default;
    template <class T>
    requires std::is_arithmetic_v<T>
    constexpr Ext(T value) noexcept : v_(static_cast<long double>(value)) {}

    constexpr long double value() const noexcept { return v_; }

    friend Ext operator+(Ext a, Ext b) { return checked(a.v_ + b.v_); }
    friend Ext operator-(Ext a, Ext b) { return checked(a.v_ - b.v_); }
    friend Ext operator*(Ext a, Ext b) { return checked(a.v_ * b.v_); }
    friend Ext operator/(Ext a, Ext b) {
        if (b.v_ == 0.0L) [[unlikely]]
            raiseFault(a.v_ == 0.0L || std::isnan(a.v_) ? FpFault::InvalidOperation
                                                        : FpFault::DivisionByZero);
        return checked(a.v_ / b.v_);
    }
    friend constexpr Ext operator-(Ext a) noexcept { return Ext(-a.v_); }

    Ext &operator+=(Ext b) { return *this = *this + b; }
    Ext &operator-=(Ext b) { return *this = *this - b; }
    Ext &operator*=(Ext b) { return *this = *this * b; }
    Ext &operator/=(Ext b) { return *this = *this / b; }

    friend constexpr bool operator==(Ext a, Ext b) noexcept { return a.v_ == b.v_; }
    friend constexpr bool operator<(Ext a, Ext b) noexcept { return a.v_ < b.v_; }
    friend constexpr bool operator>(Ext a, Ext b) noexcept { return a.v_ > b.v_; }
    friend constexpr bool operator<=(Ext a, Ext b) noexcept { return a.v_ <= b.v_; }
    friend constexpr bool operator>=(Ext a, Ext b) noexcept { return a.v_ >= b.v_; }

private:
    static Ext checked(long double result) {
        if (!(std::fabs(result) <= LDBL_MAX)) [[unlikely]]
            raiseNonFinite(result);
        return Ext(result);
    }

    long double v_ = 0.0L;
};
// Lives in the frames that a fault's jump skips (see FaultLanding).
static_assert(std::is_trivially_destructible_v<Ext>);

inline Ext sqrt(Ext x) {
    if (x < Ext(0)) [[unlikely]]
        raiseFault(FpFault::InvalidOperation);
    if (std::isnan(x.value())) [[unlikely]]
        raiseFault(FpFault::InvalidOperation);
    return Ext(std::sqrt(x.value()));
}

inline Ext abs(Ext x) noexcept {
    return Ext(std::fabs(x.value()));
}

// Rounds to the nearest double: the step at which a computed value is held in a variable,
// a record field, an array element or a double argument. Beyond the double range it is
// an overflow.
//
// The test reads the bits of the rounded double: its exponent field is all ones exactly
// when it is an infinity or a NaN, that is when |held| <= DBL_MAX fails. Done with integer
// operations, it leaves the floating-point units, which the formulas keep busy, alone.
inline double hold(Ext x) {
    const double held = static_cast<double>(x.value());
    if ((std::bit_cast<std::uint64_t>(held) << 1) >= (std::uint64_t{0x7FF} << 53)) [[unlikely]]
        raiseNonFinite(held);
    return held;
}

// x rounded to the nearest integer, halves to even, as a 64-bit integer. A value outside
// the 64-bit range (or a NaN) is an invalid operation, as the conversion of the FPU.
inline std::int64_t nearest(Ext x) {
    constexpr long double two63 = 9223372036854775808.0L;
    const long double v = x.value();
    if (!(v >= -two63 && v < two63)) [[unlikely]]
        raiseFault(FpFault::InvalidOperation);
    // Every long double at or beyond 2^62 in magnitude is already an integer, so rounding
    // cannot carry a value inside the range out of it.
    return std::llrint(v);
}

// The low 32 bits of nearest(x): the pixel coordinate taken from a rounded value.
inline std::int32_t low32(std::int64_t n) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(n)));
}

} // namespace kalvor
