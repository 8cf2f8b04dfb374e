#include "TimeHistory.h"

#include "GridSteps.h"
#include "NumberText.h"

#include <kalvor/Arith.h>

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace kalvor {

namespace {

// nearest() of the shared arithmetic, with the rounding done in line rather than by a call
// into libm: the curves round two coordinates per sample. The same range check, the same
// rounding (the FPU's, to nearest with halves to even).
inline std::int64_t roundCoordinate(Ext x) {
#if defined(__x86_64__) || defined(__i386__)
    constexpr long double two63 = 9223372036854775808.0L;
    const long double v = x.value();
    if (!(v >= -two63 && v < two63)) [[unlikely]]
        raiseFault(FpFault::InvalidOperation);
    long long rounded;
    __asm__("fistpll %0" : "=m"(rounded) : "t"(v) : "st");
    return rounded;
#else
    return nearest(x);
#endif
}

// roundCoordinate of a value that is not NaN, checked after the rounding: the FPU gives the
// integer indefinite, −2^63, for any value beyond the 64-bit range, so only that result is
// looked at again. One integer comparison instead of two of extended values.
inline std::int64_t roundFiniteCoordinate(long double v) {
#if defined(__x86_64__) || defined(__i386__)
    long long rounded;
    __asm__("fistpll %0" : "=m"(rounded) : "t"(v) : "st");
    if (rounded == INT64_MIN) [[unlikely]]
        return roundCoordinate(Ext(v)); // −2^63 itself, or the fault of a value beyond it
    return rounded;
#else
    return roundCoordinate(Ext(v));
#endif
}

// xg(j) = nearest((j·0.09 + 0.05)·W): the vertical grid lines and the time labels.
std::int64_t gridX(int j, int W) {
    return nearest((Ext(j) * 0.09L + 0.05L) * W);
}

// The x positions of the curves' samples 1..N, kept as runs of equal positions: they never
// decrease (or never increase), and a plot is a few hundred pixels wide, so there are few
// runs whatever N. Positions that do not fit 32 bits, or more runs than kMaxRuns (or than
// memory gives), are not kept: the curves then compute their positions again.
class KeptPositions {
public:
    // Keeps the position x of sample i, the sample after the last one kept; false (and
    // nothing kept from then on) when it cannot be kept.
    bool keep(std::int32_t i, std::int64_t x) {
        if (!valid_)
            return false;
        if (!fitsPixel(x))
            return valid_ = false;
        const std::int32_t position = low32(x);
        if (!runs_.empty() && runs_.back().x == position) {
            runs_.back().last = i;
            return true;
        }
        if (runs_.size() == kMaxRuns)
            return valid_ = false;
        try {
            runs_.push_back({position, i});
        } catch (const std::bad_alloc &) {
            return valid_ = false;
        }
        return true;
    }

    // Calls draw(i, x) for the kept samples in order.
    template <class Draw> void forEach(const Draw &draw) const {
        std::int32_t i = 1;
        for (const Run &run : runs_)
            for (; i <= run.last; ++i)
                draw(i, run.x);
    }

private:
    struct Run {
        std::int32_t x;    // the position of the samples of this run
        std::int32_t last; // the last sample of the run; it starts after the last of the one before
    };
    static constexpr std::size_t kMaxRuns = std::size_t{1} << 16;

    std::vector<Run> runs_;
    bool valid_ = true;
};

// The values of the horizontal grid lines and their labels, in drawing order. As designed,
// for k = 0..10 the line k·gstep and, while it stays above min, the line (−k)·gstep. Where
// that grid labels nothing but 0 (n = 0) or its labels within min..max span less than half
// of that range (samples mostly or all below zero), the lines stand instead at the multiples
// of a round step of about a tenth of max − min (extentStep) that lie within min..max (up to
// a billionth of the step, so that multiples at the range's ends are not lost to the rounding
// of the step). Equal
// min and max keep the designed grid, whose first line then faults.
std::vector<Ext> valueGrid(double min, double max, std::int64_t n, double gstep) {
    std::vector<Ext> designed;
    for (int k = 0; k <= 10; ++k) {
        designed.push_back(Ext(k) * gstep);
        const Ext down = Ext(-k) * gstep;
        if (down > Ext(min))
            designed.push_back(down);
    }
    if (!(max > min))
        return designed;
    const Ext range = Ext(max) - min;
    if (n != 0) {
        bool any = false;
        Ext lowest = 0, highest = 0;
        for (const Ext v : designed) {
            if (v < Ext(min) || v > Ext(max))
                continue;
            lowest = any ? std::min(lowest, v) : v;
            highest = any ? std::max(highest, v) : v;
            any = true;
        }
        if (any && (highest - lowest) * Ext(2) >= range)
            return designed;
    }
    // 20·range must round to a 64-bit integer.
    if (!(Ext(20) * range < Ext(9.2e18L)))
        return designed;
    const double step = extentStep(range);
    if (!(step > 0)) // a range of a few subnormal values
        return designed;
    // A line a billionth of a step beyond the range still marks its end.
    return gridValuesWithin(min, max, step, Ext(step) * 1e-9L);
}

} // namespace

std::array<ChartSeries, 4> chartSeries(const double *x1, const double *x2, const double *y,
                                       const double *u) {
    return {ChartSeries{QStringLiteral("X1"), colors::green, x1, QStringLiteral("Зелёная"),
                        QStringLiteral("переменная состояния x1")},
            ChartSeries{QStringLiteral("X2"), colors::blue, x2, QStringLiteral("Синяя"),
                        QStringLiteral("переменная состояния x2")},
            ChartSeries{QStringLiteral("Y"), colors::red, y, QStringLiteral("Красная"),
                        QStringLiteral("выход объекта y")},
            ChartSeries{QStringLiteral("U"), colors::yellow, u, QStringLiteral("Жёлтая"),
                        QStringLiteral("управляющий сигнал u")}};
}

QString chartDescription(double tEnd, std::int32_t N, const std::array<ChartSeries, 4> &series,
                         const std::optional<ChartCaption> &caption, const QLocale &locale,
                         WorkProgress *progress) {
    const auto number = [&](double v) { return writeRoundedNumber(v, 4, locale); };
    const std::int32_t last = N < 0 ? 0 : N;
    QString text = QStringLiteral("Время от 0 до %1, шагов: %2.")
                       .arg(writeNumber(tEnd, locale), QString::number(N));
    const std::int64_t samples = 4 * (std::int64_t{last} + 1);
    std::int64_t read = 0;
    for (const ChartSeries &entry : series) {
        double low = entry.samples[0];
        double high = entry.samples[0];
        for (std::int32_t i = 1; i <= last; ++i) {
            reportEveryBlock(progress, read + i, samples);
            low = std::fmin(low, entry.samples[i]);
            high = std::fmax(high, entry.samples[i]);
        }
        text += QStringLiteral(" %1 кривая %2, %3: в начале %4, в конце %5, значения от %6 до %7.")
                    .arg(entry.colorName, entry.legend, entry.meaning, number(entry.samples[0]),
                         number(entry.samples[last]), number(low), number(high));
        read += std::int64_t{last} + 1;
    }
    if (caption)
        text += QStringLiteral(" Надпись: %1.").arg(caption->text);
    return text;
}

QString emptyChartDescription() {
    return QStringLiteral("Рисунок пуст: график строится кнопкой «Рассчитать» или клавишей F5.");
}

QString interruptedChartDescription() {
    return QStringLiteral("Рисунок не закончен: построение графика прервано ошибкой.");
}

ChartFrame chartFrame(int W, int H) {
    // 0.05·W and 0.95·W of any int lie well inside the 32-bit range.
    return {low32(nearest(Ext(0.05L) * W)), low32(nearest(Ext(0.95L) * W)),
            low32(nearest(Ext(0.05L) * H)), low32(nearest(Ext(0.95L) * H))};
}

void DrawTimeHistory(Canvas &canvas, int W, int H, double tEnd, std::int32_t N,
                     const std::array<ChartSeries, 4> &series, double min, double max,
                     const std::optional<ChartCaption> &caption, WorkProgress *progress) {
    const QLocale locale;
    const ChartFrame frame = chartFrame(W, H);

    // Scales: time and value per pixel.
    const double kx = hold(Ext(tEnd) / (Ext(0.9L) * W));
    const double vy = hold((Ext(max) - min) / (Ext(0.9L) * H));

    canvas.setPenColor(colors::black);
    canvas.setBrushColor(colors::white);
    canvas.FillRect(0, 0, W, H);

    const double dt = hold(Ext(tEnd) / N);

    canvas.setPenColor(colors::silver);
    const std::int64_t n = nearest(Ext(20) * max);
    const double gstep = hold(Ext(n) / 200);

    // py(v) = nearest(0.95·H − (v − min) / vy), v at extended precision.
    const Ext bottom = Ext(0.95L) * H;
    auto py = [&](Ext v) { return roundCoordinate(bottom - (v - min) / vy); };
    // The same for a sample, the form the curves take. From finite operands and a non-zero
    // divisor none of its operations can fault (the quotient stays far inside the extended
    // range), so there it runs in plain extended arithmetic without the checks of Ext; any
    // other sample goes through Ext and faults as it must.
    const long double bottomL = bottom.value();
    const long double minL = min;
    const long double vyL = vy;
    // The operands are copied into the closure: the loops keep them in registers.
    auto pySample = [bottomL, minL, vyL, vy, &py](double v) {
        if (std::isfinite(v) && vy != 0) [[likely]]
            return roundFiniteCoordinate(bottomL - (v - minL) / vyL);
        return py(v);
    };

    for (int j = 0; j <= 10; ++j) {
        const std::int64_t x = gridX(j, W);
        drawLine(canvas, x, frame.yT, x, frame.yB);
    }

    const std::vector<Ext> gridValues = valueGrid(min, max, n, gstep);
    for (const Ext v : gridValues) {
        const std::int64_t y = py(v);
        drawLine(canvas, frame.xL, y, frame.xR, y);
    }

    canvas.setPenColor(colors::black);
    drawLine(canvas, frame.xL, frame.yT, frame.xL, frame.yB);
    // The height of value 0, from max rather than through py(0).
    const std::int64_t yz = nearest(Ext(0.05L) * H + Ext(max) / vy);
    drawLine(canvas, frame.xL, yz, frame.xR, yz);

    // px(i) = nearest(0.05·W + i·dt / kx), the same for the four curves: computed while the
    // first one is drawn and kept for the others (recomputed when they cannot be kept, see
    // KeptPositions).
    const Ext left = Ext(0.05L) * W;
    // As for pySample: with kx not 0 nothing here can fault.
    const long double leftL = left.value();
    const long double dtL = dt;
    const long double kxL = kx;
    auto px = [&](std::int32_t i) {
        if (kx != 0) [[likely]]
            return roundCoordinate(Ext(leftL + i * dtL / kxL));
        return roundCoordinate(left + Ext(i) * dt / kx);
    };
    KeptPositions kept;
    bool keptValid = false;

    const std::int64_t xLeg = nearest(Ext(0.8L) * W);
    const std::int64_t ySq = nearest(Ext(0.05L) * W); // from the width, as designed
    // How far the curves are, in units of work: a sample of the first curve, which computes
    // the positions that the others take as kept, counts 7; one of the others 5.
    const std::int64_t samplesPerCurve = N < 0 ? 0 : N;
    const std::int64_t curveWork = (7 + 3 * 5) * samplesPerCurve;
    for (int s = 0; s < 4; ++s) {
        const ChartSeries &entry = series[static_cast<std::size_t>(s)];
        const double *samples = entry.samples;
        const std::int64_t weight = s == 0 ? 7 : 5;
        const std::int64_t doneBefore = s == 0 ? 0 : (7 + 5 * (s - 1)) * samplesPerCurve;
        BlockCurvePath curve(canvas);
        curve.to(frame.xL, pySample(samples[0]));
        canvas.setPenColor(entry.color);
        if (keptValid) {
            kept.forEach([&](std::int32_t i, std::int32_t x) {
                reportEveryBlock(progress, i, doneBefore + weight * i, curveWork);
                curve.to(x, pySample(samples[i]));
            });
        } else {
            keptValid = s == 0;
            for (std::int32_t i = 1; i <= N; ++i) {
                reportEveryBlock(progress, i, doneBefore + weight * i, curveWork);
                const std::int64_t x = px(i);
                if (keptValid)
                    keptValid = kept.keep(i, x);
                curve.to(x, pySample(samples[i]));
            }
        }
        curve.flush();
        const std::int64_t top = ySq + 20 * s;
        if (fitsPixel(xLeg + 10) && fitsPixel(top + 10))
            canvas.Rectangle(low32(xLeg), low32(top), low32(xLeg + 10), low32(top + 10));
        drawText(canvas, xLeg + 15, std::int64_t{frame.yT} + 10 + 20 * s, entry.legend);
    }

    canvas.setPenColor(colors::black);
    if (caption)
        canvas.TextOut(caption->x, caption->y, caption->text);

    for (int j = 0; j <= 10; ++j)
        drawText(canvas, gridX(j, W), yz + 10, writeNumber((Ext(j) * 0.1L * tEnd).value(), locale));

    for (const Ext v : gridValues)
        drawText(canvas, 2, py(v), writeNumber(v.value(), locale));
}

void DrawTimeHistory(QImage &picture, const QFont &font, int W, int H, Canvas *recorder,
                     double tEnd, std::int32_t N, const std::array<ChartSeries, 4> &series,
                     double min, double max, const std::optional<ChartCaption> &caption,
                     WorkProgress *progress) {
    ImageCanvas canvas(picture, font);
    if (recorder) {
        CanvasPair both(canvas, *recorder);
        DrawTimeHistory(both, W, H, tEnd, N, series, min, max, caption, progress);
    } else {
        DrawTimeHistory(canvas, W, H, tEnd, N, series, min, max, caption, progress);
    }
}

} // namespace kalvor
