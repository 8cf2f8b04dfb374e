// The time-history chart, recorded operation by operation against the figures of the
// 593 x 377 box, its grid rules, labels and faults.

#include "NumberText.h"
#include "OptimalControl.h"
#include "TimeHistory.h"
#include "test_drawing_support.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace charttest;
using kalvor::FpError;
using kalvor::FpFault;
using kalvor::RecordingCanvas;
namespace colors = kalvor::colors;

Q_DECLARE_METATYPE(FpFault)

namespace {

const int W = 593;
const int H = 377;
const QList<int> kGridX = {30, 83, 136, 190, 243, 296, 350, 403, 457, 510, 563};

// Four series of the same samples.
struct Samples {
    std::vector<double> s0, s1, s2, s3;
    std::array<kalvor::ChartSeries, 4> series() const {
        return kalvor::chartSeries(s0.data(), s1.data(), s2.data(), s3.data());
    }
};

Samples same(const std::vector<double> &v) {
    return {v, v, v, v};
}

std::vector<Call> draw(const Samples &samples, double tEnd, int N, double min, double max,
                       const std::optional<kalvor::ChartCaption> &caption = std::nullopt) {
    RecordingCanvas canvas;
    kalvor::DrawTimeHistory(canvas, W, H, tEnd, N, samples.series(), min, max, caption);
    return canvas.calls;
}

// The horizontal grid: the silver lines from xL to xR after the eleven vertical ones.
QList<int> horizontalGrid(const std::vector<Call> &calls) {
    QList<int> ys;
    for (std::size_t i = 4 + 22; i + 1 < calls.size() && calls[i].op == Op::MoveTo; i += 2) {
        if (calls[i].a != 30 || calls[i + 1] != lineTo(563, calls[i].b))
            break;
        ys << calls[i].b;
    }
    return ys;
}

// The value labels: the texts at x = 2, in the order written.
std::vector<Text> valueLabels(const std::vector<Call> &calls) {
    std::vector<Text> out;
    for (const Text &t : texts(calls))
        if (t.x == 2)
            out.push_back(t);
    return out;
}

// The eleven time labels: the texts written after the legend and the caption at the
// vertical grid positions.
std::vector<Text> timeLabelsOf(const std::vector<Call> &calls) {
    std::vector<Text> all = texts(calls);
    std::vector<Text> out;
    for (const Text &t : all)
        if (t.x != 2 && t.x != 489)
            out.push_back(t);
    return out;
}

} // namespace

class TestChart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void frameOfTheWindowsBox();
    void gridSteps_data();
    void gridSteps();
    void rangeGrid_data();
    void rangeGrid();
    void allNegativeSamples();
    void timeLabels_data();
    void timeLabels();
    void optimalControlDefault();
    void captionBeforeLabels();
    void faults_data();
    void faults();
    void coordinatesBeyond32Bits();
    void sampleBeyond32BitsBreaksTheCurve();
    void curvesShareTheirPlaces_data();
    void curvesShareTheirPlaces();
};

void TestChart::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

