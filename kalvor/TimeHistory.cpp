#include "TimeHistory.h"

#include "NumberText.h"

#include <kalvor/Arith.h>

#include <QApplication>
#include <QFile>
#include <QLocale>

#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace kalvor {

namespace {

bool fits32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
}

int to32(std::int64_t v) {
    return static_cast<int>(v);
}

// A line from (x0, y0) to (x1, y1), left out when one of its ends does not fit 32 bits.
void line(Canvas &canvas, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    if (!fits32(x0) || !fits32(y0) || !fits32(x1) || !fits32(y1))
        return;
    canvas.MoveTo(to32(x0), to32(y0));
    canvas.LineTo(to32(x1), to32(y1));
}

void text(Canvas &canvas, std::int64_t x, std::int64_t y, const QString &s) {
    if (fits32(x) && fits32(y))
        canvas.TextOut(to32(x), to32(y), s);
}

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

// xg(j) = nearest((j·0.09 + 0.05)·W): the vertical grid lines and the time labels.
std::int64_t gridX(int j, int W) {
    return nearest((Ext(j) * 0.09L + 0.05L) * W);
}

} // namespace

std::array<ChartSeries, 4> chartSeries(const double *x1, const double *x2, const double *y,
                                       const double *u) {
    return {ChartSeries{QStringLiteral("X1"), colors::green, x1},
            ChartSeries{QStringLiteral("X2"), colors::blue, x2},
            ChartSeries{QStringLiteral("Y"), colors::red, y},
            ChartSeries{QStringLiteral("U"), colors::yellow, u}};
}

ChartFrame chartFrame(int W, int H) {
    // 0.05·W and 0.95·W of any int lie well inside the 32-bit range.
    return {to32(nearest(Ext(0.05L) * W)), to32(nearest(Ext(0.95L) * W)),
            to32(nearest(Ext(0.05L) * H)), to32(nearest(Ext(0.95L) * H))};
}

void DrawTimeHistory(Canvas &canvas, int W, int H, double tEnd, std::int32_t N,
                     const std::array<ChartSeries, 4> &series, double min, double max,
                     const std::optional<ChartCaption> &caption) {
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
    auto pySample = [&](double v) {
        if (std::isfinite(v) && vy != 0) [[likely]]
            return roundCoordinate(Ext(bottomL - (v - minL) / vyL));
        return py(v);
    };

    for (int j = 0; j <= 10; ++j) {
        const std::int64_t x = gridX(j, W);
        line(canvas, x, frame.yT, x, frame.yB);
    }

    // Eleven lines from 0 towards max, whatever the sign of gstep, and the mirrored ones
    // while they stay above min.
    for (int k = 0; k <= 10; ++k) {
        const std::int64_t yUp = py(Ext(k) * gstep);
        line(canvas, frame.xL, yUp, frame.xR, yUp);
        const Ext down = Ext(-k) * gstep;
        if (down > Ext(min)) {
            const std::int64_t yDown = py(down);
            line(canvas, frame.xL, yDown, frame.xR, yDown);
        }
    }

    canvas.setPenColor(colors::black);
    line(canvas, frame.xL, frame.yT, frame.xL, frame.yB);
    // The height of value 0, from max rather than through py(0).
    const std::int64_t yz = nearest(Ext(0.05L) * H + Ext(max) / vy);
    line(canvas, frame.xL, yz, frame.xR, yz);

    // px(i) = nearest(0.05·W + i·dt / kx), the same for the four curves: computed while the
    // first one is drawn and kept for the others (recomputed when there is no room to keep
    // them, or one does not fit 32 bits).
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
    std::unique_ptr<std::int32_t[]> kept(
        new (std::nothrow) std::int32_t[static_cast<std::size_t>(N < 0 ? 0 : N) + 1]);
    bool keptValid = false;

    const std::int64_t xLeg = nearest(Ext(0.8L) * W);
    const std::int64_t ySq = nearest(Ext(0.05L) * W); // from the width, as designed
    for (int s = 0; s < 4; ++s) {
        const ChartSeries &entry = series[static_cast<std::size_t>(s)];
        const double *samples = entry.samples;
        const std::int64_t y0 = pySample(samples[0]);
        // A sample whose place does not fit 32 bits breaks the curve: the next one that
        // fits is moved to, not drawn to.
        bool penDown = fits32(y0);
        if (penDown)
            canvas.MoveTo(frame.xL, to32(y0));
        canvas.setPenColor(entry.color);
        auto point = [&](std::int64_t x, std::int64_t y) {
            if (fits32(x) && fits32(y)) [[likely]] {
                if (penDown) [[likely]]
                    canvas.LineTo(to32(x), to32(y));
                else
                    canvas.MoveTo(to32(x), to32(y));
                penDown = true;
            } else {
                penDown = false;
            }
        };
        if (keptValid) {
            for (std::int32_t i = 1; i <= N; ++i)
                point(kept[static_cast<std::size_t>(i)], pySample(samples[i]));
        } else {
            const bool keep = s == 0 && kept;
            keptValid = keep;
            for (std::int32_t i = 1; i <= N; ++i) {
                const std::int64_t x = px(i);
                if (keep) {
                    kept[static_cast<std::size_t>(i)] = to32(x);
                    keptValid = keptValid && fits32(x);
                }
                point(x, pySample(samples[i]));
            }
        }
        const std::int64_t top = ySq + 20 * s;
        if (fits32(xLeg + 10) && fits32(top + 10))
            canvas.Rectangle(to32(xLeg), to32(top), to32(xLeg + 10), to32(top + 10));
        text(canvas, xLeg + 15, std::int64_t{frame.yT} + 10 + 20 * s, entry.legend);
    }

    canvas.setPenColor(colors::black);
    if (caption)
        canvas.TextOut(caption->x, caption->y, caption->text);

    for (int j = 0; j <= 10; ++j)
        text(canvas, gridX(j, W), yz + 10, writeNumber((Ext(j) * 0.1L * tEnd).value(), locale));

    for (int k = 0; k <= 10; ++k) {
        const Ext up = Ext(k) * gstep;
        text(canvas, 2, py(up), writeNumber(up.value(), locale));
        const Ext down = Ext(-k) * gstep;
        if (down > Ext(min))
            text(canvas, 2, py(down), writeNumber(down.value(), locale));
    }
}

