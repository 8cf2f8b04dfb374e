#pragma once

// The time-history chart of the two simulation windows.

#include "Canvas.h"
#include "WorkProgress.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace kalvor {

// One curve of the chart: its legend text, its pen colour and its N+1 samples, with the
// words that a screen reader says for its colour and its meaning.
struct ChartSeries {
    QString legend;
    QColor color;
    const double *samples = nullptr;
    QString colorName;
    QString meaning;
};

// One extra line of text written on the chart, with its top-left corner at (x, y).
struct ChartCaption {
    QString text;
    int x = 0;
    int y = 0;
};

// The four slots of the chart in drawing order: X1 green, X2 blue, Y red, U yellow.
std::array<ChartSeries, 4> chartSeries(const double *x1, const double *x2, const double *y,
                                       const double *u);

// The plot frame of a W x H box: xL = nearest(0.05·W), xR = nearest(0.95·W),
// yT = nearest(0.05·H), yB = nearest(0.95·H).
struct ChartFrame {
    int xL, xR, yT, yB;
};
ChartFrame chartFrame(int W, int H);

// Draws four series of N+1 samples, sample i at time i·tEnd/N, on one value scale from min
// to max: white background, silver grid, black axes, a legend of four squares, the caption
// if any, then the time labels under the zero line and the value labels at the left edge.
// Every coordinate is evaluated in extended precision and rounded once, to nearest with
// halves to even. A coordinate whose rounded value does not fit 32 bits is kept off the
// plot: a grid line or axis with such an end is not drawn, a label at such a place is not
// written, and a curve leaves such a sample out, going on from the next sample that fits.
// A value beyond the 64-bit range cannot be rounded at all: an invalid operation, as every
// conversion of such a value to an integer.
// An arithmetic fault (equal min and max, tEnd = 0, N = 0, 20·max beyond the 64-bit range)
// throws FpError where it arises; what was drawn before stays drawn. `progress`, when given,
// is told the samples of the four curves drawn, of 4·N, and may stop the drawing there
// (WorkStopped).
void DrawTimeHistory(Canvas &canvas, int W, int H, double tEnd, std::int32_t N,
                     const std::array<ChartSeries, 4> &series, double min, double max,
                     const std::optional<ChartCaption> &caption = std::nullopt,
                     WorkProgress *progress = nullptr);

// The chart in words, for a screen reader: the time span and, for each curve, its colour,
// legend, meaning, first and last value and range, then the caption if any. Values are
// rounded to four significant digits, the time span and the caption given as drawn.
// `progress`, when given, is told the samples read, of 4·(N+1), and may stop it there.
QString chartDescription(double tEnd, std::int32_t N, const std::array<ChartSeries, 4> &series,
                         const std::optional<ChartCaption> &caption, const QLocale &locale,
                         WorkProgress *progress = nullptr);

// What the box of a chart says while no chart is drawn, and after a chart that a fault ended.
QString emptyChartDescription();
QString interruptedChartDescription();

// Draws the chart on `picture`, a W x H box in logical pixels (at the image's device pixel
// ratio), writing in `font`, and on `recorder` as well when one is given. Touches no widget,
// so it may run on any thread; a fault leaves on the picture what was drawn before it.
void DrawTimeHistory(QImage &picture, const QFont &font, int W, int H, Canvas *recorder,
                     double tEnd, std::int32_t N, const std::array<ChartSeries, 4> &series,
                     double min, double max,
                     const std::optional<ChartCaption> &caption = std::nullopt,
                     WorkProgress *progress = nullptr);

} // namespace kalvor
