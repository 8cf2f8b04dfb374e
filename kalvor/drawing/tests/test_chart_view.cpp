// The chart drawn for a part of itself and with kept charts beneath: the grid and labels of
// the view's range, the curves clipped to the plot frame at the places the view gives their
// samples, the kept charts lighter and named in the legend.

#include "ChartView.h"
#include "NumberText.h"
#include "test_drawing_support.h"

#include <QtTest>

#include <cmath>

using namespace charttest;
using kalvor::ChartView;
namespace colors = kalvor::colors;

namespace {

constexpr int W = 593;
constexpr int H = 377;

// Four series of N+1 samples over 0..tEnd: a damped swing through both signs and its kin.
struct Samples {
    std::array<std::vector<double>, 4> values;
    std::array<kalvor::ChartSeries, 4> series;
    double tEnd;
    std::int32_t N;

    Samples(double tEnd_, std::int32_t N_, double scale) : tEnd(tEnd_), N(N_) {
        for (std::int32_t i = 0; i <= N; ++i) {
            const double t = tEnd * i / N;
            values[0].push_back(scale * std::exp(-0.3 * t) * std::cos(2 * t));
            values[1].push_back(-scale * std::exp(-0.3 * t) * std::sin(2 * t));
            values[2].push_back(scale * (0.5 + std::exp(-0.3 * t) * std::cos(1.5 * t)));
            values[3].push_back(-0.5 * scale * std::exp(-t));
        }
        series = kalvor::chartSeries(values[0].data(), values[1].data(), values[2].data(),
                                     values[3].data());
    }
};

// The calls drawn in each pen colour, in order.
std::vector<Call> drawnIn(const std::vector<Call> &calls, const QColor &color) {
    std::vector<Call> out;
    QColor pen;
    for (const Call &c : calls) {
        if (c.op == Op::PenColor)
            pen = c.color;
        else if (pen == color && (c.op == Op::MoveTo || c.op == Op::LineTo))
            out.push_back(c);
    }
    return out;
}

double number(const QString &text) {
    bool ok = false;
    const double v = QLocale().toDouble(text, &ok);
    if (!ok)
        qFatal("not a number: %s", qPrintable(text));
    return v;
}

// The labels written at x = 2 (values) and the others below the plot's top (time), legend
// and caption aside.
std::vector<Text> valueLabelsOf(const std::vector<Call> &calls) {
    std::vector<Text> out;
    for (const Text &t : texts(calls))
        if (t.x == 2)
            out.push_back(t);
    return out;
}

std::vector<Text> timeLabelsOf(const std::vector<Call> &calls, int legendX) {
    std::vector<Text> out;
    for (const Text &t : texts(calls))
        if (t.x != 2 && t.x != legendX)
            out.push_back(t);
    return out;
}

// Checks that labels stand at equal round steps, about ten of them, all within low..high,
// each where the scale puts its value (`place`), and returns the step.
template <class Place>
double checkLabels(const std::vector<Text> &labels, double low, double high, Place place,
                   bool vertical) {
    if (labels.size() < 5 || labels.size() > 22) {
        qWarning("%d labels", int(labels.size()));
        return 0;
    }
    const double step = number(labels[1].text) - number(labels[0].text);
    const double extent = high - low;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const double v = number(labels[k].text);
        if (v < low - 1e-9 * extent || v > high + 1e-9 * extent) {
            qWarning("label %s outside %g..%g", qPrintable(labels[k].text), low, high);
            return 0;
        }
        if (k > 0 && std::fabs(v - number(labels[k - 1].text) - step) > 1e-6 * std::fabs(step))
            return 0;
        const double at = place(v);
        const int drawn = vertical ? labels[k].y : labels[k].x;
        if (std::fabs(drawn - at) > 1.01)
            return 0;
    }
    // About a tenth of the extent, rounded to a twentieth of a decade's unit.
    if (!(step > extent / 25 && step < extent / 4))
        return 0;
    const double decade = std::pow(10.0, std::floor(std::log10(step)) - 1);
    const double units = step / decade;
    return std::fabs(units - std::round(units)) < 1e-6 ? step : 0;
}

} // namespace

