#pragma once

// The time-history chart, and what the two windows that draw it share: their sample series
// and the busy cursor of a computation.

#include "Canvas.h"
#include "PaintBox.h"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace kalvor {

// One curve of the chart: its legend text, its pen colour and its N+1 samples.
struct ChartSeries {
    QString legend;
    QColor color;
    const double *samples = nullptr;
};

// One extra line of text written on the chart, with its top-left corner at (x, y).
struct ChartCaption {
    QString text;
    int x = 0;
    int y = 0;
};

// The common value range of a chart's four series.
struct ValueRange {
    double min, max;
};

// The range rule: a sample below min becomes min, otherwise a sample above max becomes max.
inline void widen(ValueRange &range, double v) {
    if (v < range.min)
        range.min = v;
    else if (v > range.max)
        range.max = v;
}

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
// throws FpError where it arises; what was drawn before stays drawn.
void DrawTimeHistory(Canvas &canvas, int W, int H, double tEnd, std::int32_t N,
                     const std::array<ChartSeries, 4> &series, double min, double max,
                     const std::optional<ChartCaption> &caption = std::nullopt);

// Draws the chart on the kept picture of a paint box (its width and height are W and H), and
// on `recorder` as well when one is given; the box repaints also when a fault ends the chart.
void DrawTimeHistory(PaintBox &box, Canvas *recorder, double tEnd, std::int32_t N,
                     const std::array<ChartSeries, 4> &series, double min, double max,
                     const std::optional<ChartCaption> &caption = std::nullopt);

// Draws on two canvases at once: the window's box and a recorder that a test reads.
class CanvasPair final : public Canvas {
public:
    CanvasPair(Canvas &first, Canvas &second) : first_(first), second_(second) {}
    void setPenColor(const QColor &color) override;
    void setBrushColor(const QColor &color) override;
    void FillRect(int left, int top, int right, int bottom) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void TextOut(int x, int y, const QString &text) override;

private:
    Canvas &first_;
    Canvas &second_;
};

// Bytes of memory that this process can still obtain without the system running short:
// MemAvailable of /proc/meminfo, lowered to the room left under the process's memory
// control group limit when there is one. Zero when nothing can be read.
std::uint64_t availableMemory();

// Whether `count` arrays of N+1 doubles each fit in `available` bytes. The size is computed
// without wrapping around; at most three quarters of the available memory are taken, so the
// rest of the system and of the process keep room to run.
bool seriesFit(int count, std::int32_t N, std::uint64_t available);

// Throws std::bad_alloc unless `count` arrays of N+1 doubles fit in the available memory.
// Linux promises memory that it may not have, so an array that is too large would not fail
// when obtained but get the process killed when written: the bound is checked first.
void checkSeriesMemory(int count, std::int32_t N);

// A sample series of N+1 doubles (one, element 0, for a negative N), owned by the handler
// that obtained it and freed when it goes out of scope.
class SeriesArray {
public:
    explicit SeriesArray(std::int32_t N);
    ~SeriesArray();
    SeriesArray(const SeriesArray &) = delete;
    SeriesArray &operator=(const SeriesArray &) = delete;

    double *data() { return data_.get(); }
    double &operator[](std::int64_t i) { return data_[static_cast<std::size_t>(i)]; }

    // How many series were obtained since the start and how many are alive now (tests).
    static std::int64_t obtained();
    static std::int64_t alive();

private:
    std::unique_ptr<double[]> data_;
};

// The busy cursor while a handler computes; restored when it goes out of scope, before the
// handler's fault box is shown.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace kalvor
