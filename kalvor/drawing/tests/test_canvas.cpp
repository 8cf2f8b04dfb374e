// The QImage canvas: the pixel rules of lines, rectangles and text, and clipping of any int
// coordinates.

#include "Canvas.h"
#include "Fonts.h"

#include <QFontMetrics>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using kalvor::ImageCanvas;
namespace colors = kalvor::colors;

namespace {

// Every colour the tests paint differs from this one. Text gives equal red, green and blue values,
// so its pixels never match it either; a shape painted in this colour would go unnoticed by
// drawnPixels().
const QRgb kBackground = qRgb(10, 20, 30);

QImage blankImage(int w, int h) {
    // With full alpha, premultiplying changes nothing, so pixel() gives back exactly the qRgb
    // values that were painted and the tests can compare with ==.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    return image;
}

// The pixels that differ from the background.
QList<QPoint> drawnPixels(const QImage &image) {
    // The scan runs row by row, left to right within a row. Tests that compare the result with a
    // whole list must build that list in the same order.
    QList<QPoint> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kBackground)
                out << QPoint(x, y);
    return out;
}

} // namespace

class TestCanvas : public QObject {
    Q_OBJECT
private slots:
    void lineLeavesOutItsEndPixel_data();
    void lineLeavesOutItsEndPixel();
    void rectangleOfTenByTen();
    void fillRectLeavesOutRightColumnAndBottomRow();
    void clippedLineIsTheCropOfTheWholeLine_data();
    void clippedLineIsTheCropOfTheWholeLine();
    void extremeLines();
    void extremeRectangles();
    void textOnOpaqueBrush();
    void textClippedOrOffTheImage();
    void currentPointFollowsLineTo();
    void polylineHasThePixelsOfItsLines_data();
    void polylineHasThePixelsOfItsLines();
    void blockCurveMakesTheCallsOfCurvePath();
};

// The rows cover both directions on each axis, equal axes, and slopes with either axis the longer.
// No row may have equal ends, because the test divides by the longer axis and expects the start
// pixel to be set.
void TestCanvas::lineLeavesOutItsEndPixel_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("horizontal") << QPoint(2, 5) << QPoint(12, 5);
    QTest::newRow("horizontal leftwards") << QPoint(12, 5) << QPoint(2, 5);
    QTest::newRow("vertical") << QPoint(4, 1) << QPoint(4, 17);
    QTest::newRow("vertical upwards") << QPoint(4, 17) << QPoint(4, 1);
    QTest::newRow("diagonal") << QPoint(1, 1) << QPoint(15, 15);
    QTest::newRow("shallow") << QPoint(0, 3) << QPoint(19, 9);
    QTest::newRow("steep backwards") << QPoint(17, 18) << QPoint(11, 0);
    QTest::newRow("one pixel") << QPoint(7, 7) << QPoint(8, 8);
}

// Each line sets one pixel per step of its longer axis, from its start up to but not
// including its end, each within half a pixel of the exact line.
void TestCanvas::lineLeavesOutItsEndPixel() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QImage image = blankImage(20, 20);
    ImageCanvas canvas(image, kalvor::windowFont());
    canvas.setPenColor(colors::red);
    canvas.MoveTo(from.x(), from.y());
    canvas.LineTo(to.x(), to.y());

    QCOMPARE(image.pixel(from), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(to), kBackground);
    const QList<QPoint> pixels = drawnPixels(image);
    const int dx = to.x() - from.x(), dy = to.y() - from.y();
    // One pixel for each step of the longer axis, the end left out: the shallow row has dx = 19
    // and dy = 6, so 19 pixels, and the steep one has dx = -6 and dy = -18, so 18.
    QCOMPARE(pixels.size(), std::max(std::abs(dx), std::abs(dy)));
    for (const QPoint &p : pixels) {
        if (std::abs(dx) >= std::abs(dy)) {
            // In the shallow row, x = 10 gives 3 + 6 * 10 / 19 = 6.16, so the pixel there must
            // have y = 6. The double() keeps the division from truncating.
            const double exact = from.y() + double(dy) * (p.x() - from.x()) / dx;
            QVERIFY2(std::abs(p.y() - exact) <= 0.5, qPrintable(QString::number(p.x())));
        } else {
            // The axes change places for a steep line: from (17, 18) to (11, 0), y = 9 gives 17 +
            // (-6) * (-9) / (-18) = 14.
            const double exact = from.x() + double(dx) * (p.y() - from.y()) / dy;
            QVERIFY2(std::abs(p.x() - exact) <= 0.5, qPrintable(QString::number(p.y())));
        }
    }
}

