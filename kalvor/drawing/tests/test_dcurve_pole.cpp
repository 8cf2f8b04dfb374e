// The D-partition picture of plants whose m(jω) has a pole on or next to the imaginary axis
// (a2 = 0 or small, ω = √a1 within the frequencies): no fault, a scale from the curve away
// from the pole, branches that run to the frame's edge, labels apart.
#include "Canvas.h"
#include "DCurvePicture.h"
#include "DPartition.h"
#include "Fonts.h"
#include "NumberText.h"
#include "Synthesis.h"

#include <kalvor/Arith.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>

using kalvor::DCurve;
using kalvor::RecordingCanvas;
using Op = RecordingCanvas::Op;
using Call = RecordingCanvas::Call;

namespace {

constexpr int W = 593;
constexpr int H = 489;
constexpr int xL = 30, xR = 563, yT = 24, yB = 465;

struct Plant {
    double q, a1, a2, b0, b1;
};

bool onFrameEdge(const Call &c) {
    return c.a == xL || c.a == xR || c.b == yT || c.b == yB;
}

// The largest |U|, |V| and |m| of the samples farther than a tenth of √a1 from √a1.
struct Away {
    double minU, maxU, maxV, maxM;
};

Away awayFromPole(const DCurve &c, double a1) {
    const std::vector<double> omegas = kalvor::dCurveFrequencies();
    const double pole = std::sqrt(a1);
    Away away{c.U[0], c.U[0], 0, 0};
    for (std::size_t i = 0; i < omegas.size(); ++i) {
        if (std::fabs(omegas[i] - pole) <= 0.1 * pole)
            continue;
        away.minU = std::min(away.minU, c.U[i]);
        away.maxU = std::max(away.maxU, c.U[i]);
        away.maxV = std::max(away.maxV, std::fabs(c.V[i]));
        away.maxM = std::max(away.maxM, std::hypot(c.U[i], c.V[i]));
    }
    return away;
}

} // namespace

Q_DECLARE_METATYPE(Plant)

