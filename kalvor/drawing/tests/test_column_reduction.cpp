// Lines reduced per pixel column for the vector files: the reduced drawing paints the same
// picture as the whole one (on QPainter directly, with and without antialiasing, and through
// an SVG document read back by Qt SVG), keeps at most four points per column of a run of lines,
// and keeps every other operation as it was made.

#include "ColumnReduction.h"
#include "Fonts.h"
#include "VectorPicture.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

#include <cmath>
#include <random>

using kalvor::RecordingCanvas;
using Call = RecordingCanvas::Call;
using Op = RecordingCanvas::Op;

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 200;

void drawCalls(kalvor::Canvas &canvas, const std::vector<Call> &calls) {
    kalvor::replayCalls(calls, canvas);
}

std::shared_ptr<const kalvor::ReducedDrawing> reduce(const std::vector<Call> &calls) {
    auto reduced = std::make_shared<kalvor::ReducedDrawing>();
    drawCalls(*reduced, calls);
    reduced->finish();
    return reduced;
}

kalvor::PictureDrawing wholeDrawing(const std::vector<Call> &calls) {
    return [&calls](kalvor::Canvas &canvas, int, int) { drawCalls(canvas, calls); };
}

QImage painted(const kalvor::PictureDrawing &draw, bool antialiased) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    {
        kalvor::PainterCanvas canvas(painter, kWidth, kHeight, kalvor::chartFont());
        draw(canvas, kWidth, kHeight);
    }
    painter.end();
    return image;
}

QImage throughSvg(const kalvor::PictureDrawing &draw) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!kalvor::writeSvg(buffer, kWidth, kHeight, kalvor::chartFont(), Qt::white,
                          QStringLiteral("test"), draw))
        return {};
    QSvgRenderer renderer(bytes);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

struct Difference {
    qint64 differing = 0;  // pixels
    int most = 0;          // the largest difference in a channel
    qint64 drawnInOne = 0; // pixels that one picture leaves white and the other not
};

Difference compare(const QImage &a, const QImage &b) {
    Difference out;
    if (a.size() != b.size())
        return {1, 255, 1};
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            out.most = std::max(out.most, d);
            out.differing += d > 0;
            out.drawnInOne += (p == white) != (q == white);
        }
    return out;
}

// The most points that the reduction may keep: four for each column that a run of lines
// enters, a run being the lines drawn one after the other with nothing else between them.
std::size_t mostKept(const std::vector<Call> &calls) {
    std::size_t columns = 0;
    bool inRun = false;
    int x = 0, runX = 0;
    for (const Call &call : calls) {
        if (call.op != Op::LineTo) {
            inRun = false;
            if (call.op == Op::MoveTo)
                x = call.a;
            continue;
        }
        if (!inRun) {
            inRun = true;
            runX = x;
            ++columns;
        }
        if (call.a != runX) {
            runX = call.a;
            ++columns;
        }
        x = call.a;
    }
    return 4 * columns;
}

std::size_t lineCount(const std::vector<Call> &calls) {
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [](const Call &c) { return c.op == Op::LineTo; }));
}

// Drawings of many points per column, as a chart of a long series draws them.
std::vector<Call> shape(const QString &name) {
    std::mt19937 random(20270104);
    std::vector<Call> calls{{Op::PenColor, 0, 0, 0, 0, kalvor::colors::red, {}},
                            {Op::MoveTo, 10, 100, 0, 0, {}, {}}};
    const auto line = [&](int x, int y) { calls.push_back({Op::LineTo, x, y, 0, 0, {}, {}}); };
    if (name == QLatin1String("noise")) {
        std::uniform_int_distribution<int> y(20, 180);
        for (int i = 0; i < 8000; ++i)
            line(10 + i / 40, y(random));
    } else if (name == QLatin1String("random walk")) {
        std::uniform_int_distribution<int> step(-3, 3);
        int y = 100;
        for (int i = 0; i < 8000; ++i) {
            y = std::clamp(y + step(random), 5, 195);
            line(10 + i / 38, y);
        }
    } else if (name == QLatin1String("fast sine")) {
        for (int i = 0; i <= 16000; ++i)
            line(12 + static_cast<int>(std::lround(i * 216.0 / 16000)),
                 100 + static_cast<int>(std::lround(80 * std::sin(i / 56.0))));
    } else if (name == QLatin1String("broken by moves, colours and texts")) {
        std::uniform_int_distribution<int> y(0, 199), x(0, 239);
        for (int i = 0; i < 8000; ++i) {
            if (i % 997 == 0)
                calls.push_back({Op::MoveTo, x(random), y(random), 0, 0, {}, {}});
            if (i % 2001 == 0)
                calls.push_back({Op::PenColor,
                                 0,
                                 0,
                                 0,
                                 0,
                                 i % 2 ? kalvor::colors::blue : kalvor::colors::green,
                                 {}});
            if (i % 3119 == 0)
                calls.push_back({Op::TextOut, x(random), y(random), 0, 0, {}, QStringLiteral("m")});
            line(5 + (i % 4000) / 45, y(random));
        }
    } else if (name == QLatin1String("beyond the box")) {
        std::uniform_int_distribution<int> y(-400000, 400000);
        for (int i = 0; i < 5000; ++i)
            line(-20 + i / 35, y(random));
    } else { // "one point per columns"
        std::uniform_int_distribution<int> y(20, 180);
        for (int i = 0; i < 110; ++i)
            line(10 + 2 * i, y(random));
    }
    calls.push_back({Op::Rectangle, 200, 10, 210, 20, {}, {}});
    return calls;
}

} // namespace