// Values from 0 to 3 over t = 0..1 in 3 steps: every operation up to the labels.
void TestChart::frameOfTheWindowsBox() {
    const Samples samples{{0, 1, 2, 3}, {0, 0.5, 1, 0.5}, {3, 2, 1, 0}, {1, 1, 1, 1}};
    const std::vector<Call> calls = draw(samples, 1, 3, 0, 3);

    std::vector<Call> expected = {pen(colors::black), brush(colors::white), fillRect(0, 0, W, H),
                                  pen(colors::silver)};
    for (int x : kGridX) {
        expected.push_back(moveTo(x, 19));
        expected.push_back(lineTo(x, 358));
    }
    QCOMPARE(std::vector<Call>(calls.begin(), calls.begin() + 26), expected);

    // gstep = 0.3: the lines from 0 up to 3, none below (min is 0, not below it).
    const QList<int> grid = horizontalGrid(calls);
    QCOMPARE(grid.size(), 11);
    QCOMPARE(grid.first(), 358);
    QCOMPARE(grid[1], 324);
    QCOMPARE(grid.last(), 19);

    // The axes, then each series: its first sample, its colour, its N segments, its legend.
    std::size_t i = 26 + 22;
    const std::vector<Call> axes = {pen(colors::black), moveTo(30, 19), lineTo(30, 358),
                                    moveTo(30, 358), lineTo(563, 358)};
    QCOMPARE(std::vector<Call>(calls.begin() + i, calls.begin() + i + 5), axes);
    i += 5;
    const QList<QColor> colours = {colors::green, colors::blue, colors::red, colors::yellow};
    const QStringList legends = {"X1", "X2", "Y", "U"};
    // py(v) = nearest(358.15 − 113.1·v); px(i) = nearest(29.65 + 177.9·i).
    const QList<QList<int>> ys = {
        {358, 245, 132, 19}, {358, 302, 245, 302}, {19, 132, 245, 358}, {245, 245, 245, 245}};
    for (int s = 0; s < 4; ++s) {
        const std::vector<Call> slot = {moveTo(30, ys[s][0]),
                                        pen(colours[s]),
                                        lineTo(208, ys[s][1]),
                                        lineTo(385, ys[s][2]),
                                        lineTo(563, ys[s][3]),
                                        rectangle(474, 30 + 20 * s, 484, 40 + 20 * s),
                                        textOut(489, 29 + 20 * s, legends[s])};
        QCOMPARE(std::vector<Call>(calls.begin() + i, calls.begin() + i + 7), slot);
        i += 7;
    }
    QCOMPARE(calls[i], pen(colors::black));

    // Time labels hang 10 pixels under the zero line, then the value labels at x = 2.
    const std::vector<Text> time = timeLabelsOf(calls);
    QCOMPARE(time.size(), 11u);
    for (int j = 0; j < 11; ++j)
        QCOMPARE((QPoint(time[j].x, time[j].y)), QPoint(kGridX[j], 368));
    QCOMPARE(textsOnly(valueLabels(calls)), QStringList({"0", "0,3", "0,6", "0,9", "1,2", "1,5",
                                                         "1,8", "2,1", "2,4", "2,7", "3"}));
    QCOMPARE(calls.size(), i + 1 + 11 + 11);
}

void TestChart::gridSteps_data() {
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("zeroLine");
    QTest::newRow("max 0.125: n = 2 (half to even), gstep 0.01")
        << 0.0 << 0.125 << QStringList{"0",    "0,01", "0,02", "0,03", "0,04", "0,05",
                                       "0,06", "0,07", "0,08", "0,09", "0,1"}
        << 358;
    QTest::newRow("max 0.175: 20·max just below 3.5, n = 3")
        << 0.0 << 0.175 << QStringList{"0",    "0,015", "0,03", "0,045", "0,06", "0,075",
                                       "0,09", "0,105", "0,12", "0,135", "0,15"}
        << 358;
    QTest::newRow("max 0.025: n = 1, gstep 0.005")
        << 0.0 << 0.025 << QStringList{"0",    "0,005", "0,01", "0,015", "0,02", "0,025",
                                       "0,03", "0,035", "0,04", "0,045", "0,05"}
        << 358;
    QTest::newRow("max 10, min -2.5: lines below zero while above min")
        << -2.5 << 10.0
        << QStringList{"0", "0", "1", "-1", "2", "-2", "3", "4", "5", "6", "7", "8", "9", "10"}
        << 290; // 358.15 − 2.5 / (12.5 / 339.3)
    QTest::newRow("k = 0 with min at zero: no second zero line")
        << 0.0 << 10.0 << QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}
        << 358;
}

// Each value label sits on its grid line; the labels tell gstep and which lines are drawn.
void TestChart::gridSteps() {
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QStringList, labels);
    QFETCH(int, zeroLine);
    const std::vector<Call> calls = draw(same({min, max}), 1, 1, min, max);
    const std::vector<Text> values = valueLabels(calls);
    QCOMPARE(textsOnly(values), labels);
    const QList<int> grid = horizontalGrid(calls);
    QCOMPARE(grid.size(), labels.size());
    for (qsizetype k = 0; k < grid.size(); ++k)
        QCOMPARE(values[std::size_t(k)].y, grid[k]);
    // The first line is the zero line.
    QCOMPARE(grid.first(), zeroLine);
}

