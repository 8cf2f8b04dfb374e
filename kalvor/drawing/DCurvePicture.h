#pragma once

// The picture of the D-partition curve and its description in words.

#include "Canvas.h"
#include "DPartition.h"
#include "Summary.h"

#include <QLocale>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace kalvor {

// Draws the curve with its grid, axes and labels on a width × height box. The curve holds
// at least one point, and U and V have the same length.
//
// Where U[0] is the largest real part (curve.maxU not above U[0]), minU..U[0] fills 90 % of
// the width, and the vertical grid lines stand at i·stepx, i = 0..10, with
// stepx = nearest(20·U[0])/200 and the vertical axis at 0. Where some U lies past U[0],
// minU..maxU fills the width instead: kx = (maxU − minU)/(0.9·W) and
// X(u) = nearest(0.05·W + (u − minU)/kx). The grid step is then nearest(20·D·10^k)/(200·10^k)
// for the extent D = maxU − minU and the smallest k ≥ 0 that makes the rounded value at least
// 10 (about D/10); the lines and their labels stand at the multiples of the step that lie
// within minU..maxU, and the vertical axis only where 0 lies there. Every U equal (kx = 0)
// faults at the first grid line, as a zero maxV does at the first horizontal one.
//
// Where a pole of m(jω) governs the picture (curve.pole, see DCurvePole), minU, maxU and
// maxV are those of the curve away from the pole, and the segments with an end in the pole's
// neighbourhood are clipped to the frame 0.05·W..0.95·W × 0.05·H..0.95·H: each branch runs
// to the frame's edge where it leaves it, and on either side of the pole it is continued from
// its sample nearest the pole along ±B(jω) to the frame, never across the plot. Without such
// a pole every pixel is as described above.
//
// A coordinate beyond the 32-bit range is kept off the plot (drawLine, drawText, CurvePath);
// one beyond the 64-bit range cannot be rounded and is the invalid operation. An arithmetic
// fault throws FpError and leaves on the canvas what was drawn before it.
void DrawDCurve(Canvas &canvas, int width, int height, const DCurve &curve);

// A part of the plane of m shown by a zoomed picture: U from minU to maxU across 90 % of the
// width, V from minV to maxV up 90 % of the height.
struct DCurveView {
    double minU, maxU, minV, maxV;
    bool operator==(const DCurveView &) const = default;
};

// The part of the plane that DrawDCurve shows: its scale's minU..maxU and −maxV..maxV.
DCurveView dCurveWholeView(const DCurve &curve);

// Draws the curve within `view` (minU < maxU, minV < maxV): the same clearing and U(0) text,
// the grid lines and labels at the multiples of extentStep of each extent within it, the axes
// where 0 lies in it, and both branches clipped to the frame (broken at a pole as DrawDCurve
// breaks them).
void DrawDCurveView(Canvas &canvas, int width, int height, const DCurve &curve,
                    const DCurveView &view);

// Where the picture of `curve` on a width × height box (within `view` where given) puts a
// point (u, v), before rounding; nullopt where the picture has no scale (its drawing faults).
struct DCurveMapping {
    long double left, minU, kx, bottom, minV, ky;
    QPointF place(double u, double v) const;
};
std::optional<DCurveMapping> dCurveMapping(const DCurve &curve, int width, int height,
                                           const std::optional<DCurveView> &view = std::nullopt);

// The colour of the stable stretches of m, one that no other part of the picture has.
inline const QColor kStableMarkColor(210, 100, 0);

// Marks on the picture of `curve` (within `view` where given, placed by dCurveMapping, so as
// the curve is drawn) the stretches of real m where the closed loop is stable: each a line
// three pixels thick in kStableMarkColor on the real axis's rows y0 − 1..y0 + 1, from the pixel
// column of its low end to that of its high end, held to the picture (an unbounded end at its
// edge), and the legend stableMarkLegend() with a sample of the line at (0.7·W, 0.95·H − 24).
// Draws nothing where the picture has no scale or the real axis lies outside the view, and no
// legend where no stretch reaches the picture.
void DrawStableIntervals(Canvas &canvas, int width, int height, const DCurve &curve,
                         const std::vector<GainInterval> &intervals,
                         const std::optional<DCurveView> &view = std::nullopt);
QString stableMarkLegend();
// The marks in words, a sentence to add to dCurveDescription.
QString stableIntervalsDescription(const std::vector<GainInterval> &intervals,
                                   const QLocale &locale);

// The picture in words, for a screen reader: the frequencies, the range of the real part U
// and of the imaginary part V of the curve, its end points and the value U(0) as the
// picture writes it. The other values are rounded to four significant digits.
QString dCurveDescription(const DCurve &curve, const QLocale &locale);

// What the box says while it is empty, when a fault left it empty, and when a fault stopped
// the drawing of a computed curve (the picture then holds at most U(0) and the grid).
QString emptyDCurveDescription();
QString failedDCurveDescription(const QString &fault);
QString interruptedDCurveDescription(const DCurve &curve, const QString &fault,
                                     const QLocale &locale);

} // namespace kalvor
