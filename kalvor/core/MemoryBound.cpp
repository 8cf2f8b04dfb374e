#include "MemoryBound.h"

#include <sys/resource.h>

#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

namespace kalvor {

namespace {

// The first number in a small text file, or nullopt ("max", no limit, reads as no number).
std::optional<std::uint64_t> readCount(const char *path) {
    std::ifstream in(path);
    std::uint64_t value = 0;
    if (in >> value)
        return value;
    return std::nullopt;
}

// Room left under a limit, given the files holding the limit and the current use.
std::optional<std::uint64_t> roomUnder(const char *limitPath, const char *usagePath) {
    const auto limit = readCount(limitPath);
    const auto usage = readCount(usagePath);
    if (!limit || !usage)
        return std::nullopt;
    return *limit > *usage ? *limit - *usage : 0;
}

// The value in bytes of the line "key   12345 kB" of a /proc file, or nullopt.
std::optional<std::uint64_t> kibLine(const char *path, const std::string &key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t kib = 0;
        if (fields >> name && name == key) {
            if (fields >> kib && kib <= std::numeric_limits<std::uint64_t>::max() / 1024)
                return kib * 1024;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Room left under the address-space limit: the limit less the address space already mapped.
std::optional<std::uint64_t> addressSpaceRoom() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    const std::uint64_t mapped = kibLine("/proc/self/status", "VmSize:").value_or(0);
    const std::uint64_t bound = limit.rlim_cur;
    return bound > mapped ? bound - mapped : 0;
}

} // namespace

std::uint64_t availableMemory() {
    std::uint64_t available = kibLine("/proc/meminfo", "MemAvailable:").value_or(0);
    for (const auto &room :
         {roomUnder("/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory.current"),
          roomUnder("/sys/fs/cgroup/memory/memory.limit_in_bytes",
                    "/sys/fs/cgroup/memory/memory.usage_in_bytes"),
          addressSpaceRoom()}) {
        if (room && *room < available)
            available = *room;
    }
    return available;
}

bool seriesFit(int count, std::int32_t N, std::uint64_t available) {
    if (count <= 0)
        return true;
    const std::uint64_t elements = static_cast<std::uint64_t>(N < 0 ? 0 : N) + 1;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(elements, sizeof(double), &bytes) ||
        __builtin_mul_overflow(bytes, static_cast<std::uint64_t>(count), &bytes))
        return false;
    return bytes <= available / 4 * 3;
}

} // namespace kalvor
