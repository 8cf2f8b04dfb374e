// The synthesis of the regulator as a computation, without a window: the worked example,
// the constraint test, and the faults of the gains.
#include "Synthesis.h"

#include <kalvor/Arith.h>

#include <QTest>

#include <cmath>

using kalvor::FpFault;

Q_DECLARE_METATYPE(TRegulatorData)

namespace {

// A record as the solver would leave it, the gains marked so that a test sees which of
// them a faulting computation has replaced.
TRegulatorData solved(double a2, double b0, double b1, double A11, double A12, double A22) {
    TRegulatorData d;
    d.q = 1;
    d.a1 = 1;
    d.a2 = a2;
    d.b0 = b0;
    d.b1 = b1;
    d.A11 = A11;
    d.A12 = A12;
    d.A22 = A22;
    d.k1 = d.k2 = d.r0 = d.r1 = 99;
    return d;
}

} // namespace

class TestSynthesis : public QObject {
    Q_OBJECT
private slots:
    void workedExample();
    void constraints_data();
    void constraints();
    void gainFaults_data();
    void gainFaults();
    void synthesisFaults_data();
    void synthesisFaults();
    void verdicts_data();
    void verdicts();
};

void TestSynthesis::workedExample() {
    const double q = 0.15, a1 = 3, a2 = 2.5, b0 = 6, b1 = 0.1;
    const TRegulatorData d = kalvor::synthesize(q, a1, a2, b0, b1);
    QCOMPARE(d.q, q);
    QCOMPARE(d.b1, b1);
    QVERIFY(std::fabs(d.A11 - 0.08650653166) < 5e-12);
    QVERIFY(std::fabs(d.A12 - 0.04392964475) < 5e-12);
    QVERIFY(std::fabs(d.A22 - 0.008288784946) < 5e-13);
    QVERIFY(kalvor::constraintsHold(d));
    QVERIFY(std::fabs(d.k1 - -0.1349483818) < 5e-11);
    QVERIFY(std::fabs(d.k2 - -0.04985699568) < 5e-12);
    QVERIFY(std::fabs(d.r0 - -0.1356245652) < 5e-11);
    QVERIFY(std::fabs(d.r1 - -0.05010681319) < 5e-12);
    // The gains on the output are those on the states, written through y' = x2 + b1·u.
    QVERIFY(std::fabs(d.r0 * (1 + b1 * d.k2) - d.k1) < 1e-16);
    // The closed loop x' = (F + B·K)·x with F = [[0, 1], [-a1, -a2]], B = (b1, g) and
    // K = (k1, k2) has the characteristic polynomial s² + beta1·s + beta0.
    const double g = b0 - a2 * b1;
    const double trace = b1 * d.k1 + (-a2 + g * d.k2);
    const double det = b1 * d.k1 * (-a2 + g * d.k2) - (1 + b1 * d.k2) * (-a1 + g * d.k1);
    const double beta0 = std::sqrt(a1 * a1 + q * b0 * b0);
    const double beta1 = std::sqrt(a2 * a2 + q * b1 * b1 + 2 * (beta0 - a1));
    QVERIFY(std::fabs(-trace - 2.800172563) < 5e-10);
    QVERIFY(std::fabs(det - 3.794733192) < 5e-10);
    QVERIFY(std::fabs(-trace - beta1) < 1e-12);
    QVERIFY(std::fabs(det - beta0) < 1e-12);
}

void TestSynthesis::constraints_data() {
    QTest::addColumn<double>("A11");
    QTest::addColumn<double>("A12");
    QTest::addColumn<double>("A22");
    QTest::addColumn<bool>("holds");
    QTest::newRow("diagonal") << 1.0 << 0.0 << 1.0 << true;
    QTest::newRow("coupled, definite") << 1.0 << 1.9 << 1.0 << true;
    QTest::newRow("negative coupling") << 1.0 << -1.9 << 1.0 << true;
    QTest::newRow("solver failure") << -1.0 << -1.0 << -1.0 << false;
    QTest::newRow("A11 zero") << 0.0 << 0.0 << 1.0 << false;
    QTest::newRow("A22 zero") << 1.0 << 0.0 << 0.0 << false;
    QTest::newRow("A22 negative") << 1.0 << 0.0 << -1.0 << false;
    QTest::newRow("semidefinite: 4·A11·A22 = A12²") << 1.0 << 2.0 << 1.0 << false;
    QTest::newRow("indefinite, positive diagonal") << 1.0 << 2.5 << 1.0 << false;
    QTest::newRow("huge, no overflow") << 1e308 << 1e308 << 1e308 << true;
}

