#include "ChartView.h"

#include "GridSteps.h"
#include "NumberText.h"

#include <kalvor/Arith.h>

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kalvor {

namespace {

// The view's scales in extended precision: x = left + (t − tMin)/kx, y = bottom − (v − vMin)/ky.
struct ViewScale {
    long double left, tMin, kx, bottom, vMin, ky;

    ViewScale(const ChartView &view, int W, int H)
        : left(0.05L * W), tMin(view.tMin),
          kx((static_cast<long double>(view.tMax) - view.tMin) / (0.9L * W)), bottom(0.95L * H),
          vMin(view.vMin), ky((static_cast<long double>(view.vMax) - view.vMin) / (0.9L * H)) {}
    long double x(long double t) const { return left + (t - tMin) / kx; }
    long double y(long double v) const { return bottom - (v - vMin) / ky; }
};

// A rounded coordinate of a place known to lie near the box.
int pixel(long double coordinate) {
    return static_cast<int>(std::lrint(std::clamp(coordinate, -1.0e9L, 1.0e9L)));
}

// A curve clipped to the plot frame (Liang–Barsky): each segment is cut to the frame, and the
// pen goes on from where the last segment ended when it ended inside.
class ClippedCurve {
public:
    ClippedCurve(Canvas &canvas, const ChartFrame &frame) : canvas_(canvas), frame_(frame) {}

    void to(long double x, long double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) {
            hasLast_ = false;
            penDown_ = false;
            return;
        }
        if (hasLast_)
            segment(lastX_, lastY_, x, y);
        lastX_ = x;
        lastY_ = y;
        hasLast_ = true;
    }

private:
    void segment(long double x0, long double y0, long double x1, long double y1) {
        long double t0 = 0, t1 = 1;
        const long double dx = x1 - x0, dy = y1 - y0;
        const long double p[] = {-dx, dx, -dy, dy};
        const long double q[] = {x0 - frame_.xL, frame_.xR - x0, y0 - frame_.yT, frame_.yB - y0};
        for (int k = 0; k < 4; ++k) {
            if (p[k] == 0) {
                if (q[k] < 0) {
                    penDown_ = false;
                    return;
                }
                continue;
            }
            const long double r = q[k] / p[k];
            if (p[k] < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
        }
        if (t0 > t1) {
            penDown_ = false;
            return;
        }
        const QPoint from(pixel(x0 + t0 * dx), pixel(y0 + t0 * dy));
        const QPoint to(pixel(x0 + t1 * dx), pixel(y0 + t1 * dy));
        if (!penDown_ || penAt_ != from)
            canvas_.MoveTo(from.x(), from.y());
        canvas_.LineTo(to.x(), to.y());
        penAt_ = to;
        penDown_ = t1 >= 1; // left the frame: the next piece starts afresh
    }

    Canvas &canvas_;
    ChartFrame frame_;
    long double lastX_ = 0, lastY_ = 0;
    bool hasLast_ = false;
    QPoint penAt_;
    bool penDown_ = false;
};

// Draws one series of N+1 samples over 0..tEnd within the view, only the samples that lie
// within its time span and one on either side.
void drawSeries(Canvas &canvas, const ChartFrame &frame, const ViewScale &scale,
                const ChartView &view, double tEnd, std::int32_t N, const double *samples) {
    if (!samples || N < 0)
        return;
    std::int64_t first = 0, last = N;
    const long double dt = N > 0 ? static_cast<long double>(tEnd) / N : 0.0L;
    if (dt > 0) {
        first = static_cast<std::int64_t>(
            std::clamp(std::floor(view.tMin / dt) - 1, 0.0L, static_cast<long double>(N)));
        last = static_cast<std::int64_t>(
            std::clamp(std::ceil(view.tMax / dt) + 1, 0.0L, static_cast<long double>(N)));
    }
    ClippedCurve curve(canvas, frame);
    for (std::int64_t i = first; i <= last; ++i)
        curve.to(scale.x(i * dt), scale.y(samples[i]));
}

bool soundExtent(double low, double high) {
    const double extent = high - low;
    return std::isfinite(low) && std::isfinite(high) && std::isfinite(extent) &&
           extent > 1e-12 * std::max(std::fabs(low), std::fabs(high)) && extent > 1e-200 &&
           extent < 1e15;
}

} // namespace

bool isDrawableView(const ChartView &view) {
    return soundExtent(view.tMin, view.tMax) && soundExtent(view.vMin, view.vMax);
}

QColor keptColor(const QColor &color, int age) {
    // Half way to white for the chart kept last, then a tenth further for each older one.
    const double towardsWhite = std::min(0.5 + 0.1 * std::max(age, 0), 0.8);
    const auto channel = [&](int c) {
        return static_cast<int>(std::lround(c + (255 - c) * towardsWhite));
    };
    return QColor(channel(color.red()), channel(color.green()), channel(color.blue()));
}

ChartView comparisonView(double tEnd, double min, double max, const std::vector<KeptCurves> &kept) {
    ChartView view{std::min(0.0, tEnd), std::max(0.0, tEnd), min, max};
    for (const KeptCurves &curves : kept) {
        view.tMin = std::min(view.tMin, std::min(0.0, curves.tEnd));
        view.tMax = std::max(view.tMax, std::max(0.0, curves.tEnd));
        for (const ChartSeries &entry : curves.series)
            for (std::int32_t i = 0; i <= curves.N && entry.samples; ++i)
                if (std::isfinite(entry.samples[i])) {
                    view.vMin = std::min(view.vMin, entry.samples[i]);
                    view.vMax = std::max(view.vMax, entry.samples[i]);
                }
    }
    return view;
}

QPointF chartViewPlace(const ChartView &view, int W, int H, double t, double v) {
    const ViewScale scale(view, W, H);
    return QPointF(static_cast<double>(scale.x(t)), static_cast<double>(scale.y(v)));
}

double chartViewTime(const ChartView &view, int W, double x) {
    const ViewScale scale(view, W, 1);
    return static_cast<double>(scale.tMin + (x - scale.left) * scale.kx);
}

void DrawTimeHistoryView(Canvas &canvas, int W, int H, double tEnd, std::int32_t N,
                         const std::array<ChartSeries, 4> &series, const ChartView &view,
                         const std::optional<ChartCaption> &caption,
                         const std::vector<KeptCurves> &kept) {
    const QLocale locale;
    canvas.setPenColor(colors::black);
    canvas.setBrushColor(colors::white);
    canvas.FillRect(0, 0, W, H);
    if (!isDrawableView(view))
        return;
    const ChartFrame frame = chartFrame(W, H);
    const ViewScale scale(view, W, H);

    const double timeStep = extentStep(Ext(view.tMax) - view.tMin);
    const double valueStep = extentStep(Ext(view.vMax) - view.vMin);
    // A line a billionth of a step beyond the view still marks its end.
    const std::vector<Ext> times =
        gridValuesWithin(view.tMin, view.tMax, timeStep, Ext(timeStep) * 1e-9L);
    const std::vector<Ext> values =
        gridValuesWithin(view.vMin, view.vMax, valueStep, Ext(valueStep) * 1e-9L);

    canvas.setPenColor(colors::silver);
    for (const Ext t : times) {
        const int x = pixel(scale.x(t.value()));
        drawLine(canvas, x, frame.yT, x, frame.yB);
    }
    for (const Ext v : values) {
        const int y = pixel(scale.y(v.value()));
        drawLine(canvas, frame.xL, y, frame.xR, y);
    }

    canvas.setPenColor(colors::black);
    const bool timeAxis = view.tMin <= 0 && 0 <= view.tMax;
    const bool zeroLine = view.vMin <= 0 && 0 <= view.vMax;
    if (timeAxis) {
        const int x = pixel(scale.x(0));
        drawLine(canvas, x, frame.yT, x, frame.yB);
    }
    const int yz = pixel(scale.y(0));
    if (zeroLine)
        drawLine(canvas, frame.xL, yz, frame.xR, yz);

    // The kept charts beneath, the oldest first, so the one kept last lies nearest the curves.
    for (std::size_t k = kept.size(); k-- > 0;) {
        for (const ChartSeries &entry : kept[k].series) {
            canvas.setPenColor(keptColor(entry.color, static_cast<int>(k)));
            drawSeries(canvas, frame, scale, view, kept[k].tEnd, kept[k].N, entry.samples);
        }
    }

    const int xLeg = low32(nearest(Ext(0.8L) * W));
    const int ySq = low32(nearest(Ext(0.05L) * W)); // from the width, as the whole chart
    for (int s = 0; s < 4; ++s) {
        const ChartSeries &entry = series[static_cast<std::size_t>(s)];
        canvas.setPenColor(entry.color);
        drawSeries(canvas, frame, scale, view, tEnd, N, entry.samples);
        canvas.Rectangle(xLeg, ySq + 20 * s, xLeg + 10, ySq + 20 * s + 10);
        canvas.TextOut(xLeg + 15, frame.yT + 10 + 20 * s, entry.legend);
    }
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const int row = 4 + static_cast<int>(k);
        canvas.setPenColor(keptColor(colors::red, static_cast<int>(k)));
        canvas.Rectangle(xLeg, ySq + 20 * row, xLeg + 10, ySq + 20 * row + 10);
        canvas.TextOut(xLeg + 15, frame.yT + 10 + 20 * row, kept[k].legend);
    }

    canvas.setPenColor(colors::black);
    if (caption)
        canvas.TextOut(caption->x, caption->y, caption->text);

    // The time labels under the zero line, or under the frame where the zero line is not
    // shown or lies too low for them.
    const int labelY = zeroLine ? std::min(yz + 10, frame.yB + 2) : frame.yB + 2;
    for (const Ext t : times)
        canvas.TextOut(pixel(scale.x(t.value())), labelY, writeNumber(t.value(), locale));
    for (const Ext v : values)
        canvas.TextOut(2, pixel(scale.y(v.value())), writeNumber(v.value(), locale));
}

} // namespace kalvor
