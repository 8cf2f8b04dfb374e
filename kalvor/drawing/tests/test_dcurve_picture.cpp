// The picture of the D-partition curve on the recording canvas, and the faults where they
// strike.
#include "Canvas.h"
#include "DCurvePicture.h"
#include "DPartition.h"

#include <kalvor/Arith.h>

#include <QLocale>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

using kalvor::DCurve;
using kalvor::FpError;
using kalvor::FpFault;
using kalvor::RecordingCanvas;
using Op = RecordingCanvas::Op;
using Call = RecordingCanvas::Call;

Q_DECLARE_METATYPE(DCurve)
Q_DECLARE_METATYPE(std::optional<FpFault>)

namespace {

constexpr int W = 593;
constexpr int H = 489;

struct Plant {
    double a1, a2, b0, b1, r0, r1;
};

DCurve curveOf(const Plant &p) {
    return kalvor::ComputeDCurve(p.a1, p.a2, p.b0, p.b1, p.r0, p.r1);
}

std::optional<FpFault> faultOf(const std::function<void()> &body) {
    try {
        body();
    } catch (const FpError &error) {
        return error.fault();
    }
    return std::nullopt;
}

// The calls of one drawing of 2001 points, split into the steps of the picture.
struct Picture {
    std::vector<Call> head;       // pen, brush, clearing, U(0) text, grid pen
    std::vector<Call> vertical;   // 11 MoveTo/LineTo pairs
    std::vector<Call> horizontal; // 12 pairs
    std::vector<Call> axes;       // pen and two pairs
    std::vector<Call> positive;   // pen colour, then MoveTo and 2000 LineTo
    std::vector<Call> mirror;     // MoveTo and 2000 LineTo
    std::vector<Call> realLabels; // 11 TextOut
    std::vector<Call> imagLabels; // 12 TextOut
};

Picture split(const std::vector<Call> &calls) {
    Picture p;
    auto at = calls.begin();
    const auto take = [&](std::vector<Call> &part, std::ptrdiff_t n) {
        if (calls.end() - at < n)
            n = calls.end() - at;
        part.assign(at, at + n);
        at += n;
    };
    take(p.head, 5);
    take(p.vertical, 22);
    take(p.horizontal, 24);
    take(p.axes, 5);
    take(p.positive, 2002);
    take(p.mirror, 2001);
    take(p.realLabels, 11);
    take(p.imagLabels, 12);
    return p;
}

std::vector<Call> drawn(const DCurve &curve) {
    RecordingCanvas canvas;
    kalvor::DrawDCurve(canvas, W, H, curve);
    return canvas.calls;
}

Call pen(const QColor &c) {
    return {Op::PenColor, 0, 0, 0, 0, c, {}};
}
Call brush(const QColor &c) {
    return {Op::BrushColor, 0, 0, 0, 0, c, {}};
}
Call fill(int l, int t, int r, int b) {
    return {Op::FillRect, l, t, r, b, {}, {}};
}
Call moveTo(int x, int y) {
    return {Op::MoveTo, x, y, 0, 0, {}, {}};
}
Call lineTo(int x, int y) {
    return {Op::LineTo, x, y, 0, 0, {}, {}};
}
Call textOut(int x, int y, const QString &s) {
    return {Op::TextOut, x, y, 0, 0, {}, s};
}

std::vector<Call> headOf(const QString &u0Text) {
    return {pen(kalvor::colors::black), brush(kalvor::colors::white), fill(0, 0, W, H),
            textOut(415, 34, u0Text), pen(kalvor::colors::silver)};
}

QStringList texts(const std::vector<Call> &calls) {
    QStringList out;
    for (const Call &c : calls)
        out << c.text;
    return out;
}

const Plant kExample{3, 2.5, 6, 0.1, -0.125, -0.05};

} // namespace