void DrawTimeHistory(PaintBox &box, Canvas *recorder, double tEnd, std::int32_t N,
                     const std::array<ChartSeries, 4> &series, double min, double max,
                     const std::optional<ChartCaption> &caption) {
    PaintBox::Drawing drawing = box.beginDrawing();
    if (recorder) {
        CanvasPair both(drawing.canvas(), *recorder);
        DrawTimeHistory(both, box.width(), box.height(), tEnd, N, series, min, max, caption);
    } else {
        DrawTimeHistory(drawing.canvas(), box.width(), box.height(), tEnd, N, series, min, max,
                        caption);
    }
}

void CanvasPair::setPenColor(const QColor &color) {
    first_.setPenColor(color);
    second_.setPenColor(color);
}

void CanvasPair::setBrushColor(const QColor &color) {
    first_.setBrushColor(color);
    second_.setBrushColor(color);
}

void CanvasPair::FillRect(int left, int top, int right, int bottom) {
    first_.FillRect(left, top, right, bottom);
    second_.FillRect(left, top, right, bottom);
}

void CanvasPair::MoveTo(int x, int y) {
    first_.MoveTo(x, y);
    second_.MoveTo(x, y);
}

void CanvasPair::LineTo(int x, int y) {
    first_.LineTo(x, y);
    second_.LineTo(x, y);
}

void CanvasPair::Rectangle(int left, int top, int right, int bottom) {
    first_.Rectangle(left, top, right, bottom);
    second_.Rectangle(left, top, right, bottom);
}

void CanvasPair::TextOut(int x, int y, const QString &text) {
    first_.TextOut(x, y, text);
    second_.TextOut(x, y, text);
}

namespace {

// The first number in a small text file, or nullopt.
std::optional<std::uint64_t> readCount(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const std::uint64_t value = file.readAll().trimmed().toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Room left under a limit, given the files holding the limit and the current use.
std::optional<std::uint64_t> roomUnder(const QString &limitPath, const QString &usagePath) {
    const auto limit = readCount(limitPath); // "max" (no limit) does not read as a number
    const auto usage = readCount(usagePath);
    if (!limit || !usage)
        return std::nullopt;
    return *limit > *usage ? *limit - *usage : 0;
}

} // namespace

std::uint64_t availableMemory() {
    std::uint64_t available = 0;
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    // Read whole: /proc files have no size, so reading line by line until atEnd() stops at once.
    if (meminfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray &lineText : meminfo.readAll().split('\n')) {
            // "MemAvailable:   24378432 kB"
            if (!lineText.startsWith("MemAvailable:"))
                continue;
            const QList<QByteArray> fields = lineText.simplified().split(' ');
            bool ok = false;
            const std::uint64_t kib = fields.size() >= 2 ? fields[1].toULongLong(&ok) : 0;
            if (ok && kib <= std::numeric_limits<std::uint64_t>::max() / 1024)
                available = kib * 1024;
            break;
        }
    }
    for (const auto &room :
         {roomUnder(QStringLiteral("/sys/fs/cgroup/memory.max"),
                    QStringLiteral("/sys/fs/cgroup/memory.current")),
          roomUnder(QStringLiteral("/sys/fs/cgroup/memory/memory.limit_in_bytes"),
                    QStringLiteral("/sys/fs/cgroup/memory/memory.usage_in_bytes"))}) {
        if (room && *room < available)
            available = *room;
    }
    return available;
}

bool seriesFit(int count, std::int32_t N, std::uint64_t available) {
    if (count <= 0)
        return true;
    const std::uint64_t elements = static_cast<std::uint64_t>(N < 0 ? 0 : N) + 1;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(elements, sizeof(double), &bytes) ||
        __builtin_mul_overflow(bytes, static_cast<std::uint64_t>(count), &bytes))
        return false;
    return bytes <= available / 4 * 3;
}

void checkSeriesMemory(int count, std::int32_t N) {
    if (!seriesFit(count, N, availableMemory()))
        throw std::bad_alloc();
}

namespace {
std::int64_t seriesObtained = 0;
std::int64_t seriesAlive = 0;
} // namespace

SeriesArray::SeriesArray(std::int32_t N)
    : data_(std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(N < 0 ? 0 : N) + 1)) {
    ++seriesObtained;
    ++seriesAlive;
}

SeriesArray::~SeriesArray() {
    --seriesAlive;
}

std::int64_t SeriesArray::obtained() {
    return seriesObtained;
}

std::int64_t SeriesArray::alive() {
    return seriesAlive;
}

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace kalvor