class TestChartView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void zoomedViews_data() {
        QTest::addColumn<ChartView>("view");
        QTest::addColumn<double>("scale");
        QTest::addRow("around the start, both signs") << ChartView{-0.5, 2.0, -6.0, 9.0} << 10.0;
        QTest::addRow("a middle stretch below zero, no axes") << ChartView{3.1, 4.7, -4.0, -0.5}
                                                              << 10.0;
        QTest::addRow("a narrow strip of small values")
            << ChartView{6.0, 6.02, 0.0011, 0.0013} << 0.01;
        QTest::addRow("past the end") << ChartView{8.0, 14.0, -1.0, 1.0} << 1.0;
    }

    // Grid and labels for the view's own range; every curve inside the frame, through the
    // places the view gives its samples.
    void zoomedViews() {
        QFETCH(ChartView, view);
        QFETCH(double, scale);
        const Samples s(10.0, 400, scale);
        kalvor::RecordingCanvas canvas;
        kalvor::DrawTimeHistoryView(canvas, W, H, s.tEnd, s.N, s.series, view);
        const std::vector<Call> &calls = canvas.calls;
        const kalvor::ChartFrame frame = kalvor::chartFrame(W, H);
        const double kx = (view.tMax - view.tMin) / (0.9 * W);
        const double ky = (view.vMax - view.vMin) / (0.9 * H);
        const auto x = [&](double t) { return 0.05 * W + (t - view.tMin) / kx; };
        const auto y = [&](double v) { return 0.95 * H - (v - view.vMin) / ky; };

        const std::vector<Text> values = valueLabelsOf(calls);
        QVERIFY(checkLabels(values, view.vMin, view.vMax, y, true) > 0);
        const std::vector<Text> times = timeLabelsOf(calls, 489);
        QVERIFY(checkLabels(times, view.tMin, view.tMax, x, false) > 0);
        // Under the zero line where it is shown, else under the frame.
        const bool zeroShown = view.vMin <= 0 && view.vMax >= 0;
        for (const Text &t : times)
            QCOMPARE(t.y, zeroShown ? std::min(int(std::lround(y(0))) + 10, frame.yB + 2)
                                    : frame.yB + 2);
        // Each silver line lies on a label's place.
        const std::vector<Call> grid = drawnIn(calls, colors::silver);
        QCOMPARE(grid.size(), 2 * (values.size() + times.size()));

        // The axes only where 0 lies in the view.
        const std::vector<Call> axes = drawnIn(calls, colors::black);
        const bool timeAxis = view.tMin <= 0 && view.tMax >= 0;
        QCOMPARE(axes.size(), std::size_t(2 * (int(timeAxis) + int(zeroShown))));

        for (std::size_t c = 0; c < 4; ++c) {
            const std::vector<Call> curve = drawnIn(calls, s.series[c].color);
            for (const Call &p : curve) {
                QVERIFY2(p.a >= frame.xL && p.a <= frame.xR && p.b >= frame.yT && p.b <= frame.yB,
                         qPrintable(QStringLiteral("(%1, %2)").arg(p.a).arg(p.b)));
            }
            // A sample well inside the frame is drawn at its own place.
            int inside = 0;
            for (std::int32_t i = 0; i <= s.N; ++i) {
                const double px = x(s.tEnd * i / s.N), py = y(s.values[c][std::size_t(i)]);
                if (px < frame.xL + 2 || px > frame.xR - 2 || py < frame.yT + 2 ||
                    py > frame.yB - 2)
                    continue;
                ++inside;
                const bool found = std::any_of(curve.begin(), curve.end(), [&](const Call &p) {
                    return std::abs(p.a - px) <= 1 && std::abs(p.b - py) <= 1;
                });
                QVERIFY2(found, qPrintable(QStringLiteral("curve %1 sample %2").arg(c).arg(i)));
            }
            if (inside == 0)
                QVERIFY(curve.size() <= 4); // at most a piece crossing a corner
        }
    }

    // A curve that leaves the view and comes back is broken at the frame, never drawn across it.
    void curveLeavesAndReturns() {
        const Samples s(10.0, 200, 10.0);
        const ChartView view{0.0, 10.0, -2.0, 2.0}; // X1 swings past both edges till t ≈ 5.4
        kalvor::RecordingCanvas canvas;
        kalvor::DrawTimeHistoryView(canvas, W, H, s.tEnd, s.N, s.series, view);
        const kalvor::ChartFrame frame = kalvor::chartFrame(W, H);
        const std::vector<Call> y = drawnIn(canvas.calls, colors::green);
        int moves = 0, atEdge = 0;
        for (std::size_t k = 0; k < y.size(); ++k) {
            if (y[k].op == Op::MoveTo)
                ++moves;
            if (y[k].b == frame.yT || y[k].b == frame.yB)
                ++atEdge;
        }
        QVERIFY(moves >= 3); // it comes back into the view at least twice
        QVERIFY(atEdge >= 2 * (moves - 1));
    }

    // A view that cannot be drawn leaves the white box only.
    void undrawableViews_data() {
        QTest::addColumn<ChartView>("view");
        QTest::addRow("empty time span") << ChartView{1, 1, 0, 1};
        QTest::addRow("values beyond the doubles' resolution") << ChartView{0, 1, 1e6, 1e6 + 1e-9};
        QTest::addRow("infinite") << ChartView{0, INFINITY, 0, 1};
        QTest::addRow("not a number") << ChartView{0, 1, NAN, 1};
    }
    void undrawableViews() {
        QFETCH(ChartView, view);
        QVERIFY(!kalvor::isDrawableView(view));
        const Samples s(10.0, 20, 1.0);
        kalvor::RecordingCanvas canvas;
        kalvor::DrawTimeHistoryView(canvas, W, H, s.tEnd, s.N, s.series, view);
        QCOMPARE(canvas.calls.size(), 3u);
        QCOMPARE(canvas.calls[2].op, Op::FillRect);
    }

    // Kept charts lie beneath the curves, in lighter colours, older lighter still, each named
    // by a legend line; the comparison's view holds them all.
    void keptChartsBeneath() {
        const Samples shown(10.0, 100, 10.0);
        const Samples last(5.0, 50, 20.0);
        const Samples older(12.0, 60, -30.0);
        const std::vector<kalvor::KeptCurves> kept = {
            {last.tEnd, last.N, last.series, QStringLiteral("y(0) = 20")},
            {older.tEnd, older.N, older.series, QStringLiteral("q = 1")}};
        const ChartView view = kalvor::comparisonView(shown.tEnd, -10, 10, kept);
        QCOMPARE(view.tMin, 0.0);
        QCOMPARE(view.tMax, 12.0);
        for (const Samples *s : {&last, &older})
            for (const auto &v : s->values)
                for (double x : v)
                    QVERIFY(x >= view.vMin && x <= view.vMax);

        kalvor::RecordingCanvas canvas;
        kalvor::DrawTimeHistoryView(canvas, W, H, shown.tEnd, shown.N, shown.series, view,
                                    std::nullopt, kept);
        std::vector<QColor> pens;
        for (const Call &c : canvas.calls)
            if (c.op == Op::PenColor && (pens.empty() || pens.back() != c.color))
                pens.push_back(c.color);
        const auto firstIndex = [&](const QColor &c) {
            return std::find(pens.begin(), pens.end(), c) - pens.begin();
        };
        for (const kalvor::ChartSeries &entry : shown.series) {
            const QColor lighter = kalvor::keptColor(entry.color, 0);
            const QColor lightest = kalvor::keptColor(entry.color, 1);
            QVERIFY(lighter != entry.color && lightest != lighter);
            // Each channel moves towards white, and the older chart further.
            QVERIFY(lighter.red() >= entry.color.red() && lightest.red() >= lighter.red());
            QVERIFY(lightest != QColor(255, 255, 255));
            QVERIFY(!drawnIn(canvas.calls, lighter).empty());
            QVERIFY(!drawnIn(canvas.calls, lightest).empty());
            QVERIFY(firstIndex(lightest) < firstIndex(lighter));
            QVERIFY(firstIndex(lighter) < firstIndex(entry.color));
        }
        const kalvor::ChartFrame frame = kalvor::chartFrame(W, H);
        const std::vector<Text> all = texts(canvas.calls);
        for (int k = 0; k < 2; ++k) {
            const Text expected{489, frame.yT + 10 + 20 * (4 + k), kept[std::size_t(k)].legend};
            QVERIFY(std::find(all.begin(), all.end(), expected) != all.end());
        }
    }
};

QTEST_MAIN(TestChartView)
#include "test_chart_view.moc"
