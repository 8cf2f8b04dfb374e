// The memory bound of the sample series of the simulation windows.

#include "MemoryBound.h"
#include "SeriesMemory.h"

#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

class TestSeriesMemory : public QObject {
    Q_OBJECT
private slots:
    void seriesMemoryBound_data();
    void seriesMemoryBound();
    void availableMemoryIsRead();
    void freedSeriesAreTakenAgain();
};

void TestSeriesMemory::seriesMemoryBound_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("N");
    QTest::addColumn<quint64>("available");
    QTest::addColumn<bool>("fits");
    const quint64 gib = quint64(1) << 30;
    QTest::newRow("N = 10^7 in 24 GiB") << 5 << 10000000 << 24 * gib << true;
    QTest::newRow("largest N in 24 GiB")
        << 5 << std::numeric_limits<int>::max() << 24 * gib << false;
    QTest::newRow("largest N, no limit")
        << 5 << std::numeric_limits<int>::max() << std::numeric_limits<quint64>::max() << true;
    QTest::newRow("byte size beyond 64 bits")
        << std::numeric_limits<int>::max() << std::numeric_limits<int>::max()
        << std::numeric_limits<quint64>::max() << false;
    QTest::newRow("three quarters: 5·8·(N+1) = 120 of 160") << 5 << 2 << quint64(160) << true;
    QTest::newRow("just over three quarters") << 5 << 2 << quint64(159) << false;
    QTest::newRow("negative N: element 0 only") << 5 << -7 << quint64(56) << true;
    QTest::newRow("nothing available") << 5 << 0 << quint64(0) << false;
}

void TestSeriesMemory::seriesMemoryBound() {
    QFETCH(int, count);
    QFETCH(int, N);
    QFETCH(quint64, available);
    QFETCH(bool, fits);
    QCOMPARE(kalvor::seriesFit(count, N, available), fits);
}

// The machine's available memory is found (every Linux has /proc/meminfo).
void TestSeriesMemory::availableMemoryIsRead() {
    const std::uint64_t available = kalvor::availableMemory();
    QVERIFY(available > 0);
    QVERIFY(kalvor::seriesFit(5, 10000, available));
}

namespace {

// `count` series of N+1 elements; where their memory lies goes to `at`, sorted.
std::vector<std::unique_ptr<kalvor::SeriesArray>> obtain(int count, int N,
                                                         std::vector<const double *> &at) {
    std::vector<std::unique_ptr<kalvor::SeriesArray>> series;
    for (int i = 0; i < count; ++i) {
        series.push_back(std::make_unique<kalvor::SeriesArray>(N));
        (*series.back())[N] = i; // the whole series is the caller's to write
        at.push_back(series.back()->data());
    }
    std::sort(at.begin(), at.end());
    return series;
}

} // namespace

// The series of a click at N = 10^6 are kept when freed and taken again by the next click's;
// small ones are left to the allocator, no more than a click's worth is kept, and a memory
// check that fails lets the kept ones go before it refuses.
void TestSeriesMemory::freedSeriesAreTakenAgain() {
    using kalvor::SeriesArray;
    constexpr int N = 1000000;
    constexpr std::size_t elements = std::size_t{N} + 1;
    std::vector<const double *> first;
    obtain(5, N, first).clear();
    QCOMPARE(SeriesArray::kept(), 5 * elements);

    std::vector<const double *> second;
    auto again = obtain(5, N, second);
    QCOMPARE(second, first);
    QCOMPARE(SeriesArray::kept(), std::size_t{0});
    again.clear();

    std::vector<const double *> others;
    obtain(3, 1000, others).clear(); // small: not kept
    QCOMPARE(SeriesArray::kept(), 5 * elements);

    obtain(10, N, others).clear();
    QVERIFY(SeriesArray::kept() >= 5 * elements);
    QVERIFY(SeriesArray::kept() < 10 * elements);

    QVERIFY_THROWS_EXCEPTION(std::bad_alloc,
                             kalvor::checkSeriesMemory(5, std::numeric_limits<int>::max()));
    QCOMPARE(SeriesArray::kept(), std::size_t{0});
}

QTEST_GUILESS_MAIN(TestSeriesMemory)
#include "test_series_memory.moc"
