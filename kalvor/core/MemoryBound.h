#pragma once

// The bound on the memory of the sample series, shared by the windows and the Python package:
// Linux promises memory that it may not have, so a series that is too large would not fail
// when obtained but get the process killed when written, and a process under an
// address-space limit would first compute for minutes and then fail to obtain it.

#include <cstdint>

namespace kalvor {

// Bytes of memory that this process can still obtain without the system running short:
// MemAvailable of /proc/meminfo, lowered to the room left under the process's memory
// control group limit and under its address-space limit (RLIMIT_AS, less the address space
// already mapped) when there is one. Zero when nothing can be read.
std::uint64_t availableMemory();

// Whether `count` arrays of N+1 doubles each fit in `available` bytes. The size is computed
// without wrapping around; at most three quarters of the available memory are taken, so the
// rest of the system and of the process keep room to run.
bool seriesFit(int count, std::int32_t N, std::uint64_t available);

} // namespace kalvor