class TestColumnReduction : public QObject {
    Q_OBJECT
private slots:
    void samePicture_data();
    void samePicture();
    void keptPointsOfAColumn_data();
    void keptPointsOfAColumn();
    void brokenDrawingGivenUp_data();
    void brokenDrawingGivenUp();
};

void TestColumnReduction::samePicture_data() {
    QTest::addColumn<QString>("name");
    for (const char *name :
         {"noise", "random walk", "fast sine", "broken by moves, colours and texts",
          "beyond the box", "one point per columns"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestColumnReduction::samePicture() {
    QFETCH(QString, name);
    const std::vector<Call> calls = shape(name);
    const auto reduced = reduce(calls);
    const kalvor::PictureDrawing whole = wholeDrawing(calls);
    const kalvor::PictureDrawing kept = kalvor::reducedPicture(reduced);

    QVERIFY2(reduced->pointCount() <= mostKept(calls),
             qPrintable(QStringLiteral("%1 points kept, at most %2")
                            .arg(reduced->pointCount())
                            .arg(mostKept(calls))));
    if (lineCount(calls) > 10 * kWidth)
        QVERIFY(reduced->pointCount() * 5 < lineCount(calls));

    const QImage wholeImage = painted(whole, false);
    QVERIFY(wholeImage != painted([](kalvor::Canvas &, int, int) {}, false));
    QCOMPARE(painted(kept, false).size(), wholeImage.size());
    for (const bool svg : {false, true}) {
        const QImage reducedPixels = svg ? throughSvg(kept) : painted(kept, true);
        const QImage wholePixels = svg ? throughSvg(whole) : painted(whole, true);
        const Difference difference = compare(reducedPixels, wholePixels);
        qInfo("%s: %lld pixels differ, by at most %d; %lld drawn in only one",
              svg ? "SVG" : "QPainter", difference.differing, difference.most,
              difference.drawnInOne);
        QCOMPARE(difference.drawnInOne, 0);
        QVERIFY(difference.most <= 64);
    }
}

void TestColumnReduction::keptPointsOfAColumn_data() {
    QTest::addColumn<QList<int>>("ys");   // of points in one column
    QTest::addColumn<QList<int>>("kept"); // the ys kept, in order
    QTest::newRow("one point") << QList<int>{5} << QList<int>{5};
    QTest::newRow("the same point again") << QList<int>{5, 5, 5} << QList<int>{5};
    QTest::newRow("lowest then highest") << QList<int>{4, 1, 3, 9, 6} << QList<int>{4, 1, 9, 6};
    QTest::newRow("highest then lowest") << QList<int>{4, 9, 3, 1, 6} << QList<int>{4, 9, 1, 6};
    QTest::newRow("first is the lowest") << QList<int>{1, 5, 9, 2} << QList<int>{1, 9, 2};
    QTest::newRow("last is the highest") << QList<int>{3, 1, 2, 9} << QList<int>{3, 1, 9};
    QTest::newRow("down and back") << QList<int>{5, 1, 5} << QList<int>{5, 1, 5};
}

// The first, the extremes in the order reached and the last point of a column, each once; the
// next column's points follow.
void TestColumnReduction::keptPointsOfAColumn() {
    QFETCH(QList<int>, ys);
    QFETCH(QList<int>, kept);
    std::vector<kalvor::PixelPoint> out;
    kalvor::ColumnReduction reduction(out);
    for (const int y : ys)
        reduction.add(7, y);
    reduction.add(8, 0);
    reduction.flush();
    std::vector<kalvor::PixelPoint> expected;
    for (const int y : kept)
        expected.push_back({7, y});
    expected.push_back({8, 0});
    QCOMPARE(out, expected);
}

void TestColumnReduction::brokenDrawingGivenUp_data() {
    QTest::addColumn<bool>("oneRun"); // the lines drawn as one run, or one run per line
    QTest::newRow("a line between every two moves") << false;
    QTest::newRow("a run that turns back at every point") << true;
}

// A drawing whose lines the reduction cannot shorten enough is given up at a bounded size: it
// keeps nothing, and a drawing just under the bound is kept whole.
void TestColumnReduction::brokenDrawingGivenUp() {
    QFETCH(bool, oneRun);
    const auto draw = [oneRun](kalvor::Canvas &canvas, std::size_t lines) {
        canvas.MoveTo(0, 0);
        for (std::size_t i = 0; i < lines; ++i) {
            const int x = static_cast<int>(i % 2), y = static_cast<int>(i % 100);
            if (!oneRun)
                canvas.MoveTo(x, y);
            canvas.LineTo(1 - x, y + 1);
        }
    };
    const std::size_t most = kalvor::ReducedDrawing::kMostKept;
    kalvor::ReducedDrawing under, over;
    draw(under, oneRun ? most - 2 : most / 2 - 1);
    under.finish();
    QVERIFY(!under.givenUp());
    QVERIFY(under.pointCount() > most / 2);
    draw(over, 2 * most);
    over.finish();
    QVERIFY(over.givenUp());
    QCOMPARE(over.pointCount(), std::size_t{0});
}

QTEST_MAIN(TestColumnReduction)
#include "test_column_reduction.moc"