// Where the designed grid labels nothing but 0 (n = nearest(20·max) = 0) or its labels within
// min..max span less than half of that range, the lines stand at the multiples of
// nearest(20·D·10^k)/(200·10^k) within min..max, D = max − min and k ≥ 0 the first decade
// that rounds to at least 10: about ten lines with a label each, on both sides of 0 as the
// range needs.
void TestChart::rangeGrid_data() {
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QStringList>("labels");
    // D = 0.001: 20·D·1000 = 20, the step 10^-4.
    QTest::newRow("small signal, n = 0")
        << 0.0 << 0.001 << QStringList{"0",      "0,0001", "0,0002", "0,0003", "0,0004", "0,0005",
                                       "0,0006", "0,0007", "0,0008", "0,0009", "0,001"};
    QTest::newRow("small signal below zero, n = 0")
        << -0.001 << 0.0
        << QStringList{"-0,001",  "-0,0009", "-0,0008", "-0,0007", "-0,0006", "-0,0005",
                       "-0,0004", "-0,0003", "-0,0002", "-0,0001", "0"};
    // D = 0.024: 20·D·100 = 48, the step 0.0024.
    QTest::newRow("n = 0 with min at zero")
        << 0.0 << 0.024 << QStringList{"0",      "0,0024", "0,0048", "0,0072", "0,0096", "0,012",
                                       "0,0144", "0,0168", "0,0192", "0,0216", "0,024"};
    // D = 1.02: 20·D = 20.4 rounds to 20, the step 0.1.
    QTest::newRow("n = 0 with min below zero")
        << -1.0 << 0.02 << QStringList{"-1",   "-0,9", "-0,8", "-0,7", "-0,6", "-0,5",
                                       "-0,4", "-0,3", "-0,2", "-0,1", "0"};
    // Designed: 0..1 and -0.1..-1, 2 of 11. D = 11, the step 1.1.
    QTest::newRow("mostly negative")
        << -10.0 << 1.0
        << QStringList{"-9,9", "-8,8", "-7,7", "-6,6", "-5,5", "-4,4", "-3,3", "-2,2", "-1,1", "0"};
    // Designed: 0..2 and -0.2..-2, 4 of 10. D = 10, the step 1.
    QTest::newRow("mostly negative, both signs")
        << -8.0 << 2.0
        << QStringList{"-8", "-7", "-6", "-5", "-4", "-3", "-2", "-1", "0", "1", "2"};
    // Designed: n = -20, the lines 0..-1 and 0.1..1, of which only -1 lies in -5..-1.
    // D = 4, the step 0.4.
    QTest::newRow("every sample negative")
        << -5.0 << -1.0
        << QStringList{"-4,8", "-4,4", "-4", "-3,6", "-3,2", "-2,8", "-2,4", "-2", "-1,6", "-1,2"};
}

void TestChart::rangeGrid() {
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QStringList, labels);
    const std::vector<Call> calls = draw(same({min, max}), 1, 1, min, max);
    const std::vector<Text> values = valueLabels(calls);
    QCOMPARE(textsOnly(values), labels);
    // Each label on its line, the lines from the bottom of the plot up, every one on it.
    const QList<int> grid = horizontalGrid(calls);
    QCOMPARE(grid.size(), labels.size());
    for (qsizetype k = 0; k < grid.size(); ++k) {
        QCOMPARE(values[std::size_t(k)].y, grid[k]);
        QVERIFY(grid[k] >= 19 && grid[k] <= 358);
        if (k > 0)
            QVERIFY(grid[k] < grid[k - 1]);
    }
    // The labels span at least half of the range.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const double low = kalvor::readNumber(labels.first(), russian).value();
    const double high = kalvor::readNumber(labels.last(), russian).value();
    QVERIFY(2 * (high - low) >= max - min);
}