class TestDCurvePole : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // A grid point on the pole (a1 = 0.25, ω = 0.5 is exact): m is infinite there, U and V
    // are NaN at that sample only, and the ranges are those of the other samples.
    void sampleOnThePole() {
        const TRegulatorData d = kalvor::synthesize(0.15, 0.25, 0, 6, 0.1);
        const DCurve c = kalvor::ComputeDCurve(d.a1, d.a2, d.b0, d.b1, d.r0, d.r1);
        const std::vector<double> omegas = kalvor::dCurveFrequencies();
        QCOMPARE(omegas[5], 0.5);
        double minU = c.U[0], maxU = c.U[0], maxV = 0;
        for (std::size_t i = 0; i < c.U.size(); ++i) {
            QCOMPARE(std::isnan(c.U[i]), i == 5);
            QCOMPARE(std::isnan(c.V[i]), i == 5);
            if (i == 5)
                continue;
            minU = std::min(minU, c.U[i]);
            maxU = std::max(maxU, c.U[i]);
            maxV = std::max(maxV, std::fabs(c.V[i]));
        }
        QCOMPARE(c.minU, minU);
        QCOMPARE(c.maxU, maxU);
        QCOMPARE(c.maxV, maxV);
        QVERIFY(c.pole.has_value());
        QCOMPARE(c.pole->omega, 0.5);
    }

    // Plants of the default criterion with a2 = 0 (√a1 on the grid, off it, and a1 = (k/10)²
    // for k = 1..200) and a2 small: each picture draws without a fault, in the scale of the
    // curve away from the pole, every point within the frame, each break of a branch at the
    // frame's edge, and labels apart.
    void undampedPlants_data() {
        QTest::addColumn<Plant>("plant");
        QTest::addColumn<bool>("governs"); // the pole takes over the scale
        QTest::newRow("a2 0, a1 0.25: a grid point on the pole")
            << Plant{0.15, 0.25, 0, 6, 0.1} << true;
        QTest::newRow("a2 0, a1 4: next to a grid point") << Plant{0.15, 4, 0, 6, 0.1} << true;
        // The grid passes √3 at 0.03: the largest |m| is below ten times the largest away from the
        // pole, and the picture is drawn as it was.
        QTest::newRow("a2 0, a1 3: the grid far enough from the pole")
            << Plant{0.15, 3, 0, 6, 0.1} << false;
        QTest::newRow("a2 0.001, a1 4") << Plant{0.15, 4, 0.001, 6, 0.1} << true;
        QTest::newRow("a2 -0.001, a1 4") << Plant{0.15, 4, -0.001, 6, 0.1} << true;
        QTest::newRow("a2 0.01, a1 4") << Plant{0.15, 4, 0.01, 6, 0.1} << true;
        QTest::newRow("a2 0, a1 4, b1 0: B real") << Plant{0.15, 4, 0, 6, 0} << true;
        QTest::newRow("a2 0, a1 4, b0 0") << Plant{0.15, 4, 0, 0, 0.1} << true;
        QTest::newRow("a2 0, a1 40000: the pole at ω = 200")
            << Plant{0.15, 40000, 0, 6, 0.1} << true;
        for (int k = 1; k <= 200; ++k) {
            const double a1 = (k / 10.0) * (k / 10.0);
            QTest::addRow("a2 0, a1 (%d/10)^2", k) << Plant{0.15, a1, 0, 6, 0.1} << true;
        }
        // Damped: the picture of every sample, as without the rule.
        QTest::newRow("default plant") << Plant{0.15, 3, 2.5, 6, 0.1} << false;
        QTest::newRow("a2 0.5, a1 4") << Plant{0.15, 4, 0.5, 6, 0.1} << false;
        QTest::newRow("a2 0, a1 -4: no pole on the axis") << Plant{0.15, -4, 0, 6, 0.1} << false;
    }

    void undampedPlants() {
        QFETCH(Plant, plant);
        QFETCH(bool, governs);
        const TRegulatorData d =
            kalvor::synthesize(plant.q, plant.a1, plant.a2, plant.b0, plant.b1);
        const DCurve c = kalvor::ComputeDCurve(d.a1, d.a2, d.b0, d.b1, d.r0, d.r1);
        QCOMPARE(c.pole.has_value(), governs);
        RecordingCanvas canvas;
        try {
            kalvor::DrawDCurve(canvas, W, H, c);
        } catch (const kalvor::FpError &error) {
            QFAIL(kalvor::faultMessage(error.fault()));
        }
        if (!governs)
            return;

        // The scale: the extent of the samples away from the pole, which lies far inside the
        // pole's excess.
        const Away away = awayFromPole(c, plant.a1);
        if (away.maxU - away.minU > 1e-9 * std::max(std::fabs(away.minU), std::fabs(away.maxU))) {
            QCOMPARE(c.pole->minU, away.minU);
            QCOMPARE(c.pole->maxU, away.maxU);
        } else { // U constant but for rounding: the scale reaches 0
            QCOMPARE(c.pole->minU, std::min(away.minU, 0.0));
            QCOMPARE(c.pole->maxU, std::max(away.maxU, 0.0));
        }
        QCOMPARE(c.pole->maxV, away.maxV);

        const std::vector<Call> &calls = canvas.calls;
        const auto green = std::find_if(calls.begin(), calls.end(), [](const Call &call) {
            return call.op == Op::PenColor && call.color == kalvor::colors::green;
        });
        QVERIFY(green != calls.end());
        const auto labels = std::find_if(green, calls.end(),
                                         [](const Call &call) { return call.op == Op::TextOut; });
        // Every point within the frame; a branch breaks only at the frame's edge: the last
        // line before the break ends there and the branch goes on from there. The two branches
        // start at U(0).
        const Call start = *std::next(green);
        bool reachesEdge = false;
        std::optional<Call> lastLine;
        for (auto it = green + 1; it != labels; ++it) {
            QVERIFY2(it->a >= xL && it->a <= xR && it->b >= yT && it->b <= yB,
                     qPrintable(QStringLiteral("(%1, %2)").arg(it->a).arg(it->b)));
            QVERIFY(it->op == Op::MoveTo || it->op == Op::LineTo);
            if (it->op == Op::LineTo) {
                lastLine = *it;
                continue;
            }
            if (it->a == start.a && it->b == start.b) {
                lastLine.reset();
                continue;
            }
            QVERIFY2(onFrameEdge(*it),
                     qPrintable(QStringLiteral("move to (%1, %2)").arg(it->a).arg(it->b)));
            if (lastLine)
                QVERIFY2(onFrameEdge(*lastLine),
                         qPrintable(
                             QStringLiteral("line to (%1, %2)").arg(lastLine->a).arg(lastLine->b)));
            reachesEdge = true;
        }
        if (plant.a1 < 200 * 200 && plant.a2 == 0)
            QVERIFY(reachesEdge);

        // Labels apart: the real-axis labels side by side, the imaginary-axis ones one above
        // the other (the label 0 of the middle line is written twice at one place).
        const QFontMetrics metrics(kalvor::chartFont());
        std::vector<Call> real(labels, calls.end() - 12);
        std::vector<Call> imaginary(calls.end() - 12, calls.end());
        QVERIFY(real.size() >= 2);
        std::sort(real.begin(), real.end(), [](const Call &a, const Call &b) { return a.a < b.a; });
        for (std::size_t k = 1; k < real.size(); ++k)
            QVERIFY2(real[k - 1].a + metrics.horizontalAdvance(real[k - 1].text) <= real[k].a,
                     qPrintable(real[k - 1].text + QStringLiteral(" | ") + real[k].text));
        std::sort(imaginary.begin(), imaginary.end(),
                  [](const Call &a, const Call &b) { return a.b < b.b; });
        for (std::size_t k = 1; k < imaginary.size(); ++k) {
            if (imaginary[k] == imaginary[k - 1])
                continue;
            QVERIFY2(imaginary[k - 1].b + metrics.height() <= imaginary[k].b,
                     qPrintable(imaginary[k - 1].text + QStringLiteral(" | ") + imaginary[k].text));
        }
        // The labels stand within the extent away from the pole.
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        for (const Call &label : imaginary) {
            const double v = kalvor::readNumber(label.text, russian).value();
            QVERIFY(std::fabs(v) <= 1.05 * away.maxV + 0.05);
        }
    }

    // The words of the picture give the ranges shown and say where the pole is.
    void describedWithThePole() {
        const TRegulatorData d = kalvor::synthesize(0.15, 4, 0, 6, 0.1);
        const DCurve c = kalvor::ComputeDCurve(d.a1, d.a2, d.b0, d.b1, d.r0, d.r1);
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        const QString text = kalvor::dCurveDescription(c, russian);
        QVERIFY2(text.contains(QStringLiteral("Около частоты 2 у m(jω) полюс")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("от %1 до %2")
                                  .arg(kalvor::writeRoundedNumber(-c.pole->maxV, 4, russian),
                                       kalvor::writeRoundedNumber(c.pole->maxV, 4, russian))));
        QVERIFY(c.maxV > 1e6 * c.pole->maxV);
    }
};

QTEST_MAIN(TestDCurvePole)
#include "test_dcurve_pole.moc"
