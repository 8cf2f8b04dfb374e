// The memory bound of the sample series of the simulation windows.

#include "SimulationForm.h"

#include <QtTest>

#include <cstdint>
#include <limits>

class TestSeriesMemory : public QObject {
    Q_OBJECT
private slots:
    void seriesMemoryBound_data();
    void seriesMemoryBound();
    void availableMemoryIsRead();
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

QTEST_GUILESS_MAIN(TestSeriesMemory)
#include "test_series_memory.moc"