// Samples from -5 to -1 (the grid of the range, see rangeGrid): the zero line, its axis and
// the time labels lie above the plot.
void TestChart::allNegativeSamples() {
    const std::vector<Call> calls = draw(same({-5, -1}), 1, 1, -5, -1);
    const QList<int> grid = horizontalGrid(calls);
    QCOMPARE(grid.size(), 10);
    for (int k = 0; k < 10; ++k)
        QVERIFY2(grid[k] > 19 && grid[k] < 358, qPrintable(QString::number(k)));

    // yz = nearest(18.85 − 1 / (4 / 339.3)) = −66.
    QVERIFY(indexOf(calls, moveTo(30, -66)) > 0);
    QVERIFY(indexOf(calls, lineTo(563, -66)) > 0);
    for (const Text &t : timeLabelsOf(calls))
        QCOMPARE(t.y, -56);
}

void TestChart::timeLabels_data() {
    QTest::addColumn<double>("tEnd");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("5") << 5.0 << QStringList{"0", "0,5", "1", "1,5", "2", "2,5",
                                             "3", "3,5", "4", "4,5", "5"};
    QTest::newRow("-5, curves still left to right")
        << -5.0
        << QStringList{"0", "-0,5", "-1", "-1,5", "-2", "-2,5", "-3", "-3,5", "-4", "-4,5", "-5"};
    QTest::newRow("0,3") << 0.3 << QStringList{"0",    "0,03", "0,06", "0,09", "0,12", "0,15",
                                               "0,18", "0,21", "0,24", "0,27", "0,3"};
}

void TestChart::timeLabels() {
    QFETCH(double, tEnd);
    QFETCH(QStringList, labels);
    const int N = 7;
    std::vector<double> v(N + 1);
    for (int i = 0; i <= N; ++i)
        v[std::size_t(i)] = i % 3;
    const std::vector<Call> calls = draw(same(v), tEnd, N, 0, 2);
    const std::vector<Text> time = timeLabelsOf(calls);
    QCOMPARE(textsOnly(time), labels);
    for (int j = 0; j < 11; ++j)
        QCOMPARE(time[std::size_t(j)].x, kGridX[j]);

    // The first curve: N segments from xL, each to the right of the last, ending at xR.
    const qsizetype first = indexOf(calls, pen(colors::green));
    QCOMPARE(calls[std::size_t(first - 1)].a, 30);
    int x = 30;
    for (int i = 1; i <= N; ++i) {
        const Call &c = calls[std::size_t(first + i)];
        QCOMPARE(c.op, Op::LineTo);
        QVERIFY(c.a > x);
        x = c.a;
    }
    QCOMPARE(x, 563);
}

// The default computation of the optimal control window: range from U[0] to Y[1], n = 202,
// gstep = 1.01.
void TestChart::optimalControlDefault() {
    const TRegulatorData data = defaultRecord();
    const int N = 50;
    const kalvor::OptimalLoop loop = kalvor::optimalLoop(data, 10, 3);
    std::vector<double> T(N + 1), X1(N + 1), X2(N + 1), Y(N + 1), U(N + 1);
    RK2(N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, 5, T.data(), X1.data(), X2.data());
    const kalvor::ValueRange range =
        kalvor::optimalOutputAndControl(data, loop, N, X1.data(), X2.data(), Y.data(), U.data());
    QCOMPARE(range.min, U[0]);
    QCOMPARE(range.max, Y[1]);
    QVERIFY(std::abs(range.min - -1.50657) < 5e-6);
    QVERIFY(std::abs(range.max - 10.0873) < 5e-5);

    RecordingCanvas canvas;
    kalvor::DrawTimeHistory(canvas, W, H, 5, N,
                            kalvor::chartSeries(X1.data(), X2.data(), Y.data(), U.data()),
                            range.min, range.max);
    QCOMPARE(textsOnly(valueLabels(canvas.calls)),
             QStringList({"0", "0", "1,01", "-1,01", "2,02", "3,03", "4,04", "5,05", "6,06", "7,07",
                          "8,08", "9,09", "10,1"}));
    QCOMPARE(textsOnly(timeLabelsOf(canvas.calls)),
             QStringList({"0", "0,5", "1", "1,5", "2", "2,5", "3", "3,5", "4", "4,5", "5"}));
}

