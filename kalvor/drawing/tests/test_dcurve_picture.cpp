// The picture of the D-partition curve on the recording canvas, and the faults where they
// strike.
#include "Canvas.h"
#include "DCurvePicture.h"
#include "DPartition.h"
#include "NumberText.h"
#include "Synthesis.h"

#include <kalvor/Arith.h>

#include <QLocale>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <tuple>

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

// The curve of the main window's synthesis for a plant and a weight.
DCurve synthesisCurve(double q, double a1, double a2, double b0, double b1) {
    const TRegulatorData d = kalvor::synthesize(q, a1, a2, b0, b1);
    return kalvor::ComputeDCurve(d.a1, d.a2, d.b0, d.b1, d.r0, d.r1);
}

// Where U(0) stands among the real parts of the curve.
enum class U0Is { Largest, Smallest, Between };

// The picture of a curve whose vertical grid has any number of lines, split by its pen colours.
struct ExtentPicture {
    std::vector<Call> vertical, horizontal, axes, points, realLabels;
};

ExtentPicture splitByPens(const std::vector<Call> &calls) {
    ExtentPicture p;
    const auto black = std::find(calls.begin() + 5, calls.end(), pen(kalvor::colors::black));
    const auto green = std::find(black, calls.end(), pen(kalvor::colors::green));
    const auto labels =
        std::find_if(green, calls.end(), [](const Call &c) { return c.op == Op::TextOut; });
    p.vertical.assign(calls.begin() + 5, black - 24);
    p.horizontal.assign(black - 24, black);
    p.axes.assign(black, green);
    p.points.assign(green + 1, labels);
    p.realLabels.assign(labels, calls.end() - 12);
    return p;
}

} // namespace