class TestDCurvePicture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // The box of the window: frame 30..563 × 24..465, middle 244, the U(0) text at
    // (415, 34), the real-axis labels at 254; for the example every step of the picture.
    void examplePicture() {
        const DCurve c = curveOf(kExample);
        const std::vector<Call> calls = drawn(c);
        QCOMPARE(calls.size(), std::size_t{5 + 22 + 24 + 5 + 2002 + 2001 + 11 + 12});
        const Picture p = split(calls);

        QCOMPARE(p.head, headOf(QStringLiteral("U(0) = 10")));

        // Vertical grid at 0, 1, ..., 10: from the axis on xL to the right edge.
        std::vector<int> xs;
        for (int i = 0; i <= 10; ++i) {
            const int x = p.vertical[2 * i].a;
            QCOMPARE(p.vertical[2 * i], moveTo(x, 24));
            QCOMPARE(p.vertical[2 * i + 1], lineTo(x, 465));
            QVERIFY(xs.empty() || x - xs.back() == 53 || x - xs.back() == 54);
            xs.push_back(x);
        }
        QCOMPARE(xs.front(), 30);
        QCOMPARE(xs.back(), 563);

        // Horizontal grid at ±j·1.03: the middle twice, then pairs around it.
        std::vector<int> ys;
        for (int k = 0; k < 12; ++k) {
            const int y = p.horizontal[2 * k].b;
            QCOMPARE(p.horizontal[2 * k], moveTo(30, y));
            QCOMPARE(p.horizontal[2 * k + 1], lineTo(563, y));
            ys.push_back(y);
        }
        QCOMPARE(ys[0], 244);
        QCOMPARE(ys[1], 244);
        for (int j = 1; j <= 5; ++j) {
            QVERIFY(ys[2 * j] < ys[2 * j - 2]);     // above the middle, going up
            QVERIFY(ys[2 * j + 1] > ys[2 * j - 1]); // below, going down
            QVERIFY(std::abs(ys[2 * j] + ys[2 * j + 1] - 489) <= 1);
        }
        QVERIFY(ys[10] >= 24 && ys[11] <= 465); // 5·stepy ≤ maxV: inside the frame

        QCOMPARE(p.axes, (std::vector<Call>{pen(kalvor::colors::black), moveTo(30, 24),
                                            lineTo(30, 465), moveTo(30, 244), lineTo(563, 244)}));

        // Both branches start at U(0) on the middle line and follow the curve's values.
        QCOMPARE(p.positive[0], pen(kalvor::colors::green));
        QCOMPARE(p.positive[1], moveTo(563, 244));
        QCOMPARE(p.mirror[0], moveTo(563, 244));
        const long double kx = (c.U[0] - c.minU) / (0.9L * W);
        const long double ky = 2 * c.maxV / (0.9L * H);
        for (int i = 1; i <= 2000; ++i) {
            const Call &a = p.positive[i + 1];
            const Call &b = p.mirror[i];
            QCOMPARE(a.op, Op::LineTo);
            QCOMPARE(b.op, Op::LineTo);
            const long double x = 0.05L * W + (c.U[i] - c.minU) / kx;
            QVERIFY(std::fabs(a.a - x) <= 0.5L + 1e-9L);
            QCOMPARE(b.a, a.a);
            QVERIFY(std::fabs(a.b - (0.5L * H - c.V[i] / ky)) <= 0.5L + 1e-9L);
            QVERIFY(std::fabs(b.b - (0.5L * H + c.V[i] / ky)) <= 0.5L + 1e-9L);
        }

        for (int i = 0; i <= 10; ++i)
            QCOMPARE(p.realLabels[i], textOut(xs[i], 254, QString::number(i)));
        for (int k = 0; k < 12; ++k) {
            QCOMPARE(p.imagLabels[k].op, Op::TextOut);
            QCOMPARE(p.imagLabels[k].a, 2);
            QCOMPARE(p.imagLabels[k].b, ys[k]);
        }
        QCOMPARE(texts(p.imagLabels),
                 QStringList({"0", "0", "1,03", "-1,03", "2,06", "-2,06", "3,09", "-3,09", "4,12",
                              "-4,12", "5,15", "-5,15"}));
    }

    // stepx = nearest(20·U[0])/200: zero below 0.025, halves to even, negative for U[0] < 0.
    void realGrid_data() {
        QTest::addColumn<double>("r0");
        QTest::addColumn<QString>("u0Text");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("direction"); // of the grid lines from X(0): 0, +1 or -1
        const QStringList zeros(11, QStringLiteral("0"));
        const QStringList up{"0",    "0,01", "0,02", "0,03", "0,04", "0,05",
                             "0,06", "0,07", "0,08", "0,09", "0,1"};
        const QStringList down{"0",     "-0,01", "-0,02", "-0,03", "-0,04", "-0,05",
                               "-0,06", "-0,07", "-0,08", "-0,09", "-0,1"};
        // a1 = a2 = 1, b0 = 0, b1 = -1, r1 = 0: U(0) = -1/r0, and U lies below it.
        QTest::newRow("U(0) = 1/64: stepx 0") << -64.0 << "U(0) = 0,015625" << zeros << 0;
        QTest::newRow("U(0) = 0.125: 2.5 goes to 2") << -8.0 << "U(0) = 0,125" << up << 1;
        QTest::newRow("U(0) = -0.125: -2.5 goes to -2") << 8.0 << "U(0) = -0,125" << down << -1;
    }

    void realGrid() {
        QFETCH(double, r0);
        QFETCH(QString, u0Text);
        QFETCH(QStringList, labels);
        QFETCH(int, direction);
        const Picture p = split(drawn(curveOf({1, 1, 0, -1, r0, 0})));
        QCOMPARE(p.head, headOf(u0Text));
        QCOMPARE(texts(p.realLabels), labels);
        for (int i = 0; i <= 10; ++i) {
            const int x = p.vertical[2 * i].a;
            QCOMPARE(p.vertical[2 * i + 1], lineTo(x, 465));
            QCOMPARE(p.realLabels[i].a, x);
            QCOMPARE(p.realLabels[i].b, 254);
            if (i > 0) {
                const int dx = x - p.vertical[2 * i - 2].a;
                QVERIFY(direction == 0 ? dx == 0 : dx * direction > 0);
            }
        }
        // The first line is the vertical axis.
        QCOMPARE(p.axes[1], moveTo(p.vertical[0].a, 24));
    }

    void zeroImaginaryStep() {
        // maxV below 0.025: all twelve horizontal lines and their labels at the middle.
        const DCurve c = curveOf({1, 1, 0, -0.01, -8, 0});
        QVERIFY(c.maxV > 0 && c.maxV < 0.025);
        const Picture p = split(drawn(c));
        for (int k = 0; k < 12; ++k) {
            QCOMPARE(p.horizontal[2 * k], moveTo(30, 244));
            QCOMPARE(p.horizontal[2 * k + 1], lineTo(563, 244));
            QCOMPARE(p.imagLabels[k], textOut(2, 244, "0"));
        }
    }

    // A point whose pixel lies beyond the 32-bit range is left out with both segments that
    // touch it; the curve goes on from the next point.
    void offPlotPoints() {
        DCurve c;
        c.U = {10, 0, 1e12, 5, 7};
        c.V = {0, 1, -2, 1, 0};
        c.minU = 0;
        c.maxV = 2;
        const std::vector<Call> calls = drawn(c);
        const auto green = std::find(calls.begin(), calls.end(), pen(kalvor::colors::green));
        QCOMPARE(calls.end() - green, 1 + 4 + 4 + 11 + 12);
        std::vector<Op> ops;
        for (auto it = green + 1; it != green + 9; ++it)
            ops.push_back(it->op);
        QCOMPARE(ops, (std::vector<Op>{Op::MoveTo, Op::LineTo, Op::MoveTo, Op::LineTo, Op::MoveTo,
                                       Op::LineTo, Op::MoveTo, Op::LineTo}));
        QCOMPARE(green[1], moveTo(563, 244));
        QCOMPARE(green[2].a, 30);
        QCOMPARE(green[5], moveTo(563, 244));
        QCOMPARE(green[6].a, 30);
        // The U = 5 point starts the rest of each branch, mirrored in the second.
        QCOMPARE(green[3].a, green[7].a);
        QCOMPARE(green[3].b + green[7].b, 489);
    }

    // Each fault ends the drawing where it strikes; what came before stays drawn.
    void drawFaults_data() {
        QTest::addColumn<DCurve>("curve");
        QTest::addColumn<std::optional<FpFault>>("fault");
        QTest::addColumn<QString>("u0Text");
        QTest::addColumn<int>("drawnCalls");
        const auto made = [](std::vector<double> U, std::vector<double> V) {
            DCurve c;
            c.minU = *std::min_element(U.begin(), U.end());
            for (double v : V)
                c.maxV = std::max(c.maxV, std::fabs(v));
            c.U = std::move(U);
            c.V = std::move(V);
            return c;
        };
        // b0 = -1, a1 = 1, a2 = 2, b1 = 0, r1 = 0: U(0) = -1 - 1/r0 is the smallest U.
        QTest::newRow("U(0) smallest, not 0: (0 - minU)/0")
            << curveOf({1, 2, -1, 0, 1, 0}) << std::optional(FpFault::DivisionByZero) << "U(0) = -2"
            << 5;
        QTest::newRow("U(0) smallest and 0: 0/0")
            << curveOf({1, 2, -1, 0, -1, 0}) << std::optional(FpFault::InvalidOperation)
            << "U(0) = 0" << 5;
        // a2 = b1 = r1 = 0: m(jω) is real.
        QTest::newRow("V = 0 everywhere: after the vertical grid")
            << curveOf({2, 0, 1, 0, 1, 0}) << std::optional(FpFault::InvalidOperation)
            << "U(0) = -0,5" << 5 + 22;
        QTest::newRow("20·U(0) beyond 64 bits")
            << made({1e19, 0}, {0, 1}) << std::optional(FpFault::InvalidOperation) << "U(0) = 1E19"
            << 5;
        QTest::newRow("20·maxV beyond 64 bits")
            << made({10, 0}, {0, -1e18}) << std::optional(FpFault::InvalidOperation) << "U(0) = 10"
            << 5;
        QTest::newRow("a curve pixel beyond 64 bits")
            << made({10, 0, 1e300}, {0, 1, 0}) << std::optional(FpFault::InvalidOperation)
            << "U(0) = 10" << 5 + 22 + 24 + 5 + 1 + 2;
        QTest::newRow("the example draws")
            << curveOf(kExample) << std::optional<FpFault>() << "U(0) = 10" << 4082;
    }

    void drawFaults() {
        QFETCH(DCurve, curve);
        QFETCH(std::optional<FpFault>, fault);
        QFETCH(QString, u0Text);
        QFETCH(int, drawnCalls);
        RecordingCanvas canvas;
        QCOMPARE(faultOf([&] { kalvor::DrawDCurve(canvas, W, H, curve); }), fault);
        QCOMPARE(canvas.calls.size(), std::size_t(drawnCalls));
        const std::vector<Call> head(canvas.calls.begin(), canvas.calls.begin() + 5);
        QCOMPARE(head, headOf(u0Text));
        for (int k = 5; k < std::min(drawnCalls, 27); ++k)
            QCOMPARE(canvas.calls[k].b, k % 2 ? 24 : 465);
    }
};

QTEST_GUILESS_MAIN(TestDCurvePicture)
#include "test_dcurve_picture.moc"