void TestCanvas::rectangleOfTenByTen() {
    QImage image = blankImage(20, 20);
    ImageCanvas canvas(image, kalvor::windowFont());
    canvas.setPenColor(colors::blue);
    canvas.setBrushColor(colors::white);
    canvas.Rectangle(4, 3, 14, 13);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Right and bottom are exclusive: (4, 3, 14, 13) covers columns 4 to 13 and rows 3 to
            // 12. The pen's outline is the outermost ring of these pixels and the brush fills the
            // 8 x 8 left inside.
            const bool inside = x >= 4 && x <= 13 && y >= 3 && y <= 12;
            const bool edge = inside && (x == 4 || x == 13 || y == 3 || y == 12);
            const QRgb expected = edge     ? qRgb(0, 0, 255)
                                  : inside ? qRgb(255, 255, 255)
                                           : kBackground;
            QVERIFY2(image.pixel(x, y) == expected,
                     qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    }
}

void TestCanvas::fillRectLeavesOutRightColumnAndBottomRow() {
    QImage image = blankImage(10, 10);
    ImageCanvas canvas(image, kalvor::windowFont());
    canvas.setBrushColor(colors::yellow);
    canvas.FillRect(2, 3, 6, 8);
    // Columns 2 to 5 and rows 3 to 7 are filled, which makes 4 * 5 pixels.
    QCOMPARE(drawnPixels(image).size(), 4 * 5);
    QCOMPARE(image.pixel(2, 3), qRgb(255, 255, 0));
    QCOMPARE(image.pixel(5, 7), qRgb(255, 255, 0));
    QCOMPARE(image.pixel(6, 7), kBackground);
    QCOMPARE(image.pixel(5, 8), kBackground);
    canvas.FillRect(5, 5, 5, 9); // empty
    canvas.FillRect(5, 5, 3, 9); // reversed
    // The count is unchanged, so neither the empty nor the reversed box painted anything outside
    // the first one.
    QCOMPARE(drawnPixels(image).size(), 4 * 5);
}

// The ends are relative to a 64 x 48 image. "ends on the edge" stops at x = 64, the first column
// off the image. "misses the corner" is already at y = -49 when x reaches 0, so both images stay
// blank. "grazes the corner" follows x + y = 0 and touches the image at (0, 0) alone.
void TestCanvas::clippedLineIsTheCropOfTheWholeLine_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("shallow across") << QPoint(-300, -20) << QPoint(400, 70);
    QTest::newRow("steep across") << QPoint(-17, -400) << QPoint(60, 350);
    QTest::newRow("shallow leftwards") << QPoint(390, 61) << QPoint(-350, -3);
    QTest::newRow("steep upwards") << QPoint(55, 333) << QPoint(-8, -299);
    QTest::newRow("in from the left") << QPoint(-123, 17) << QPoint(31, 29);
    QTest::newRow("out at the bottom") << QPoint(20, 20) << QPoint(70, 391);
    QTest::newRow("ends on the edge") << QPoint(-50, 10) << QPoint(64, 30);
    QTest::newRow("misses the corner") << QPoint(-100, 60) << QPoint(10, -60);
    QTest::newRow("grazes the corner") << QPoint(-100, 100) << QPoint(100, -100);
}

// A line with ends off the image sets exactly the pixels of the whole line that fall on it.
void TestCanvas::clippedLineIsTheCropOfTheWholeLine() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    // The shift must keep every row's ends inside the 1100 x 1100 image, or the reference line
    // would be clipped too. The present ends run from -400 to 400, which becomes 100 to 900.
    const int offset = 500;
    QImage whole = blankImage(1100, 1100);
    {
        ImageCanvas canvas(whole, kalvor::windowFont());
        canvas.setPenColor(colors::green);
        canvas.MoveTo(from.x() + offset, from.y() + offset);
        canvas.LineTo(to.x() + offset, to.y() + offset);
    }
    QImage clipped = blankImage(64, 48);
    ImageCanvas canvas(clipped, kalvor::windowFont());
    canvas.setPenColor(colors::green);
    canvas.MoveTo(from.x(), from.y());
    canvas.LineTo(to.x(), to.y());
    // The crop starts at the offset, so its pixel (0, 0) is the small image's (0, 0). A clipped
    // line whose rounding restarted at the image's edge could differ from it by a pixel.
    QCOMPARE(clipped, whole.copy(offset, offset, 64, 48));
}

