// KalvorLib allocates nothing, also when a call faults or is stopped: every allocation of
// the process is counted while a call runs. The test binary replaces the C library's
// allocation functions (or, under AddressSanitizer, which replaces them itself, installs
// its allocation hook), so that the allocations of the C++ run time count as well: a
// thrown exception's object comes from malloc.
#include "TestSupport.h"

#include <kalvorlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void noteAllocation() {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

// The allocations that `call` makes.
long allocationsOf(const std::function<void()> &call) {
    allocations = 0;
    counting = true;
    call();
    counting = false;
    return allocations;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's hook on every allocation (its sanitizer/allocator_interface.h, which
// g++ does not install).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *,
                                                                  std::size_t),
                                                         void (*)(const volatile void *));

namespace {
void mallocHook(const volatile void *, std::size_t) {
    noteAllocation();
}
void freeHook(const volatile void *) {}
// It installs both hooks or none.
[[maybe_unused]] const int hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
} // namespace
#else
// The C library's own entry points, which the replacements forward to.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);

void *malloc(std::size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void *calloc(std::size_t count, std::size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
void *realloc(void *pointer, std::size_t size) {
    noteAllocation();
    return __libc_realloc(pointer, size);
}
void *memalign(std::size_t alignment, std::size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void *aligned_alloc(std::size_t alignment, std::size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void **result, std::size_t alignment, std::size_t size) {
    noteAllocation();
    void *pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return 12; // ENOMEM
    *result = pointer;
    return 0;
}
}
#endif

namespace {

using kalvorlib::test::faultFlagsOf;
using kalvorlib::test::flagNames;

// Room for every call of the table, allocated before any is counted.
constexpr std::int32_t kMaxSteps = 40000;
double a[kMaxSteps + 1], b[kMaxSteps + 1], c[kMaxSteps + 1], d[kMaxSteps + 1];

void rk2(std::int32_t n, double x10, double x20, double c0, double c1, double t1) {
    RK2(n, x10, x20, c0, c1, t1, a, b, c);
}
void rk4(std::int32_t n, double x10, double x20, double c2, double t1) {
    RK4(n, x10, x20, 0, 0, 3, 2.5, -1, -1, c2, t1, a, b, c, d);
}
void rk8(std::int32_t n, double x10, double x20, double u0, double c2, double t1, double r1,
         double m) {
    RK8(n, x10, x20, u0, 0, 0, 0, 0, 0, -1, -1, c2, 0, 0, t1, 3, 2.5, 1, r1, 0.15, m);
}

int stopAtOnce(void *, std::int64_t, std::int64_t) {
    return 1;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Row {
    const char *name;
    std::function<void()> call;
    int flag;
};

void PrintTo(const Row &row, std::ostream *os) {
    *os << row.name;
}

const Row kRows[] = {
    {"GetRankNormal", [] { GetRank(0, 1, -2, -5, 0, 1); }, 0},
    {"GetRankOverflows", [] { GetRank(1e308, 0, 0, 1, 10, 1); }, FE_OVERFLOW},
    {"GetRankNaN", [] { GetRank(0, 1, -2, -5, kNaN, 1); }, FE_INVALID},
    {"GetRootsNormal", [] { GetRoots(0.15, 3, 2.5, 6, 0.1, a, b, c); }, 0},
    {"GetRootsOverflows", [] { GetRoots(1e308, 1e-10, 1, 0, 0, a, b, c); }, FE_OVERFLOW},
    {"RK2Normal", [] { rk2(1000, 1, 0, -1, 0, 6.28); }, 0},
    {"RK2ZeroSteps", [] { rk2(0, 1, 0, -1, 0, 1); }, FE_DIVBYZERO},
    {"RK2ZeroStepsZeroLength", [] { rk2(0, 1, 0, -1, 0, 0); }, FE_INVALID},
    {"RK2NotANumberState", [] { rk2(10, kNaN, 0, -1, 0, 1); }, FE_INVALID},
    {"RK2OverflowsMidRun", [] { rk2(1000, 1, 1, 0, 1000, 1000); }, FE_OVERFLOW},
    {"RK4ZeroSteps", [] { rk4(0, 1, 0, -2, -3); }, FE_DIVBYZERO},
    {"RK4OverflowsMidRun", [] { rk4(1000, 1, 1, 1000, 1000); }, FE_OVERFLOW},
    {"RK8ZeroSteps", [] { rk8(0, 1, 0, 0, -2, 1, 1, 1); }, FE_DIVBYZERO},
    {"RK8ZeroM", [] { rk8(10, 1, 0, 0, -2, 1, 1, 0); }, FE_DIVBYZERO},
    {"RK8ZeroMZeroX1", [] { rk8(10, 0, 1, 1, -2, 1, 1, 0); }, FE_INVALID},
    {"RK8ZeroR1", [] { rk8(10, 0, 0, 1, -2, 1, 0, 1); }, FE_DIVBYZERO},
    {"RK8OverflowsMidRun", [] { rk8(1000, 1, 1, 0, 1000, 1000, 1, 1); }, FE_OVERFLOW},
    {"RK2WithProgressStopped",
     [] { RK2WithProgress(kMaxSteps, 1, 0, -1, 0, 6.28, a, b, c, stopAtOnce, nullptr); }, 0},
    {"RK2WithProgressFaults",
     [] { RK2WithProgress(kMaxSteps, 1, 1, 0, 23.6, 40, a, b, c, nullptr, nullptr); }, FE_OVERFLOW},
    {"RK4WithProgressStopped",
     [] {
         RK4WithProgress(kMaxSteps, 1, 0, 0, 0, 3, 2.5, -1, -1, -2, 10, a, b, c, d, stopAtOnce,
                         nullptr);
     },
     0},
    {"RK8WithProgressStopped",
     [] {
         double j;
         RK8WithProgress(kMaxSteps, 1, 0, 0.5, 0, 0, 0, 0, 0, -1, -1, -2, 0, 0, 10, 3, 2.5, 0.6,
                         0.4, 0.15, 1.5, &j, stopAtOnce, nullptr);
     },
     0},
    {"RK8WithProgressFaults",
     [] {
         double j;
         RK8WithProgress(10, 1, 0, 0, 0, 0, 0, 0, 0, -1, -1, -2, 0, 0, 1, 3, 2.5, 1, 1, 0.15, 0, &j,
                         stopAtOnce, nullptr);
     },
     FE_DIVBYZERO},
};

class AllocationTest : public testing::TestWithParam<Row> {};

TEST_P(AllocationTest, CallAllocatesNothing) {
    int flags = -1;
    const long count = allocationsOf([&] { flags = faultFlagsOf(GetParam().call); });
    EXPECT_EQ(flags, GetParam().flag) << "raised: " << flagNames(flags);
    EXPECT_EQ(count, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, AllocationTest, testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

// The count sees what a C++ exception allocates, which a fault once did.
TEST(AllocationCount, SeesAThrownException) {
    const long count = allocationsOf([] {
        try {
            throw 1;
        } catch (int) {
        }
    });
    EXPECT_GE(count, 1);
}

} // namespace
