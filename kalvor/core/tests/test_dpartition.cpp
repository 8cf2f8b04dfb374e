// The D-partition curve without a window: the curve against complex arithmetic, and the
// faults where they strike.
#include "DPartition.h"

#include <kalvor/Arith.h>

#include <QTest>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <optional>

using kalvor::DCurve;
using kalvor::FpError;
using kalvor::FpFault;

Q_DECLARE_METATYPE(std::optional<FpFault>)

namespace {

// The field order matters: the initialisers below are positional. The plant is (b1·s + b0)/(s² +
// a2·s + a1) and the regulator r0 + r1·s.
struct Plant {
    double a1, a2, b0, b1, r0, r1;
};

DCurve curveOf(const Plant &p) {
    return kalvor::ComputeDCurve(p.a1, p.a2, p.b0, p.b1, p.r0, p.r1);
}

// Runs the body and returns the fault it raised, or nullopt if it finished. Exceptions other than
// FpError pass through, so they are not mistaken for an expected fault.
std::optional<FpFault> faultOf(const std::function<void()> &body) {
    try {
        body();
    } catch (const FpError &error) {
        return error.fault();
    }
    return std::nullopt;
}

const Plant kExample{3, 2.5, 6, 0.1, -0.125, -0.05};

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot it is named after.
class TestDPartition : public QObject {
    Q_OBJECT
private slots:
    void exampleCurve() {
        const DCurve c = curveOf(kExample);
        // ω runs from 0 to 200 in steps of 0.1 with both ends included, hence 2001 points.
        QCOMPARE(c.U.size(), std::size_t{2001});
        QCOMPARE(c.V.size(), std::size_t{2001});
        // At ω = 0 the value is b0/a1 - 1/r0 = 6/3 + 8 = 10.
        QCOMPARE(c.U[0], 10.0);
        // Both terms are real at ω = 0. QCOMPARE's tolerance is relative, so against 0.0 it
        // accepts nothing but zero.
        QCOMPARE(c.V[0], 0.0);
        // minU slightly above 0, at the last point (ω ≈ 200).
        QCOMPARE(c.minU, c.U[2000]);
        // At ω = 200 the regulator term gives about 1.25e-3 and the plant term takes away about
        // 0.14e-3, which leaves 1.11e-3.
        QVERIFY(std::fabs(c.minU - 1.1e-3) < 0.05e-3);
        // maxV about 5.13, near ω = 1.7, where V is negative.
        QVERIFY(std::fabs(c.maxV - 5.13) < 0.005);
        // maxV is a magnitude, so the search compares absolute values but keeps the iterator to
        // the signed element, whose sign and index are checked next.
        const auto peak = std::max_element(
            c.V.begin(), c.V.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
        QCOMPARE(std::fabs(*peak), c.maxV);
        QVERIFY(*peak < 0);
        const double omega = 0.1 * double(peak - c.V.begin());
        // With a grid of 0.1, this admits indices 16 to 18.
        QVERIFY(std::fabs(omega - 1.7) < 0.15);
        // 20 · 5.13 = 102.6, which rounds to 103.
        QCOMPARE(kalvor::nearest(kalvor::Ext(20) * c.maxV), std::int64_t{103});
    }

    void agreesWithComplex_data() {
        QTest::addColumn<double>("a1");
        QTest::addColumn<double>("a2");
        QTest::addColumn<double>("b0");
        QTest::addColumn<double>("b1");
        QTest::addColumn<double>("r0");
        QTest::addColumn<double>("r1");
        QTest::newRow("example") << 3.0 << 2.5 << 6.0 << 0.1 << -0.125 << -0.05;
        QTest::newRow("default synthesis")
            << 3.0 << 2.5 << 6.0 << 0.1 << -0.1356245652 << -0.05010681319;
        // The denominator is 3 - ω² here. The pole at ω ≈ 1.732 falls between grid points: at 1.7
        // the denominator is 0.11 and at 1.8 it is -0.24, so the curve is large but finite.
        QTest::newRow("no damping, pole near sqrt(3)")
            << 3.0 << 0.0 << 6.0 << 0.1 << -0.125 << -0.05;
        // U(0) = 0/1 - 1/8 = -0.125, so the minimum has to be tracked below zero.
        QTest::newRow("negative U(0)") << 1.0 << 1.0 << 0.0 << -1.0 << 8.0 << 0.0;
        QTest::newRow("derivative gain dominant") << 2.0 << 0.5 << -1.0 << 2.0 << 0.3 << 1.5;
        QTest::newRow("unstable plant") << -4.0 << -1.0 << 2.0 << -0.5 << 0.7 << -0.2;
    }

    void agreesWithComplex() {
        QFETCH(double, a1);
        QFETCH(double, a2);
        QFETCH(double, b0);
        QFETCH(double, b1);
        QFETCH(double, r0);
        QFETCH(double, r1);
        const DCurve c = kalvor::ComputeDCurve(a1, a2, b0, b1, r0, r1);
        using C = std::complex<long double>;
        // ω is built by repeated addition, and its rounding accumulates; i · 0.1 would give
        // slightly different frequencies.
        double w = 0.0;
        for (int i = 0; i <= 2000; ++i, w += 0.1) {
            const C s(0.0L, w);
            // Solving (1 + m·R)·A - R·B = 0 for m, with R = r0 + r1·s, gives m = B/A - 1/R.
            const C m =
                (C(b1) * s + C(b0)) / (s * s + C(a2) * s + C(a1)) - C(1.0L) / (C(r0) + C(r1) * s);
            const long double error = std::abs(C(c.U[i], c.V[i]) - m);
            // The bound is relative to |m|, and the negated form also rejects a NaN, for which a
            // plain error > bound would be false.
            if (!(error <= 1e-12L * std::abs(m)))
                QFAIL(qPrintable(QStringLiteral("point %1: |error| %2, |m| %3")
                                     .arg(i)
                                     .arg(double(error))
                                     .arg(double(std::abs(m)))));
        }
        QCOMPARE(c.minU, *std::min_element(c.U.begin(), c.U.end()));
        QCOMPARE(c.maxU, *std::max_element(c.U.begin(), c.U.end()));
        double maxV = 0;
        for (double v : c.V)
            maxV = std::max(maxV, std::fabs(v));
        QCOMPARE(c.maxV, maxV);
    }

    void computeFaults_data() {
        QTest::addColumn<double>("a1");
        QTest::addColumn<double>("r0");
        QTest::newRow("a1 = 0") << 0.0 << -0.125;
        QTest::newRow("r0 = 0") << 3.0 << 0.0;
        QTest::newRow("both 0") << 0.0 << 0.0;
    }

    void computeFaults() {
        QFETCH(double, a1);
        QFETCH(double, r0);
        // At ω = 0 the plant's denominator is a1 and the regulator is r0, so a zero in either
        // already strikes at the first point. A run without a fault yields nullopt and fails the
        // comparison.
        const auto fault = faultOf([&] { curveOf({a1, 2.5, 6, 0.1, r0, -0.05}); });
        QCOMPARE(fault, std::optional(FpFault::InvalidOperation));
    }
};

QTEST_APPLESS_MAIN(TestDPartition)
#include "test_dpartition.moc"