void TestCanvas::extremeLines() {
    QImage image = blankImage(40, 30);
    ImageCanvas canvas(image, kalvor::windowFont());
    canvas.setPenColor(colors::red);

    // The full width of row 5.
    canvas.MoveTo(INT_MIN, 5);
    // The length, 2^32 - 1, does not fit a 32-bit int, so a plain int difference of the ends would
    // overflow.
    canvas.LineTo(INT_MAX, 5);
    QList<QPoint> row;
    for (int x = 0; x < 40; ++x)
        row << QPoint(x, 5);
    QCOMPARE(drawnPixels(image), row);

    // The main diagonal from corner to corner of the int range.
    image.fill(kBackground);
    canvas.MoveTo(INT_MIN, INT_MIN);
    canvas.LineTo(INT_MAX, INT_MAX);
    QList<QPoint> diagonal;
    // The line is y = x, and the image's 30 rows end it before its 40 columns do.
    for (int i = 0; i < 30; ++i)
        diagonal << QPoint(i, i);
    QCOMPARE(drawnPixels(image), diagonal);

    // x + y = -1 all the way: never on the image.
    image.fill(kBackground);
    canvas.MoveTo(INT_MIN, INT_MAX);
    canvas.LineTo(INT_MAX, INT_MIN);
    QVERIFY(drawnPixels(image).isEmpty());

    // A steep line over the whole range: one pixel in each row it crosses on the image,
    // within half a pixel of the exact line.
    image.fill(kBackground);
    // Held in 64 bits so that the differences below do not overflow. The line passes x = 20.14 at
    // y = 0 and moves 0.28 to the right per row, reaching 28.24 at y = 29, so it crosses all 30
    // rows on the image.
    const qint64 x0 = -600000000, y0 = INT_MIN, x1 = 600000040, y1 = INT_MAX;
    canvas.MoveTo(int(x0), int(y0));
    canvas.LineTo(int(x1), int(y1));
    const QList<QPoint> steep = drawnPixels(image);
    int expectedRows = 0;
    for (int y = 0; y < 30; ++y) {
        const long double exact =
            x0 + (long double)(x1 - x0) * (long double)(y - y0) / (long double)(y1 - y0);
        // A place rounds to one of the columns 0 to 39 when it lies between -0.5 and 39.5.
        if (exact > -0.5L && exact < 39.5L)
            ++expectedRows;
    }
    // Without this check, ends that miss the image would let the comparison and the loop below
    // pass on nothing.
    QVERIFY(expectedRows > 0);
    QCOMPARE(steep.size(), expectedRows);
    for (const QPoint &p : steep) {
        const long double exact =
            x0 + (long double)(x1 - x0) * (long double)(p.y() - y0) / (long double)(y1 - y0);
        QVERIFY(std::fabs(p.x() - exact) <= 0.5L);
    }
}

void TestCanvas::extremeRectangles() {
    QImage image = blankImage(16, 12);
    ImageCanvas canvas(image, kalvor::windowFont());
    canvas.setBrushColor(colors::yellow);
    canvas.FillRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    QCOMPARE(drawnPixels(image).size(), 16 * 12);

    // Rows 2 and 4 are the outline; row 3 the interior; the sides lie off the image.
    image.fill(kBackground);
    canvas.setPenColor(colors::blue);
    canvas.setBrushColor(colors::white);
    canvas.Rectangle(INT_MIN, 2, INT_MAX, 5);
    for (int x = 0; x < 16; ++x) {
        QCOMPARE(image.pixel(x, 2), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(x, 3), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(x, 4), qRgb(0, 0, 255));
    }
    // Together with the loop, this shows that no row other than 2 to 4 was touched.
    QCOMPARE(drawnPixels(image).size(), 16 * 3);

    image.fill(kBackground);
    // This box lies wholly to the right of the image and above it.
    canvas.Rectangle(INT_MAX - 10, INT_MIN, INT_MAX, INT_MIN + 10);
    canvas.Rectangle(INT_MAX, 0, INT_MIN, 10); // reversed: nothing
    QVERIFY(drawnPixels(image).isEmpty());
}