// The caption is written in black after the legend and before the labels.
void TestChart::captionBeforeLabels() {
    const std::vector<Call> calls =
        draw(same({-1.4, 3}), 5, 1, -1.4, 3, kalvor::ChartCaption{"m = -8,4375", 356, 358});
    const qsizetype caption = indexOf(calls, textOut(356, 358, "m = -8,4375"));
    QVERIFY(caption > 0);
    QCOMPARE(calls[std::size_t(caption - 1)], pen(colors::black));
    QCOMPARE(calls[std::size_t(caption - 2)], textOut(489, 89, "U"));
    QCOMPARE(calls[std::size_t(caption + 1)].op, Op::TextOut);
    QCOMPARE(calls[std::size_t(caption + 1)].a, 30); // the first time label
    QCOMPARE(texts(calls).size(), 4u + 1 + 11 + 16);
}

void TestChart::faults_data() {
    QTest::addColumn<double>("sample");
    QTest::addColumn<double>("tEnd");
    QTest::addColumn<int>("N");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<FpFault>("fault");
    QTest::addColumn<int>("drawn");  // operations before the fault
    QTest::addColumn<bool>("curve"); // whether the fault strikes at the first segment
    QTest::newRow("all samples equal, not zero")
        << 2.0 << 5.0 << 10 << 2.0 << 2.0 << FpFault::DivisionByZero << 26 << false;
    QTest::newRow("all samples zero")
        << 0.0 << 5.0 << 10 << 0.0 << 0.0 << FpFault::InvalidOperation << 26 << false;
    QTest::newRow("tEnd = 0") << 1.0 << 0.0 << 10 << -1.0 << 1.0 << FpFault::InvalidOperation
                              << 4 + 22 + 42 + 5 + 2 << true;
    QTest::newRow("a sample that is not finite")
        << qInf() << 5.0 << 10 << -1.0 << 1.0 << FpFault::Overflow << 4 + 22 + 42 + 5 + 2 << true;
    QTest::newRow("N = 0") << 1.0 << 5.0 << 0 << -1.0 << 1.0 << FpFault::DivisionByZero << 3
                           << false;
    QTest::newRow("N = 0 and tEnd = 0")
        << 1.0 << 0.0 << 0 << -1.0 << 1.0 << FpFault::InvalidOperation << 3 << false;
    QTest::newRow("20·max beyond 64 bits")
        << 1.0 << 5.0 << 10 << 0.0 << 1e300 << FpFault::InvalidOperation << 4 << false;
}

// A fault ends the chart where it strikes; what was drawn before stays.
void TestChart::faults() {
    QFETCH(double, sample);
    QFETCH(double, tEnd);
    QFETCH(int, N);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(FpFault, fault);
    QFETCH(int, drawn);
    QFETCH(bool, curve);
    std::vector<double> v(std::size_t(std::max(N, 0) + 1), sample);
    v[0] = min;
    const Samples samples = same(v);
    RecordingCanvas canvas;
    try {
        kalvor::DrawTimeHistory(canvas, W, H, tEnd, N, samples.series(), min, max);
        QFAIL("no fault");
    } catch (const FpError &error) {
        QCOMPARE(error.fault(), fault);
    }
    QCOMPARE(canvas.calls.size(), std::size_t(drawn));
    if (drawn == 26)
        QCOMPARE(canvas.calls.back(), lineTo(563, 358)); // the last vertical grid line
    if (curve) {
        QCOMPARE(canvas.calls.back(), pen(colors::green));
        QCOMPARE(canvas.calls[canvas.calls.size() - 2].op, Op::MoveTo);
    }
}

