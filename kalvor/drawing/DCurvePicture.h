#pragma once

// The picture of the D-partition curve and its description in words.

#include "Canvas.h"
#include "DPartition.h"

#include <QLocale>
#include <QPointF>
#include <QString>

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

// Where the picture of `curve` on a width × height box puts each point of the branch of
// positive frequencies, before rounding (the mirror point of point i lies at the same x, at
// H − y); a point that is not finite has a NaN place. Empty where the picture has no scale
// (its drawing faults).
std::vector<QPointF> dCurvePlaces(const DCurve &curve, int width, int height);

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
