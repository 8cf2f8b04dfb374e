// The rank test of the plant: the controllability matrix [b, A·b] and the observability
// matrix [c; c·A], on a matrix whose transpose gives other ranks.

#include "PlantRanks.h"

#include <kalvor/Arith.h>

#include <QtTest>

class TestPlantRanks : public QObject {
    Q_OBJECT
private slots:
    void ranks_data();
    void ranks();
    void overflowThrows();
};

void TestPlantRanks::ranks_data() {
    QTest::addColumn<double>("a12");
    QTest::addColumn<double>("a21");
    QTest::addColumn<double>("v1");
    QTest::addColumn<double>("v2");
    QTest::addColumn<int>("controllability");
    QTest::addColumn<int>("observability");
    // A = [[0, a12], [a21, 0]]: A·(1, 0) = (0, a21) and (1, 0)·A = (0, a12).
    QTest::newRow("upper shift, first axis") << 1.0 << 0.0 << 1.0 << 0.0 << 1 << 2;
    QTest::newRow("upper shift, second axis") << 1.0 << 0.0 << 0.0 << 1.0 << 2 << 1;
    QTest::newRow("lower shift, first axis") << 0.0 << 1.0 << 1.0 << 0.0 << 2 << 1;
    QTest::newRow("zero vector") << 1.0 << 1.0 << 0.0 << 0.0 << 0 << 0;
}

void TestPlantRanks::ranks() {
    QFETCH(double, a12);
    QFETCH(double, a21);
    QFETCH(double, v1);
    QFETCH(double, v2);
    QTEST(kalvor::controllabilityRank(0, a12, a21, 0, v1, v2), "controllability");
    QTEST(kalvor::observabilityRank(0, a12, a21, 0, v1, v2), "observability");
}

void TestPlantRanks::overflowThrows() {
    QVERIFY_THROWS_EXCEPTION(kalvor::FpError,
                             kalvor::controllabilityRank(1e300, 0, 0, 1e300, 1e300, 1e300));
    QVERIFY_THROWS_EXCEPTION(kalvor::FpError,
                             kalvor::observabilityRank(1e300, 0, 0, 1e300, 1e300, 1e300));
}

QTEST_GUILESS_MAIN(TestPlantRanks)
#include "test_plant_ranks.moc"