// A range far narrower than max / 10 puts the zero line and the time labels that follow it
// billions of pixels away: they are left out, the rest is drawn. The designed grid would have
// only its line at 10·gstep = 10^6 = min on the plot; the grid of the range has its lines
// 10^-5 apart.
void TestChart::coordinatesBeyond32Bits() {
    const double min = 1e6, max = 1e6 + 1e-4;
    const std::vector<Call> calls = draw(same({min, max, min, max}), 1, 3, min, max);
    for (const Call &c : calls) {
        if (c.op == Op::MoveTo || c.op == Op::LineTo || c.op == Op::TextOut) {
            QVERIFY2(c.b >= 0 && c.b < H, qPrintable(QString::number(c.b)));
        }
    }
    const QList<int> grid = horizontalGrid(calls);
    const std::vector<Text> labels = valueLabels(calls);
    QCOMPARE(grid.size(), qsizetype(labels.size()));
    QVERIFY(grid.size() >= 10);
    QCOMPARE(labels.front().text, QStringLiteral("1000000"));
    QCOMPARE(labels[1].text, QStringLiteral("1000000,00001"));
    QCOMPARE(labels.front().y, 358);
    QVERIFY(timeLabelsOf(calls).empty());
    // The vertical grid, the left axis and the curves are there.
    const std::vector<Call> after = {pen(colors::black), moveTo(30, 19),     lineTo(30, 358),
                                     moveTo(30, 358),    pen(colors::green), lineTo(208, 19),
                                     lineTo(385, 358),   lineTo(563, 19)};
    const auto axes = std::find(calls.begin() + indexOf(calls, pen(colors::silver)), calls.end(),
                                pen(colors::black));
    QVERIFY(calls.end() - axes >= 8);
    QCOMPARE(std::vector<Call>(axes, axes + 8), after);
}

// A sample whose place does not fit 32 bits (a range that does not cover it) is left out:
// the curve goes on from the next sample.
void TestChart::sampleBeyond32BitsBreaksTheCurve() {
    const std::vector<Call> calls = draw(same({0, 1, 1e9, 1, 0}), 4, 4, 0, 1);
    const qsizetype first = indexOf(calls, pen(colors::green));
    const std::vector<Call> curve(calls.begin() + first - 1, calls.begin() + first + 5);
    const std::vector<Call> expected = {moveTo(30, 358),  pen(colors::green),
                                        lineTo(163, 19),  moveTo(430, 19),
                                        lineTo(563, 358), rectangle(474, 30, 484, 40)};
    QCOMPARE(curve, expected);
}

// The four curves go through the same places px(i) = nearest(0.05·W + i·dt/kx): with many
// samples to a pixel (kept as runs), and with more distinct places than are kept (computed
// again for each curve).
void TestChart::curvesShareTheirPlaces_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("N");
    QTest::newRow("many samples to a pixel") << W << 20000;
    QTest::newRow("more places than are kept") << 200000 << 100000;
}

void TestChart::curvesShareTheirPlaces() {
    QFETCH(int, width);
    QFETCH(int, N);
    const double tEnd = 5;
    std::vector<double> v(static_cast<std::size_t>(N) + 1);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = std::sin(0.001 * static_cast<double>(i));
    const Samples samples{v, v, v, v};
    RecordingCanvas canvas;
    kalvor::DrawTimeHistory(canvas, width, H, tEnd, N, samples.series(), -1, 1);

    const double dt = kalvor::hold(kalvor::Ext(tEnd) / N);
    const double kx = kalvor::hold(kalvor::Ext(tEnd) / (kalvor::Ext(0.9L) * width));
    const kalvor::Ext left = kalvor::Ext(0.05L) * width;
    const QList<QColor> colours = {colors::green, colors::blue, colors::red, colors::yellow};
    for (const QColor &colour : colours) {
        const qsizetype start = indexOf(canvas.calls, pen(colour));
        QVERIFY(start > 0);
        QCOMPARE(canvas.calls[std::size_t(start) - 1].op, Op::MoveTo);
        for (std::int32_t i = 1; i <= N; ++i) {
            const Call &c = canvas.calls[std::size_t(start) + std::size_t(i)];
            const auto x = kalvor::nearest(left + kalvor::Ext(i) * dt / kx);
            if (c.op != Op::LineTo || c.a != x)
                QFAIL(qPrintable(
                    QStringLiteral("sample %1: %2 instead of %3").arg(i).arg(c.a).arg(x)));
        }
    }
}

QTEST_MAIN(TestChart)
#include "test_chart.moc"