void TestSynthesis::constraints() {
    QFETCH(double, A11);
    QFETCH(double, A12);
    QFETCH(double, A22);
    QFETCH(bool, holds);
    QCOMPARE(kalvor::constraintsHold(solved(1, 1, 1, A11, A12, A22)), holds);
}

void TestSynthesis::gainFaults_data() {
    QTest::addColumn<TRegulatorData>("record");
    QTest::addColumn<FpFault>("fault");
    QTest::addColumn<QList<double>>("gains"); // k1, k2, r0, r1 after the fault
    // The solver's failure value with a2 = -1.5, b0 = -3, b1 = 1 (g = -1.5): k1 = 0.25,
    // k2 = -1, so b1·k2 + 1 = 0.
    QTest::newRow("b1*k2 + 1 = 0") << solved(-1.5, -3, 1, -1, -1, -1) << FpFault::DivisionByZero
                                   << QList<double>{0.25, -1, 99, 99};
    // g = 1, A12 = -2·A11 makes k1 = 0, and A22 = 2 makes k2 = -1: r0 is 0/0.
    QTest::newRow("k1 = 0 and b1*k2 + 1 = 0")
        << solved(0, 1, 1, 1, -2, 2) << FpFault::InvalidOperation << QList<double>{0, -1, 99, 99};
    QTest::newRow("k1 beyond a double")
        << solved(0, 0, 1e200, 1e200, 0, 0) << FpFault::Overflow << QList<double>{99, 99, 99, 99};
    QTest::newRow("g beyond a double") << solved(1e300, -1e308, 1e10, 1, 1, 1) << FpFault::Overflow
                                       << QList<double>{99, 99, 99, 99};
}

// A fault in the gains stops them where it arises.
void TestSynthesis::gainFaults() {
    QFETCH(TRegulatorData, record);
    QFETCH(FpFault, fault);
    QFETCH(QList<double>, gains);
    try {
        kalvor::computeGains(record);
        QFAIL("no fault");
    } catch (const kalvor::FpError &error) {
        QCOMPARE(error.fault(), fault);
    }
    QCOMPARE((QList<double>{record.k1, record.k2, record.r0, record.r1}), gains);
}

void TestSynthesis::synthesisFaults_data() {
    QTest::addColumn<QList<double>>("input"); // q, a1, a2, b0, b1
    QTest::addColumn<FpFault>("fault");
    QTest::newRow("b1*k2 + 1 = 0 after the solver fails")
        << QList<double>{1, 0.375, -1.5, -3, 1} << FpFault::DivisionByZero;
    QTest::newRow("solver iterates overflow")
        << QList<double>{1e300, 3, 2.5, 6, 0.1} << FpFault::Overflow;
}

void TestSynthesis::synthesisFaults() {
    QFETCH(QList<double>, input);
    QFETCH(FpFault, fault);
    try {
        kalvor::synthesize(input[0], input[1], input[2], input[3], input[4]);
        QFAIL("no fault");
    } catch (const kalvor::FpError &error) {
        QCOMPARE(error.fault(), fault);
    }
}

// Whether the solver reached a solution, and whether it is the stabilising one: the worked
// example's is; its gains turned and a hundredfold make the loop unstable; the failure value is
// neither, and a single -1 is a solution like any other.
void TestSynthesis::verdicts_data() {
    QTest::addColumn<double>("A11");
    QTest::addColumn<double>("A12");
    QTest::addColumn<double>("A22");
    QTest::addColumn<double>("gainSign");
    QTest::addColumn<bool>("solved");
    QTest::addColumn<bool>("stabilising");
    const TRegulatorData d = kalvor::synthesize(0.15, 3, 2.5, 6, 0.1);
    QTest::newRow("worked example") << d.A11 << d.A12 << d.A22 << 1.0 << true << true;
    QTest::newRow("gains turned, a hundredfold")
        << d.A11 << d.A12 << d.A22 << -100.0 << true << false;
    QTest::newRow("failure value") << -1.0 << -1.0 << -1.0 << 1.0 << false << false;
    QTest::newRow("one -1") << -1.0 << d.A12 << d.A22 << 1.0 << true << true;
}

void TestSynthesis::verdicts() {
    QFETCH(double, A11);
    QFETCH(double, A12);
    QFETCH(double, A22);
    QFETCH(double, gainSign);
    TRegulatorData d = kalvor::synthesize(0.15, 3, 2.5, 6, 0.1);
    d.A11 = A11, d.A12 = A12, d.A22 = A22;
    d.k1 *= gainSign, d.k2 *= gainSign;
    QTEST(kalvor::solved(d), "solved");
    QTEST(kalvor::stabilising(d), "stabilising");
}

QTEST_APPLESS_MAIN(TestSynthesis)
#include "test_synthesis.moc"