Q_DECLARE_METATYPE(U0Is)
Q_DECLARE_METATYPE(kalvor::DCurveView)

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

    // Every curve fills the plot from its smallest to its largest real part: where U(0) is the
    // largest the picture is the one of the scale minU..U(0) (lines at 0, stepx, ..., 10·stepx);
    // elsewhere the scale spans minU..maxU with grid lines at the multiples of a step of about a
    // tenth of the extent, and the vertical axis only where 0 lies in the extent.
    void wholeCurve_data() {
        QTest::addColumn<DCurve>("curve");
        QTest::addColumn<U0Is>("u0Is");
        QTest::addColumn<QStringList>("labels"); // of the real axis, where known by hand
        QTest::newRow("example: U(0) largest")
            << curveOf(kExample) << U0Is::Largest << QStringList();
        QTest::newRow("default synthesis: U(0) largest")
            << synthesisCurve(0.15, 3, 2.5, 6, 0.1) << U0Is::Largest << QStringList();
        QTest::newRow("U(0) = -2 smallest")
            << curveOf({1, 2, -1, 0, 1, 0}) << U0Is::Smallest << QStringList();
        QTest::newRow("U(0) = 0 smallest")
            << curveOf({1, 2, -1, 0, -1, 0}) << U0Is::Smallest << QStringList();
        QTest::newRow("synthesis q 1, a1 -4, a2 1, b0 2, b1 0.5")
            << synthesisCurve(1, -4, 1, 2, 0.5) << U0Is::Smallest << QStringList();
        QTest::newRow("synthesis q 1, a1 2, a2 3, b0 -1, b1 1")
            << synthesisCurve(1, 2, 3, -1, 1) << U0Is::Smallest << QStringList();
        QTest::newRow("synthesis of a stable plant: U(0) between")
            << synthesisCurve(68.6621, 14.8499, 4.90562, 3.43756, 1.69357) << U0Is::Between
            << QStringList();
        // D = 0.03: 20·D rounds to 1 and 20·D·10 to 6, below 10; 20·D·100 = 60 gives the step
        // 60/20000 = 0.003 and the lines 34·0.003 ... 43·0.003 within 0.1 ... 0.13, right of 0.
        DCurve narrow;
        narrow.U = {0.11, 0.13, 0.1, 0.102};
        narrow.V = {0, 0.5, -0.3, 0.1};
        narrow.minU = 0.1;
        narrow.maxU = 0.13;
        narrow.maxV = 0.5;
        QTest::newRow("narrow extent, U(0) between")
            << narrow << U0Is::Between << QStringList{"0,102", "0,105", "0,108", "0,111", "0,114",
                                                      "0,117", "0,12",  "0,123", "0,126", "0,129"};
    }

    void wholeCurve() {
        QFETCH(DCurve, curve);
        QFETCH(U0Is, u0Is);
        QFETCH(QStringList, labels);
        const double maxU = *std::max_element(curve.U.begin(), curve.U.end());
        QCOMPARE(curve.maxU, maxU);
        QCOMPARE(curve.U[0] == maxU, u0Is == U0Is::Largest);
        QCOMPARE(curve.U[0] == curve.minU, u0Is == U0Is::Smallest);

        RecordingCanvas canvas;
        QCOMPARE(faultOf([&] { kalvor::DrawDCurve(canvas, W, H, curve); }),
                 std::optional<FpFault>());
        const ExtentPicture p = splitByPens(canvas.calls);

        // Both branches: every point inside the frame, from its left edge to its right edge.
        const std::size_t n = curve.U.size();
        QCOMPARE(p.points.size(), 2 * n);
        int left = W, right = 0;
        for (std::size_t i = 0; i < 2 * n; ++i) {
            const Call &c = p.points[i];
            QCOMPARE(c.op, i % n == 0 ? Op::MoveTo : Op::LineTo);
            QVERIFY2(c.a >= 30 && c.a <= 563 && c.b >= 24 && c.b <= 465,
                     qPrintable(QStringLiteral("point %1 at (%2, %3)").arg(i).arg(c.a).arg(c.b)));
            left = std::min(left, c.a);
            right = std::max(right, c.a);
        }
        QCOMPARE(left, 30);
        QCOMPARE(right, 563);
        const int x0 = p.points[0].a; // X(U(0))
        QCOMPARE(x0 == 563, u0Is == U0Is::Largest);
        QCOMPARE(x0 == 30, u0Is == U0Is::Smallest);

        // Vertical grid lines from the top to the bottom of the frame, a label under each.
        QCOMPARE(p.vertical.size(), 2 * p.realLabels.size());
        QStringList shown;
        std::vector<double> values;
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        for (std::size_t k = 0; k < p.realLabels.size(); ++k) {
            const int x = p.vertical[2 * k].a;
            QCOMPARE(p.vertical[2 * k], moveTo(x, 24));
            QCOMPARE(p.vertical[2 * k + 1], lineTo(x, 465));
            QCOMPARE(p.realLabels[k], textOut(x, 254, p.realLabels[k].text));
            shown << p.realLabels[k].text;
            values.push_back(kalvor::readNumber(p.realLabels[k].text, russian).value());
        }

        const Call horizontalAxis[] = {moveTo(30, 244), lineTo(563, 244)};
        if (u0Is == U0Is::Largest) {
            // The lines at i·stepx, stepx = nearest(20·U(0))/200, the axis on the first one.
            QCOMPARE(values.size(), std::size_t{11});
            const double stepx = std::nearbyint(20.0L * curve.U[0]) / 200.0L;
            for (std::size_t i = 0; i <= 10; ++i)
                QCOMPARE(shown[i],
                         kalvor::writeNumber(i * static_cast<long double>(stepx), QLocale()));
            QCOMPARE(p.axes,
                     (std::vector<Call>{pen(kalvor::colors::black), moveTo(p.vertical[0].a, 24),
                                        lineTo(p.vertical[0].a, 465), horizontalAxis[0],
                                        horizontalAxis[1]}));
            return;
        }

        // About ten lines at the multiples of one step that cover the extent minU..maxU.
        if (!labels.isEmpty())
            QCOMPARE(shown, labels);
        QVERIFY2(values.size() >= 9 && values.size() <= 12, qPrintable(shown.join(' ')));
        const double step = values[1] - values[0];
        const double extent = maxU - curve.minU;
        QVERIFY(std::fabs(step - extent / 10) <= 0.06 * extent / 10);
        for (std::size_t k = 0; k < values.size(); ++k) {
            QVERIFY(values[k] >= curve.minU && values[k] <= maxU);
            QVERIFY(std::fabs(values[k] - (values[0] + k * step)) <= 1e-9 * extent);
            const double multiple = values[k] / step;
            QVERIFY(std::fabs(multiple - std::nearbyint(multiple)) <= 1e-6);
            if (k > 0)
                QVERIFY(p.vertical[2 * k].a > p.vertical[2 * k - 2].a);
        }
        QVERIFY(values.front() - step < curve.minU);
        QVERIFY(values.back() + step > maxU);

        // The vertical axis where 0 lies in the extent, on the line of the label 0.
        if (curve.minU <= 0 && maxU >= 0) {
            const qsizetype zero = shown.indexOf(QStringLiteral("0"));
            QVERIFY(zero >= 0);
            const int x = p.vertical[2 * zero].a;
            QCOMPARE(p.axes,
                     (std::vector<Call>{pen(kalvor::colors::black), moveTo(x, 24), lineTo(x, 465),
                                        horizontalAxis[0], horizontalAxis[1]}));
        } else {
            QCOMPARE(p.axes, (std::vector<Call>{pen(kalvor::colors::black), horizontalAxis[0],
                                                horizontalAxis[1]}));
        }
    }

    // A view of a part of the plane: about ten grid lines on each axis at the multiples of a
    // step of about a tenth of its extent, labelled, the axes where 0 lies in it, every point
    // of the curve within the frame.
    void zoomedView_data() {
        QTest::addColumn<DCurve>("curve");
        QTest::addColumn<kalvor::DCurveView>("view");
        const DCurve example = curveOf(kExample);
        QTest::newRow("example, a corner") << example << kalvor::DCurveView{0, 3, 1, 4.5};
        QTest::newRow("example, off the axes") << example << kalvor::DCurveView{6, 7, 4.5, 5.2};
        QTest::newRow("example, beyond the curve") << example << kalvor::DCurveView{-3, 30, -9, 9};
        QTest::newRow("undamped plant near its pole")
            << synthesisCurve(0.15, 4, 0, 6, 0.1) << kalvor::DCurveView{-20, 20, -15, 15};
    }

    void zoomedView() {
        QFETCH(DCurve, curve);
        QFETCH(kalvor::DCurveView, view);
        RecordingCanvas canvas;
        QCOMPARE(faultOf([&] { kalvor::DrawDCurveView(canvas, W, H, curve, view); }),
                 std::optional<FpFault>());
        const std::vector<Call> &calls = canvas.calls;
        QCOMPARE(std::vector<Call>(calls.begin(), calls.begin() + 5),
                 headOf(QStringLiteral("U(0) = ") + kalvor::writeNumber(curve.U[0], QLocale())));
        const auto black = std::find(calls.begin() + 5, calls.end(), pen(kalvor::colors::black));
        const auto green = std::find(black, calls.end(), pen(kalvor::colors::green));
        const auto labels =
            std::find_if(green, calls.end(), [](const Call &c) { return c.op == Op::TextOut; });
        QVERIFY(green != calls.end());
        for (auto it = green + 1; it != labels; ++it)
            QVERIFY2(it->a >= 30 && it->a <= 563 && it->b >= 24 && it->b <= 465,
                     qPrintable(QStringLiteral("(%1, %2)").arg(it->a).arg(it->b)));
        QVERIFY(labels - green >= 3); // the curve passes through the view
        // Grid lines: vertical ones span the frame's height, horizontal ones its width.
        std::vector<double> us, vs;
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        for (auto it = labels; it != calls.end(); ++it) {
            const double value = kalvor::readNumber(it->text, russian).value();
            (it->a == 2 ? vs : us).push_back(value);
        }
        for (const auto &[values, low, high] :
             {std::tuple{us, view.minU, view.maxU}, std::tuple{vs, view.minV, view.maxV}}) {
            QVERIFY2(values.size() >= 9 && values.size() <= 12,
                     qPrintable(QString::number(values.size())));
            const double step = values[1] - values[0];
            QVERIFY(std::fabs(step - (high - low) / 10) <= 0.06 * (high - low) / 10);
            for (const double value : values)
                QVERIFY(value >= low - 1e-9 * step && value <= high + 1e-9 * step);
            QVERIFY(values.front() - step < low && values.back() + step > high);
        }
        const std::size_t grid = static_cast<std::size_t>(black - (calls.begin() + 5));
        QCOMPARE(grid, 2 * (us.size() + vs.size()));
        const int axes = (view.minU <= 0 && view.maxU >= 0) + (view.minV <= 0 && view.maxV >= 0);
        QCOMPARE(green - black, 1 + 2 * axes);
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
        // Every U equal: no real extent, kx = 0.
        const auto flat = [&](double u) {
            DCurve c = made({u, u, u}, {0, 1, -1});
            c.maxU = u;
            return c;
        };
        QTest::newRow("every U equal, not 0: (0 - minU)/0")
            << flat(-2) << std::optional(FpFault::DivisionByZero) << "U(0) = -2" << 5;
        QTest::newRow("every U equal to 0: 0/0")
            << flat(0) << std::optional(FpFault::InvalidOperation) << "U(0) = 0" << 5;
        // a2 = b1 = r1 = 0: m(jω) = b0/(a1 − ω²) − 1/r0 is real; with a1 < 0 and b0 < 0 it
        // falls from U(0) on.
        QTest::newRow("V = 0 everywhere: after the vertical grid")
            << curveOf({-2, 0, -1, 0, 1, 0}) << std::optional(FpFault::InvalidOperation)
            << "U(0) = -0,5" << 5 + 22;
        // The same with a pole at ω = √2: U runs from -5 (ω = 1.5) to 24 (ω = 1.4), the step is
        // nearest(20·29)/200 = 2.9, and ten lines, k·2.9 for k = -1..8, cover the extent.
        QTest::newRow("V = 0 everywhere, U past U(0): after the extent's vertical grid")
            << curveOf({2, 0, 1, 0, 1, 0}) << std::optional(FpFault::InvalidOperation)
            << "U(0) = -0,5" << 5 + 2 * 10;
        DCurve wide = made({0, 1e18, -1e18}, {0, 1, 0});
        wide.maxU = 1e18;
        QTest::newRow("20·(maxU - minU) beyond 64 bits")
            << wide << std::optional(FpFault::InvalidOperation) << "U(0) = 0" << 5;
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