void TestCanvas::textOnOpaqueBrush() {
    QImage image = blankImage(60, 30);
    ImageCanvas canvas(image, kalvor::windowFont());
    canvas.setBrushColor(colors::white);
    canvas.setPenColor(colors::red); // text is black whatever the pen
    canvas.TextOut(5, 4, QStringLiteral("X1"));

    const QFontMetrics metrics(kalvor::windowFont());
    // The expected background box is as wide as the text's advance and as high as the font, with
    // (5, 4) as its top-left pixel.
    const QRect box(5, 4, metrics.horizontalAdvance(QStringLiteral("X1")), metrics.height());
    int dark = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) {
            const QRgb p = image.pixel(x, y);
            if (!box.contains(x, y)) {
                QCOMPARE(p, kBackground);
                continue;
            }
            // White background or grey to black ink, never the pen's red.
            QCOMPARE(qRed(p), qGreen(p));
            QCOMPARE(qGreen(p), qBlue(p));
            if (qRed(p) < 64)
                ++dark;
        }
    }
    QCOMPARE(image.pixel(box.topLeft()), qRgb(255, 255, 255));
    // A few nearly black pixels prove that the glyphs were painted and not just their background.
    QVERIFY(dark > 5);
}

void TestCanvas::textClippedOrOffTheImage() {
    QImage image = blankImage(30, 20);
    ImageCanvas canvas(image, kalvor::windowFont());
    canvas.setBrushColor(colors::white);
    // The points (30, 0) and (0, 20) are the first column and row off the image. At (-200, 0) and
    // (0, -50) the whole text must end before the image begins.
    for (const QPoint &p :
         {QPoint(INT_MAX, INT_MAX), QPoint(INT_MIN, INT_MIN), QPoint(INT_MIN, 5),
          QPoint(5, INT_MAX), QPoint(30, 0), QPoint(0, 20), QPoint(-200, 0), QPoint(0, -50)})
        canvas.TextOut(p.x(), p.y(), QStringLiteral("10,1"));
    QVERIFY(drawnPixels(image).isEmpty());

    // Partly on the image: what falls on it is painted, the rest is lost.
    canvas.TextOut(-6, -4, QStringLiteral("10,1"));
    const QFontMetrics metrics(kalvor::windowFont());
    const QRect box(-6, -4, metrics.horizontalAdvance(QStringLiteral("10,1")), metrics.height());
    const QList<QPoint> pixels = drawnPixels(image);
    // Every pixel of the text's box differs from kBackground, whether ink or brush, so the count
    // must equal the area that the box shares with the image.
    QCOMPARE(pixels.size(), (box & image.rect()).width() * (box & image.rect()).height());
    QVERIFY(pixels.contains(QPoint(0, 0)));
}

void TestCanvas::currentPointFollowsLineTo() {
    QImage image = blankImage(10, 10);
    ImageCanvas canvas(image, kalvor::windowFont());
    canvas.setPenColor(colors::black);
    canvas.MoveTo(1, 1);
    canvas.LineTo(5, 1);
    canvas.LineTo(5, 6); // from (5, 1): (5, 1) is drawn now, (5, 6) is not
    canvas.LineTo(5, 6); // zero length: nothing
    // The first line sets (1, 1) to (4, 1) and the second (5, 1) to (5, 5). The corner is set
    // once, by the line that starts there.
    QCOMPARE(drawnPixels(image).size(), 4 + 5);
    QCOMPARE(image.pixel(5, 1), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(5, 5), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(5, 6), kBackground);
}

namespace {

// A walk of `count` points from (x, y), kept within -60..130 × -60..120: steps of up to `stepX`
// columns (0 most of the time, as a chart's samples are within a column) and up to `stepY` rows,
// from a fixed start value.
std::vector<QPoint> walk(int x, int y, int count, int stepX, int stepY, unsigned start) {
    std::mt19937 random(start);
    std::uniform_int_distribution<int> dx(-stepX, stepX), dy(-stepY, stepY), same(0, 3);
    std::vector<QPoint> points;
    for (int k = 0; k < count; ++k) {
        if (same(random) == 0)
            x += dx(random);
        y += same(random) == 0 ? 0 : dy(random); // zero-length lines too
        x = std::clamp(x, -60, 130);             // in and out of a 70 × 60 image
        y = std::clamp(y, -60, 120);
        points.emplace_back(x, y);
    }
    return points;
}

} // namespace

