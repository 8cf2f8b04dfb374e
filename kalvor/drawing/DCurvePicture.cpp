#include "DCurvePicture.h"

#include "GridSteps.h"
#include "NumberText.h"

#include <QStringList>

#include <kalvor/Arith.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kalvor {

namespace {

// The plot's mapping from (U, V) to pixels and its frame.
struct PlotArea {
    Ext left, middle;
    double minU, kx, ky;
    // The frame 0.05·W..0.95·W × 0.05·H..0.95·H before rounding, which holds every point of
    // the scale's extent (its edges round to xL, xR, yT and yB), widened by a millionth of a
    // pixel for the rounding of the scales.
    long double frameLeft, frameRight, frameTop, frameBottom;

    std::int64_t X(Ext u) const { return nearest(left + (u - minU) / kx); }
    std::int64_t Y(Ext v) const { return nearest(middle - v / ky); }
    // The unrounded pixel position of a point.
    long double x(double u) const { return (left + (Ext(u) - minU) / kx).value(); }
    long double y(double v) const { return (middle - Ext(v) / ky).value(); }
};

struct PixelPoint {
    long double x, y;
};

// Liang–Barsky: the part t0..t1 of the segment p + t·(q − p), 0 ≤ t ≤ 1, that lies within
// the frame; false when none does.
bool clipToFrame(const PlotArea &area, PixelPoint p, PixelPoint q, long double &t0,
                 long double &t1) {
    t0 = 0;
    t1 = 1;
    const long double dx = q.x - p.x;
    const long double dy = q.y - p.y;
    const long double edges[4][2] = {{-dx, p.x - area.frameLeft},
                                     {dx, area.frameRight - p.x},
                                     {-dy, p.y - area.frameTop},
                                     {dy, area.frameBottom - p.y}};
    for (const auto &edge : edges) {
        const long double along = edge[0];
        const long double room = edge[1];
        if (along == 0) {
            if (room < 0)
                return false;
            continue;
        }
        const long double t = room / along;
        if (along < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    return t0 <= t1;
}

// A branch near the pole: its points away from the pole lie within the frame and are drawn
// as everywhere; a segment with an end in the pole's neighbourhood is clipped to the frame,
// so that the branch runs to the frame's edge where it leaves it. Between the two samples on
// either side of the pole (and at a sample on it) the curve does not pass through the plot:
// there each side is continued from its sample nearest the pole towards the pole, along the
// direction ±B(jω) in which m leaves for it (+ below the pole, − above it), to the frame.
//
// With `clipAll` (a view of a part of the plane) every segment is clipped so, with or without a
// pole.
void drawClippedBranch(Canvas &canvas, const DCurve &curve, const PlotArea &area, bool mirror,
                       bool clipAll) {
    const DCurvePole *pole =
        curve.pole && curve.U.size() == std::size_t{kDCurveSteps} + 1 ? &*curve.pole : nullptr;
    const std::vector<double> omegas = dCurveFrequencies();
    const std::size_t points = curve.U.size();
    const auto vOf = [&](std::size_t i) { return mirror ? -curve.V[i] : curve.V[i]; };
    const auto pixel = [&](std::size_t i) {
        return PixelPoint{area.x(curve.U[i]), area.y(vOf(i))};
    };
    const auto rounded = [&](std::size_t i) {
        return std::pair{area.X(curve.U[i]), area.Y(Ext(vOf(i)))};
    };

    bool down = false;
    std::pair<std::int64_t, std::int64_t> at{0, 0};
    // A point of the curve within the frame.
    const auto to = [&](std::pair<std::int64_t, std::int64_t> point) {
        if (down)
            canvas.LineTo(low32(point.first), low32(point.second));
        else
            canvas.MoveTo(low32(point.first), low32(point.second));
        down = true;
        at = point;
    };
    // The segment p..q clipped to the frame.
    const auto segment = [&](PixelPoint p, PixelPoint q) {
        long double t0 = 0, t1 = 1;
        if (!clipToFrame(area, p, q, t0, t1)) {
            down = false;
            return;
        }
        // An end that is not clipped is the point itself, rounded as every point of the curve.
        const auto along = [&](long double t) {
            const PixelPoint c = t == 0 ? p
                                 : t == 1
                                     ? q
                                     : PixelPoint{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
            return std::pair{nearest(Ext(c.x)), nearest(Ext(c.y))};
        };
        const auto start = along(t0);
        const auto end = along(t1);
        if (!down || start != at) {
            canvas.MoveTo(low32(start.first), low32(start.second));
            at = start;
        }
        down = true;
        if (end != at) {
            canvas.LineTo(low32(end.first), low32(end.second));
            at = end;
        }
        if (t1 < 1)
            down = false;
    };
    // Where a point of the frame's size beyond p lies in the direction of ±B(jω) at the pole.
    const long double reach =
        4 * (area.frameRight - area.frameLeft + area.frameBottom - area.frameTop + 1);
    const auto towardsPole = [&](PixelPoint p, int sign) {
        if (!pole)
            return std::optional<PixelPoint>();
        const long double du = sign * pole->b0;
        const long double dv = sign * pole->b1 * pole->omega * (mirror ? -1 : 1);
        const long double dx = du / area.kx;
        const long double dy = -dv / area.ky;
        const long double length = std::hypot(dx, dy);
        if (!(length > 0) || !std::isfinite(length))
            return std::optional<PixelPoint>();
        const long double scale = reach / length;
        return std::optional(PixelPoint{p.x + dx * scale, p.y + dy * scale});
    };
    // Every point away from the pole lies within the frame of the whole picture: its scale
    // holds them all.
    const auto awayFromPole = [&](std::size_t i) {
        return !clipAll && pole && (i < pole->first || i > pole->last);
    };

    for (std::size_t i = 0; i < points; ++i) {
        if (i == 0 && clipAll)
            continue; // drawn with the segment that leaves it
        if (i == 0 || (awayFromPole(i - 1) && awayFromPole(i))) {
            to(rounded(i));
            continue;
        }
        const bool lastFinite = !std::isnan(curve.U[i - 1]);
        const bool finite = !std::isnan(curve.U[i]);
        // The side of the pole a sample lies on is the sign of Re A(jω) = a1 − ω², computed as
        // in the curve's denominator.
        const auto belowPole = [&](std::size_t k) {
            return Ext(pole->a1) - Ext(omegas[k]) * omegas[k] > Ext(0);
        };
        const bool across = pole && lastFinite && finite && belowPole(i - 1) && !belowPole(i);
        if (lastFinite && finite && !across) {
            segment(pixel(i - 1), pixel(i));
            continue;
        }
        // The pole lies between the two samples or on one of them.
        if (lastFinite) {
            if (const auto far = towardsPole(pixel(i - 1), +1))
                segment(pixel(i - 1), *far);
        }
        down = false;
        if (finite) {
            if (const auto far = towardsPole(pixel(i), -1))
                segment(*far, pixel(i));
            else if (awayFromPole(i))
                to(rounded(i));
        }
    }
}

} // namespace

void DrawDCurve(Canvas &canvas, int width, int height, const DCurve &curve) {
    const Ext W = width;
    const Ext H = height;
    const double U0 = curve.U[0];
    const QLocale locale; // the program's number locale
    const auto txt = [&](Ext value) { return writeNumber(value.value(), locale); };

    // Where a pole governs the picture, the scale comes from the curve away from it.
    // (The pole's samples are those of the frequency grid.)
    const DCurvePole *pole =
        curve.pole && curve.U.size() == std::size_t{kDCurveSteps} + 1 ? &*curve.pole : nullptr;
    const double minU = pole ? pole->minU : curve.minU;
    const double maxV = pole ? pole->maxV : curve.maxV;
    const double largestU = pole ? pole->maxU : curve.maxU;
    // The range minU..U[0] holds the whole curve when U[0] is its largest real part (pastU0
    // false); where some U lies past U[0], the picture spans the real extent minU..maxU instead.
    const bool pastU0 = largestU > U0;
    const double maxU = pastU0 ? largestU : U0;

    // 1. Scales: minU..maxU fills 90 % of the width, −maxV..maxV 90 % of the height.
    const double kx = hold((Ext(maxU) - minU) / (Ext(0.9L) * W));
    const double ky = hold(Ext(2) * maxV / (Ext(0.9L) * H));

    const Ext left = Ext(0.05L) * W;
    const Ext middle = Ext(0.5L) * H;
    const auto X = [&](Ext u) { return nearest(left + (u - minU) / kx); };
    const auto Y = [&](Ext v) { return nearest(middle - v / ky); };
    const int xL = low32(nearest(left));
    const int xR = low32(nearest(Ext(0.95L) * W));
    const int yT = low32(nearest(Ext(0.05L) * H));
    const int yB = low32(nearest(Ext(0.95L) * H));
    const std::int64_t yM = nearest(middle);

    // 2. Clearing.
    canvas.setPenColor(colors::black);
    canvas.setBrushColor(colors::white);
    canvas.FillRect(0, 0, width, height);

    // 3. The value of U at ω = 0.
    canvas.TextOut(low32(nearest(Ext(0.7L) * W)), low32(nearest(Ext(0.05L) * H + 10)),
                   QStringLiteral("U(0) = ") + txt(U0));

    // 4. Grid steps: about U[0]/10 (a tenth of the extent when it spans minU..maxU) and
    // maxV/5.
    canvas.setPenColor(colors::silver);
    const double stepx =
        pastU0 ? extentStep(Ext(maxU) - minU) : hold(Ext(nearest(Ext(20) * U0)) / 200);
    const double stepy = hold(Ext(nearest(Ext(20) * maxV)) / 100);
    // The real parts of the vertical grid lines: 0, stepx, ..., 10·stepx, or over the whole
    // extent the multiples of stepx within it.
    std::vector<Ext> gridU;
    if (pastU0) {
        gridU = gridValuesWithin(minU, maxU, stepx);
    } else {
        for (int i = 0; i <= 10; ++i)
            gridU.push_back(Ext(i) * stepx);
    }

    // 5. Vertical grid.
    for (const Ext u : gridU) {
        const std::int64_t x = X(u);
        drawLine(canvas, x, yT, x, yB);
    }

    // 6. Horizontal grid, above and below the middle (the middle line twice).
    const auto horizontalLine = [&](Ext v) {
        const std::int64_t y = Y(v);
        drawLine(canvas, xL, y, xR, y);
    };
    for (int j = 0; j <= 5; ++j) {
        horizontalLine(Ext(j) * stepy);
        horizontalLine(Ext(-j) * stepy);
    }

    // 7. Axes: the vertical one at the real part 0 (over the whole extent only where 0 lies
    // in it), the horizontal one through the middle.
    canvas.setPenColor(colors::black);
    if (!pastU0 || (minU <= 0 && maxU >= 0)) {
        const std::int64_t x0 = nearest(left - Ext(minU) / kx);
        drawLine(canvas, x0, yT, x0, yB);
    }
    drawLine(canvas, xL, yM, xR, yM);

    // 8. The branch of positive frequencies, then its mirror image.
    canvas.setPenColor(colors::green);
    const std::size_t points = curve.U.size();
    const auto branch = [&](bool mirror) {
        CurvePath path(canvas);
        for (std::size_t i = 0; i < points; ++i) {
            const Ext v = mirror ? -Ext(curve.V[i]) : Ext(curve.V[i]);
            const std::int64_t x = X(curve.U[i]);
            path.to(x, Y(v));
        }
    };
    constexpr long double slack = 1e-6L;
    const PlotArea area{left,
                        middle,
                        minU,
                        kx,
                        ky,
                        left.value() - slack,
                        (Ext(0.95L) * W).value() + slack,
                        (Ext(0.05L) * H).value() - slack,
                        (Ext(0.95L) * H).value() + slack};
    const auto poleBranch = [&](bool mirror) {
        drawClippedBranch(canvas, curve, area, mirror, false);
    };
    if (pole) {
        poleBranch(false);
        poleBranch(true);
    } else {
        branch(false);
        branch(true);
    }

    // 9. Labels of the real axis, under each vertical grid line.
    const std::int64_t yLabel = yM + 10;
    for (const Ext u : gridU)
        drawText(canvas, X(u), yLabel, txt(u));

    // 10. Labels of the imaginary axis at the left edge, each one's top on its grid line.
    const auto label = [&](Ext v) { drawText(canvas, 2, Y(v), txt(v)); };
    for (int j = 0; j <= 5; ++j) {
        label(Ext(j) * stepy);
        label(Ext(-j) * stepy);
    }
}

DCurveView dCurveWholeView(const DCurve &curve) {
    const DCurvePole *pole =
        curve.pole && curve.U.size() == std::size_t{kDCurveSteps} + 1 ? &*curve.pole : nullptr;
    const double U0 = curve.U[0];
    const double minU = pole ? pole->minU : curve.minU;
    const double maxV = pole ? pole->maxV : curve.maxV;
    const double largestU = pole ? pole->maxU : curve.maxU;
    return {minU, largestU > U0 ? largestU : U0, -maxV, maxV};
}

void DrawDCurveView(Canvas &canvas, int width, int height, const DCurve &curve,
                    const DCurveView &view) {
    const Ext W = width;
    const Ext H = height;
    const QLocale locale;
    const auto txt = [&](Ext value) { return writeNumber(value.value(), locale); };
    const double kx = hold((Ext(view.maxU) - view.minU) / (Ext(0.9L) * W));
    const double ky = hold((Ext(view.maxV) - view.minV) / (Ext(0.9L) * H));
    const Ext left = Ext(0.05L) * W;
    // Y(v) = 0.95·H − (v − minV)/ky, written as middle − v/ky.
    const Ext middle = Ext(0.95L) * H + Ext(view.minV) / ky;
    const auto X = [&](Ext u) { return nearest(left + (u - view.minU) / kx); };
    const auto Y = [&](Ext v) { return nearest(middle - v / ky); };
    const int xL = low32(nearest(left));
    const int xR = low32(nearest(Ext(0.95L) * W));
    const int yT = low32(nearest(Ext(0.05L) * H));
    const int yB = low32(nearest(Ext(0.95L) * H));

    canvas.setPenColor(colors::black);
    canvas.setBrushColor(colors::white);
    canvas.FillRect(0, 0, width, height);
    canvas.TextOut(low32(nearest(Ext(0.7L) * W)), low32(nearest(Ext(0.05L) * H + 10)),
                   QStringLiteral("U(0) = ") + txt(curve.U[0]));

    canvas.setPenColor(colors::silver);
    // A line a billionth of a step beyond the view still marks its edge.
    const auto gridWithin = [](double low, double high) {
        const double step = extentStep(Ext(high) - low);
        return gridValuesWithin(low, high, step, Ext(step) * 1e-9L);
    };
    const std::vector<Ext> gridU = gridWithin(view.minU, view.maxU);
    const std::vector<Ext> gridV = gridWithin(view.minV, view.maxV);
    for (const Ext u : gridU) {
        const std::int64_t x = X(u);
        drawLine(canvas, x, yT, x, yB);
    }
    for (const Ext v : gridV) {
        const std::int64_t y = Y(v);
        drawLine(canvas, xL, y, xR, y);
    }

    canvas.setPenColor(colors::black);
    const bool zeroU = view.minU <= 0 && view.maxU >= 0;
    const bool zeroV = view.minV <= 0 && view.maxV >= 0;
    if (zeroU) {
        const std::int64_t x0 = X(0);
        drawLine(canvas, x0, yT, x0, yB);
    }
    if (zeroV) {
        const std::int64_t y0 = Y(0);
        drawLine(canvas, xL, y0, xR, y0);
    }

    canvas.setPenColor(colors::green);
    constexpr long double slack = 1e-6L;
    const PlotArea area{left,
                        middle,
                        view.minU,
                        kx,
                        ky,
                        left.value() - slack,
                        (Ext(0.95L) * W).value() + slack,
                        (Ext(0.05L) * H).value() - slack,
                        (Ext(0.95L) * H).value() + slack};
    drawClippedBranch(canvas, curve, area, false, true);
    drawClippedBranch(canvas, curve, area, true, true);

    // The real-axis labels 10 pixels under the zero line, or under the frame's top where the
    // zero line lies outside the view; the imaginary-axis ones at the left edge.
    const std::int64_t yLabel = (zeroV ? Y(0) : std::int64_t{yT}) + 10;
    for (const Ext u : gridU)
        drawText(canvas, X(u), yLabel, txt(u));
    for (const Ext v : gridV)
        drawText(canvas, 2, Y(v), txt(v));
}

QPointF DCurveMapping::place(double u, double v) const {
    return {static_cast<double>(left + (u - minU) / kx),
            static_cast<double>(bottom - (v - minV) / ky)};
}

std::optional<DCurveMapping> dCurveMapping(const DCurve &curve, int width, int height,
                                           const std::optional<DCurveView> &view) {
    if (curve.U.empty() || curve.U.size() != curve.V.size())
        return std::nullopt;
    const DCurveView shown = view ? *view : dCurveWholeView(curve);
    // The scales of the drawing, held as doubles as it holds them.
    const long double kx =
        static_cast<double>((static_cast<long double>(shown.maxU) - shown.minU) / (0.9L * width));
    const long double ky =
        static_cast<double>((static_cast<long double>(shown.maxV) - shown.minV) / (0.9L * height));
    if (!(kx > 0) || !(ky > 0) || !std::isfinite(kx) || !std::isfinite(ky))
        return std::nullopt;
    return DCurveMapping{0.05L * width, shown.minU, kx, 0.95L * height, shown.minV, ky};
}

void DrawStableIntervals(Canvas &canvas, int width, int height, const DCurve &curve,
                         const std::vector<GainInterval> &intervals,
                         const std::optional<DCurveView> &view) {
    const std::optional<DCurveMapping> mapping = dCurveMapping(curve, width, height, view);
    if (!mapping || intervals.empty())
        return;
    // The real axis's row as the drawing rounds it: the middle of the whole picture, or
    // 0.95·H + minV/ky within a view.
    const long double axisRow =
        view ? mapping->bottom + mapping->minV / mapping->ky : 0.5L * height;
    if (!(axisRow >= 0) || !(axisRow <= height - 1))
        return; // the real axis lies outside the view
    const std::int64_t y0 = nearest(Ext(axisRow));
    const long double lastColumn = width - 1;
    const auto column = [&](double m) {
        // Plain long doubles, as Ext computes, without its faults: a far end is merely off
        // the picture.
        return mapping->left + (static_cast<long double>(m) - mapping->minU) / mapping->kx;
    };
    canvas.setPenColor(kStableMarkColor);
    // A line leaves out its end pixel: the stretch's high column is drawn too.
    const auto thickLine = [&](std::int64_t from, std::int64_t to, std::int64_t y) {
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            drawLine(canvas, from, y + dy, to + 1, y + dy);
    };
    bool marked = false;
    for (const GainInterval &interval : intervals) {
        const long double low = interval.low ? column(*interval.low) : -INFINITY;
        const long double high = interval.high ? column(*interval.high) : INFINITY;
        if (!(high >= 0) || !(low <= lastColumn))
            continue; // wholly off the picture
        const std::int64_t from = low <= 0 ? 0 : nearest(Ext(low));
        const std::int64_t to = high >= lastColumn ? width - 1 : nearest(Ext(high));
        if (from > to)
            continue;
        thickLine(from, to, y0);
        marked = true;
    }
    if (!marked)
        return;
    // The legend at the bottom right, below the curve's usual extent.
    const std::int64_t x = nearest(Ext(0.7L) * Ext(width));
    const std::int64_t y = nearest(Ext(0.95L) * Ext(height)) - 24;
    thickLine(x, x + 20, y + 8);
    canvas.setPenColor(colors::black);
    drawText(canvas, x + 26, y, stableMarkLegend());
}

QString stableMarkLegend() {
    return QStringLiteral("устойчиво");
}

namespace {

// The words of a stretch of m: "m ≤ 0", "0 < m < 9,373", "m > 9,373", "любом m".
QString intervalWords(const GainInterval &interval, const QLocale &locale) {
    const auto number = [&](double v) { return writeRoundedNumber(v, 4, locale); };
    const QString below = interval.lowIncluded ? QStringLiteral(" ≤ ") : QStringLiteral(" < ");
    const QString above = interval.highIncluded ? QStringLiteral(" ≤ ") : QStringLiteral(" < ");
    if (interval.low && interval.high)
        return number(*interval.low) + below + QStringLiteral("m") + above + number(*interval.high);
    if (interval.low)
        return QStringLiteral("m") +
               (interval.lowIncluded ? QStringLiteral(" ≥ ") : QStringLiteral(" > ")) +
               number(*interval.low);
    if (interval.high)
        return QStringLiteral("m") + above + number(*interval.high);
    return QStringLiteral("любом m");
}

} // namespace

QString stableIntervalsDescription(const std::vector<GainInterval> &intervals,
                                   const QLocale &locale) {
    if (intervals.empty())
        return QStringLiteral(" Ни при каком вещественном m замкнутая система не устойчива.");
    QStringList stretches;
    for (const GainInterval &interval : intervals)
        stretches << QStringLiteral("при ") + intervalWords(interval, locale);
    return QStringLiteral(" Оранжевая полоса на вещественной оси с подписью «%1»: замкнутая "
                          "система устойчива %2.")
        .arg(stableMarkLegend(), stretches.join(QStringLiteral(" и ")));
}

QString dCurveDescription(const DCurve &curve, const QLocale &locale) {
    const auto number = [&](double v) { return writeRoundedNumber(v, 4, locale); };
    const std::size_t last = curve.U.size() - 1;
    // The ranges of the picture: of the curve away from the pole where a pole governs it.
    double minU = curve.minU;
    double maxU = curve.U[0];
    double maxV = curve.maxV;
    if (curve.pole) {
        minU = curve.pole->minU;
        maxU = curve.pole->maxU;
        maxV = curve.pole->maxV;
    } else {
        for (const double u : curve.U)
            maxU = std::fmax(maxU, u);
    }
    QString text =
        QStringLiteral("Зелёная кривая D-разбиения для частот от 0 до %1 и её зеркальное "
                       "отражение для отрицательных частот. По горизонтали действительная "
                       "часть U от %2 до %3, по вертикали мнимая часть V от %4 до %5. "
                       "При частоте 0 кривая проходит через точку U = %6, V = %7, при частоте "
                       "%1 через точки U = %8, V = ±%9. U(0) = %10.")
            .arg(writeNumber(kDCurveOmegaRange, locale), number(minU), number(maxU), number(-maxV),
                 number(maxV), number(curve.U[0]), number(curve.V[0]), number(curve.U[last]),
                 number(std::fabs(curve.V[last])))
            .arg(writeNumber(curve.U[0], locale));
    if (curve.pole)
        text += QStringLiteral(" Около частоты %1 у m(jω) полюс: там обе ветви уходят за край "
                               "рисунка, его масштаб взят по кривой вдали от полюса.")
                    .arg(number(curve.pole->omega));
    return text;
}

QString emptyDCurveDescription() {
    return QStringLiteral("Рисунок пуст.");
}

QString failedDCurveDescription(const QString &fault) {
    return QStringLiteral("Рисунок пуст: кривая не построена, ошибка: %1").arg(fault);
}

QString interruptedDCurveDescription(const DCurve &curve, const QString &fault,
                                     const QLocale &locale) {
    return QStringLiteral("Рисунок не закончен: построение кривой прервано ошибкой: %1 "
                          "U(0) = %2.")
        .arg(fault, writeNumber(curve.U[0], locale));
}

} // namespace kalvor
