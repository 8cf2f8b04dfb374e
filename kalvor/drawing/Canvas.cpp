#include "Canvas.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kalvor {

namespace {

// Exact intermediate products of 32-bit coordinate differences (up to 2^33 · 2^33).
__extension__ typedef __int128 Wide;

Wide floorDiv(Wide a, Wide b) { // b > 0
    const Wide q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

Wide ceilDiv(Wide a, Wide b) { // b > 0
    const Wide q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

bool is32BitRgb(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

ImageCanvas::ImageCanvas(QImage &image, const QFont &font) : image_(image), font_(font) {
    if (!image_.isNull() && !is32BitRgb(image_.format()))
        image_.convertTo(QImage::Format_ARGB32_Premultiplied);
    pen_ = pixelOf(colors::black);
    brush_ = pixelOf(colors::white);
    scale_ = image_.isNull() ? 1.0 : image_.devicePixelRatio();
}

std::int64_t ImageCanvas::device(int v) const {
    if (scale_ == 1.0)
        return v;
    return std::llround(static_cast<double>(v) * scale_);
}

std::uint32_t ImageCanvas::pixelOf(const QColor &color) const {
    const QRgb rgba = color.rgba();
    switch (image_.format()) {
    case QImage::Format_ARGB32_Premultiplied:
        return qPremultiply(rgba);
    case QImage::Format_RGB32:
        return 0xff000000u | rgba;
    default:
        return rgba;
    }
}

void ImageCanvas::fillSpan(std::int64_t left, std::int64_t top, std::int64_t right,
                           std::int64_t bottom, std::uint32_t pixel) {
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, image_.width());
    bottom = std::min<std::int64_t>(bottom, image_.height());
    if (right <= left || bottom <= top)
        return;
    const std::int64_t stride = image_.bytesPerLine() / 4;
    std::uint32_t *row = reinterpret_cast<std::uint32_t *>(image_.bits()) + top * stride;
    const auto count = static_cast<std::size_t>(right - left);
    // A pixel of four equal bytes (white, black, transparent) is set by memset, which fills
    // many bytes a store; others one at a time.
    const bool equalBytes = pixel == (pixel & 0xffu) * 0x01010101u;
    for (std::int64_t y = top; y < bottom; ++y, row += stride) {
        if (equalBytes)
            std::memset(row + left, static_cast<int>(pixel & 0xffu), count * sizeof pixel);
        else
            std::fill(row + left, row + right, pixel);
    }
}

void ImageCanvas::FillRect(int left, int top, int right, int bottom) {
    fillSpan(device(left), device(top), device(right), device(bottom), brush_);
}

void ImageCanvas::MoveTo(int x, int y) {
    x_ = x;
    y_ = y;
}

void ImageCanvas::LineTo(int x, int y) {
    drawLine(device(x_), device(y_), device(x), device(y));
    x_ = x;
    y_ = y;
}

void ImageCanvas::PolylineTo(const int *xs, const int *ys, std::size_t count) {
    if (count == 0)
        return;
    if (scale_ == 1.0) // logical pixels are device pixels: no conversion per point
        polyline(xs, ys, count, [](int v) { return std::int64_t{v}; });
    else
        polyline(xs, ys, count, [this](int v) { return device(v); });
    x_ = xs[count - 1];
    y_ = ys[count - 1];
}

template <class Device>
void ImageCanvas::polyline(const int *xs, const int *ys, std::size_t count, const Device &device) {
    // The lines within one column are vertical: each covers its start and the pixels towards
    // its end, the end left out, and each starts where the one before ended, so together they
    // cover one span, [top, bottom]. Pixels are set, not blended: the order does not matter.
    std::int64_t x = device(x_);
    std::int64_t y = device(y_);
    std::int64_t top = INT64_MAX;
    std::int64_t bottom = INT64_MIN;
    for (std::size_t k = 0; k < count; ++k) {
        const std::int64_t nextX = device(xs[k]);
        const std::int64_t nextY = device(ys[k]);
        if (nextX == x) [[likely]] {
            if (nextY > y) {
                top = std::min(top, y);
                bottom = std::max(bottom, nextY - 1);
            } else if (nextY < y) {
                top = std::min(top, nextY + 1);
                bottom = std::max(bottom, y);
            }
        } else {
            fillColumn(x, top, bottom);
            top = INT64_MAX;
            bottom = INT64_MIN;
            drawLine(x, y, nextX, nextY);
        }
        x = nextX;
        y = nextY;
    }
    fillColumn(x, top, bottom);
}

void ImageCanvas::fillColumn(std::int64_t x, std::int64_t top, std::int64_t bottom) {
    top = std::max<std::int64_t>(top, 0);
    bottom = std::min<std::int64_t>(bottom, std::int64_t{image_.height()} - 1);
    if (top > bottom || x < 0 || x >= image_.width())
        return;
    const std::int64_t stride = image_.bytesPerLine() / 4;
    std::uint32_t *p = reinterpret_cast<std::uint32_t *>(image_.bits()) + top * stride + x;
    const std::uint32_t pixel = pen_;
    for (std::int64_t row = top; row <= bottom; ++row, p += stride)
        *p = pixel;
}

// Bresenham from (x0, y0) towards (x1, y1), the end pixel left out. Along the major axis the
// line takes the steps i = 0 .. a-1 (a = the major distance); at step i the minor offset is
// i·b/a rounded half up (b = the minor distance), that is
//     offset(i) = floor((2·i·b + a) / (2·a)).
// The closed form gives the range of steps whose pixel lies on the image directly, so the
// walk starts at the first visible pixel and stops after the last one.
void ImageCanvas::drawLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    const std::int64_t width = image_.width();
    const std::int64_t height = image_.height();
    const std::int64_t dx = x1 - x0;
    const std::int64_t dy = y1 - y0;
    if ((dx == 0 && dy == 0) || width == 0 || height == 0)
        return;

    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const std::int64_t major0 = xMajor ? x0 : y0;
    const std::int64_t minor0 = xMajor ? y0 : x0;
    const std::int64_t dMajor = xMajor ? dx : dy;
    const std::int64_t dMinor = xMajor ? dy : dx;
    const std::int64_t majorLimit = xMajor ? width : height;
    const std::int64_t minorLimit = xMajor ? height : width;
    const std::int64_t sMajor = dMajor < 0 ? -1 : 1;
    const std::int64_t sMinor = dMinor < 0 ? -1 : 1;
    const std::int64_t a = dMajor * sMajor; // a > 0, a >= b
    const std::int64_t b = dMinor * sMinor;

    std::int64_t first = 0; // the visible steps: first .. last
    std::int64_t last = a - 1;
    // The major coordinate major0 + sMajor·i within [0, majorLimit).
    if (sMajor > 0) {
        first = std::max(first, -major0);
        last = std::min(last, majorLimit - 1 - major0);
    } else {
        first = std::max(first, major0 - (majorLimit - 1));
        last = std::min(last, major0);
    }
    if (first > last)
        return;
    // The minor coordinate minor0 + sMinor·offset(i) within [0, minorLimit): offset(i) in
    // [lowOffset, highOffset]. offset(i) >= k holds exactly when 2·i·b >= 2·a·k − a.
    const std::int64_t lowOffset = sMinor > 0 ? -minor0 : minor0 - (minorLimit - 1);
    const std::int64_t highOffset = sMinor > 0 ? minorLimit - 1 - minor0 : minor0;
    if (highOffset < 0)
        return;
    if (b == 0) {
        if (lowOffset > 0)
            return;
    } else {
        const Wide twoA = Wide{2} * a;
        const Wide twoB = Wide{2} * b;
        if (lowOffset > 0) {
            // Compared before narrowing: the quotient can reach 2^64.
            const Wide reach = ceilDiv(twoA * lowOffset - a, twoB);
            if (reach > last)
                return;
            first = std::max(first, static_cast<std::int64_t>(reach));
        }
        // offset(i) <= highOffset, that is not offset(i) >= highOffset + 1.
        const Wide beyond = ceilDiv(twoA * (Wide{highOffset} + 1) - a, twoB);
        if (beyond - 1 < last)
            last = static_cast<std::int64_t>(beyond - 1);
    }
    if (first > last)
        return;

    // Offset and remainder at the first visible step; from there on the remainder grows by
    // 2·b per step and carries into the offset at 2·a.
    const Wide numerator = Wide{2} * first * b + a;
    const Wide twoA = Wide{2} * a;
    std::int64_t offset = static_cast<std::int64_t>(floorDiv(numerator, twoA));
    std::int64_t rest = static_cast<std::int64_t>(numerator - Wide{offset} * twoA);
    const std::int64_t twoAStep = 2 * a;
    const std::int64_t twoBStep = 2 * b;

    const std::int64_t stride = image_.bytesPerLine() / 4;
    const std::int64_t majorStride = xMajor ? 1 : stride;
    const std::int64_t minorStride = xMajor ? stride : 1;
    const std::int64_t majorStart = major0 + sMajor * first;
    const std::int64_t minorStart = minor0 + sMinor * offset;
    auto *bits = reinterpret_cast<std::uint32_t *>(image_.bits());
    std::uint32_t *p =
        bits + (xMajor ? minorStart * stride + majorStart : majorStart * stride + minorStart);
    const std::ptrdiff_t majorStep = sMajor * majorStride;
    const std::ptrdiff_t minorStep = sMinor * minorStride;
    const std::uint32_t pixel = pen_;
    for (std::int64_t count = last - first + 1;;) {
        *p = pixel;
        if (--count == 0)
            break;
        p += majorStep;
        rest += twoBStep;
        if (rest >= twoAStep) {
            rest -= twoAStep;
            p += minorStep;
        }
    }
}

void ImageCanvas::Rectangle(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top)
        return;
    const std::int64_t l = device(left), t = device(top), r = device(right), b = device(bottom);
    fillSpan(l + 1, t + 1, r - 1, b - 1, brush_);
    fillSpan(l, t, r, t + 1, pen_);
    fillSpan(l, b - 1, r, b, pen_);
    fillSpan(l, t, l + 1, b, pen_);
    fillSpan(r - 1, t, r, b, pen_);
}

void ImageCanvas::TextOut(int x, int y, const QString &text) {
    const QFontMetrics metrics(font_);
    const std::int64_t w = metrics.horizontalAdvance(text);
    const std::int64_t h = metrics.height();
    // Off the image entirely: nothing to paint (and no coordinate that QRect cannot hold).
    const QSizeF logical = image_.deviceIndependentSize();
    if (x >= logical.width() || y >= logical.height() || x + w <= 0 || y + h <= 0)
        return;
    QPainter painter(&image_);
    painter.setFont(font_);
    const QRect box(x, y, static_cast<int>(w), static_cast<int>(h));
    painter.fillRect(box, brushColor_);
    painter.setPen(colors::black);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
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

void CanvasPair::PolylineTo(const int *xs, const int *ys, std::size_t count) {
    first_.PolylineTo(xs, ys, count);
    second_.PolylineTo(xs, ys, count);
}

void CanvasPair::Rectangle(int left, int top, int right, int bottom) {
    first_.Rectangle(left, top, right, bottom);
    second_.Rectangle(left, top, right, bottom);
}

void CanvasPair::TextOut(int x, int y, const QString &text) {
    first_.TextOut(x, y, text);
    second_.TextOut(x, y, text);
}

void replayCalls(const std::vector<RecordingCanvas::Call> &calls, Canvas &canvas) {
    using Op = RecordingCanvas::Op;
    for (const RecordingCanvas::Call &call : calls) {
        switch (call.op) {
        case Op::PenColor:
            canvas.setPenColor(call.color);
            break;
        case Op::BrushColor:
            canvas.setBrushColor(call.color);
            break;
        case Op::FillRect:
            canvas.FillRect(call.a, call.b, call.c, call.d);
            break;
        case Op::MoveTo:
            canvas.MoveTo(call.a, call.b);
            break;
        case Op::LineTo:
            canvas.LineTo(call.a, call.b);
            break;
        case Op::Rectangle:
            canvas.Rectangle(call.a, call.b, call.c, call.d);
            break;
        case Op::TextOut:
            canvas.TextOut(call.a, call.b, call.text);
            break;
        }
    }
}

} // namespace kalvor
