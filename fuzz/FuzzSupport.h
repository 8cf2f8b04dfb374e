// What the fuzz targets share: arguments decoded from the fuzzer's bytes, and arrays of
// doubles between guard zones that catch any access outside them.
#pragma once

#include <sanitizer/asan_interface.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace kalvor::fuzz {

// Stops the run with a message; libFuzzer saves the input that led here.
[[noreturn]] inline void fail(const char *what) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

inline void require(bool holds, const char *what) {
    if (!holds)
        fail(what);
}

inline std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 51;

inline bool isSignalling(double value) {
    return std::isnan(value) && (bitsOf(value) & kQuietBit) == 0;
}

// The quiet NaN with the payload and sign of a signalling one; any other value as it is.
inline double quieted(double value) {
    return isSignalling(value) ? std::bit_cast<double>(bitsOf(value) | kQuietBit) : value;
}

// Reads the input from the front; past its end every read gives zeros.
class ByteReader {
public:
    ByteReader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool atEnd() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    template <class T> T raw() {
        std::uint8_t bytes[sizeof(T)] = {};
        for (std::uint8_t &b : bytes)
            b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    // A double of one of three kinds, by a tag byte: any bit pattern (signalling and quiet
    // NaNs, infinities, subnormals included); one of the values at the edges of the
    // format; or a moderate value, m·2^e with a 16-bit m and e in -40 ... 23, with which
    // integrations run long without leaving the double range.
    double number() {
        const std::uint8_t tag = byte();
        switch (tag % 4) {
        case 0:
            return raw<double>();
        case 1: {
            static const double edges[] = {
                0.0,
                -0.0,
                1.0,
                -1.0,
                HUGE_VAL,
                -HUGE_VAL,
                std::numeric_limits<double>::quiet_NaN(),
                -std::numeric_limits<double>::quiet_NaN(),
                std::numeric_limits<double>::signaling_NaN(),
                std::bit_cast<double>(std::uint64_t{0xFFF0'0000'0000'0001}), // -sNaN, payload 1
                DBL_MAX,
                -DBL_MAX,
                DBL_MIN,
                std::numeric_limits<double>::denorm_min(),
                -std::numeric_limits<double>::denorm_min(),
                1e308,
                1e-308,
                0.5,
                2.0,
                1e-300,
            };
            return edges[byte() % (sizeof edges / sizeof edges[0])];
        }
        default: {
            const auto mantissa = raw<std::int16_t>();
            const int exponent = static_cast<int>(byte() % 64) - 40;
            return std::ldexp(static_cast<double>(mantissa), exponent);
        }
        }
    }

    // A step count: mostly -3 ... max, at times a large negative one (which writes element 0
    // only, so it costs nothing).
    std::int32_t stepCount(std::int32_t max) {
        const auto v = raw<std::uint16_t>();
        if (v >= 0xFFF0) {
            static const std::int32_t negatives[] = {INT32_MIN, INT32_MIN + 1, -65536, -1000000};
            return negatives[v % 4];
        }
        return static_cast<std::int32_t>(v % (max + 4)) - 3;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A bit pattern that no element of a series should hold unless written: a signalling NaN
// with a payload of its own.
inline constexpr std::uint64_t kCanaryBits = 0x7FF4'C0DE'F00D'BEEF;

// `count` doubles, each filled with the canary, between two guard zones of the same canary
// that AddressSanitizer reports any access to. Only the guarded part is ever handed out.
class GuardedArray {
public:
    static constexpr std::size_t kGuard = 16;

    explicit GuardedArray(std::size_t count)
        : count_(count), storage_(count + 2 * kGuard, std::bit_cast<double>(kCanaryBits)) {
        poisonGuards(true);
    }
    ~GuardedArray() { poisonGuards(false); }
    GuardedArray(const GuardedArray &) = delete;
    GuardedArray &operator=(const GuardedArray &) = delete;

    double *data() { return storage_.data() + kGuard; }
    const double *data() const { return storage_.data() + kGuard; }
    std::size_t size() const { return count_; }
    bool isCanary(std::size_t i) const { return bitsOf(data()[i]) == kCanaryBits; }

    // Whether the guard zones still hold the canary (a write that the poisoning could miss,
    // were it ever built without AddressSanitizer).
    bool guardsIntact() {
        poisonGuards(false);
        bool intact = true;
        for (std::size_t i = 0; i < kGuard; ++i)
            intact = intact && bitsOf(storage_[i]) == kCanaryBits &&
                     bitsOf(storage_[kGuard + count_ + i]) == kCanaryBits;
        poisonGuards(true);
        return intact;
    }

    bool sameBits(const GuardedArray &other) const {
        return count_ == other.count_ &&
               std::memcmp(data(), other.data(), count_ * sizeof(double)) == 0;
    }

private:
    void poisonGuards(bool poison) {
        double *before = storage_.data(), *after = storage_.data() + kGuard + count_;
        if (poison) {
            ASAN_POISON_MEMORY_REGION(before, kGuard * sizeof(double));
            ASAN_POISON_MEMORY_REGION(after, kGuard * sizeof(double));
        } else {
            ASAN_UNPOISON_MEMORY_REGION(before, kGuard * sizeof(double));
            ASAN_UNPOISON_MEMORY_REGION(after, kGuard * sizeof(double));
        }
    }

    std::size_t count_;
    std::vector<double> storage_;
};

} // namespace kalvor::fuzz
