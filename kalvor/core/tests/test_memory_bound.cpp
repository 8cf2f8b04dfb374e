// The memory bound of the sample series under an address-space limit of the process.

#include "MemoryBound.h"

#include <QtTest>

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

// Bytes of address space that this process has mapped now (VmSize of /proc/self/status).
std::uint64_t mappedBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string key; status >> key;) {
        if (key == "VmSize:") {
            std::uint64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

} // namespace

class TestMemoryBound : public QObject {
    Q_OBJECT
private slots:
    void addressSpaceLimitBoundsTheSeries();
};

// Under a limit of 1 GiB beyond the address space already mapped, the series of a click at
// N = 10^8 (4 GB) are refused and those at N = 10^6 fit, whatever memory the machine has;
// a limit below what is mapped leaves no room at all.
void TestMemoryBound::addressSpaceLimitBoundsTheSeries() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves far more address space than it uses");
#endif
    const std::uint64_t unlimited = kalvor::availableMemory();
    if (unlimited < (std::uint64_t{2} << 30))
        QSKIP("the machine has less than 2 GiB available");
    constexpr std::uint64_t room = std::uint64_t{1} << 30;
    rlimit original{};
    QCOMPARE(getrlimit(RLIMIT_AS, &original), 0);
    // The bound under a limit, measured with the limit set and nothing else done meanwhile.
    const auto availableUnder = [&](std::uint64_t limit) {
        rlimit lowered = original;
        lowered.rlim_cur = limit;
        if (setrlimit(RLIMIT_AS, &lowered) != 0)
            return std::uint64_t{1}; // no bound of 1 byte can come from a limit
        const std::uint64_t available = kalvor::availableMemory();
        setrlimit(RLIMIT_AS, &original);
        return available;
    };
    const std::uint64_t available = availableUnder(mappedBytes() + room);
    QVERIFY(available <= room);
    QVERIFY(available > room / 2);
    QVERIFY(!kalvor::seriesFit(5, 100000000, available));
    QVERIFY(kalvor::seriesFit(5, 1000000, available));
    QCOMPARE(availableUnder(mappedBytes() / 2), std::uint64_t{0});
}

QTEST_GUILESS_MAIN(TestMemoryBound)
#include "test_memory_bound.moc"