void TestCanvas::polylineHasThePixelsOfItsLines_data() {
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<int>("stepX");
    QTest::addColumn<int>("stepY");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("inside, short steps") << QPoint(20, 30) << 1 << 3 << 1.0;
    QTest::newRow("long steps across the edges") << QPoint(5, 5) << 9 << 40 << 1.0;
    QTest::newRow("from off the image, in and out") << QPoint(-40, 80) << 8 << 60 << 1.0;
    QTest::newRow("device pixel ratio 2") << QPoint(20, 30) << 2 << 6 << 2.0;
    QTest::newRow("device pixel ratio 1.5") << QPoint(10, 50) << 3 << 10 << 1.5;
}

void TestCanvas::polylineHasThePixelsOfItsLines() {
    QFETCH(QPoint, start);
    QFETCH(int, stepX);
    QFETCH(int, stepY);
    QFETCH(qreal, ratio);
    const std::vector<QPoint> points = walk(start.x(), start.y(), 5000, stepX, stepY, 11);
    std::vector<int> xs, ys;
    for (const QPoint &p : points) {
        xs.push_back(p.x());
        ys.push_back(p.y());
    }
    QImage byLines = blankImage(70, 60);
    byLines.setDevicePixelRatio(ratio);
    QImage byPolyline = byLines.copy();
    ImageCanvas lines(byLines, kalvor::windowFont());
    ImageCanvas polyline(byPolyline, kalvor::windowFont());
    lines.setPenColor(colors::red);
    polyline.setPenColor(colors::red);
    lines.MoveTo(start.x(), start.y());
    polyline.MoveTo(start.x(), start.y());
    for (const QPoint &p : points)
        lines.LineTo(p.x(), p.y());
    // In blocks of several sizes: the current point carries from one block to the next.
    std::size_t done = 0;
    for (std::size_t block = 1; done < xs.size(); block = block * 3 + 1) {
        const std::size_t count = std::min(block, xs.size() - done);
        polyline.PolylineTo(xs.data() + done, ys.data() + done, count);
        done += count;
    }
    QVERIFY(drawnPixels(byLines).size() > 50);
    QCOMPARE(byPolyline, byLines);
    // Both end at the last point: a line from there draws the same pixels.
    lines.LineTo(0, 0);
    polyline.LineTo(0, 0);
    QCOMPARE(byPolyline, byLines);
}

void TestCanvas::blockCurveMakesTheCallsOfCurvePath() {
    // More points than a block holds, with points beyond 32 bits that break the curve.
    std::vector<std::pair<std::int64_t, std::int64_t>> points;
    std::mt19937 random(5);
    for (int k = 0; k < 3000; ++k) {
        const bool off = random() % 500 == 0;
        points.emplace_back(off ? std::int64_t{1} << 40 : k % 97, static_cast<int>(random() % 50));
    }
    points.emplace_back(-(std::int64_t{1} << 33), 0); // the last point off: nothing left
    kalvor::RecordingCanvas byPath, byBlocks;
    {
        kalvor::CurvePath path(byPath);
        kalvor::BlockCurvePath blocks(byBlocks);
        for (std::size_t k = 0; k < points.size(); ++k) {
            path.to(points[k].first, points[k].second);
            blocks.to(points[k].first, points[k].second);
            if (k == 1500) { // another call between points: the block is flushed before it
                blocks.flush();
                byPath.setPenColor(colors::blue);
                byBlocks.setPenColor(colors::blue);
            }
        }
        path.to(7, 7);
        blocks.to(7, 7); // drawn by the destructor
    }
    QVERIFY(byPath.calls.size() > 2900);
    QVERIFY(byPath.calls == byBlocks.calls);
}

// The macro's main() creates the Qt application object before the tests run; fonts and font
// metrics need it.
QTEST_MAIN(TestCanvas)
#include "test_canvas.moc"
