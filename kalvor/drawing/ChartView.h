#pragma once

// The time-history chart drawn for a part of itself (a zoomed view), and with kept charts
// drawn beneath it for comparison.

#include "Canvas.h"
#include "TimeHistory.h"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kalvor {

// The part of the chart's plane a view shows: time tMin..tMax across 90 % of the width,
// values vMin..vMax up 90 % of the height, in the plot frame of chartFrame().
struct ChartView {
    double tMin, tMax, vMin, vMax;
    bool operator==(const ChartView &) const = default;
};

// Whether a view can be drawn: finite ends, an extent the doubles still tell apart from its
// ends, and one whose grid step can be rounded.
bool isDrawableView(const ChartView &view);

// A chart kept for comparison: its four series of N+1 samples over 0..tEnd and the legend text
// that names its inputs.
struct KeptCurves {
    double tEnd = 0.0;
    std::int32_t N = 0;
    std::array<ChartSeries, 4> series;
    QString legend;
};

// The colour of a kept chart's curve: its own colour taken towards white, the more the older
// the chart (age 0 is the chart kept last), never as far as white itself.
QColor keptColor(const QColor &color, int age);

// The smallest view that holds the chart 0..tEnd, min..max and every kept chart whole.
ChartView comparisonView(double tEnd, double min, double max, const std::vector<KeptCurves> &kept);

// Draws the chart within `view` (isDrawableView): the white box, the silver grid at the
// multiples of extentStep of each extent that lie within the view, the black time axis and
// zero line where 0 lies within it, the kept charts (`kept`, the last kept first) in their
// lighter colours beneath the four curves, every curve clipped to the plot frame, the legend
// of four squares followed by a line for each kept chart, the caption if any, the time labels
// under the zero line (under the frame where the zero line is not shown) and the value labels
// at the left edge. Draws nothing but the white box for a view that is not drawable.
void DrawTimeHistoryView(Canvas &canvas, int W, int H, double tEnd, std::int32_t N,
                         const std::array<ChartSeries, 4> &series, const ChartView &view,
                         const std::optional<ChartCaption> &caption = std::nullopt,
                         const std::vector<KeptCurves> &kept = {});

// Where the view puts the point (t, v) on a W x H box, before rounding.
QPointF chartViewPlace(const ChartView &view, int W, int H, double t, double v);
// The time at the box's horizontal coordinate x.
double chartViewTime(const ChartView &view, int W, double x);

} // namespace kalvor
