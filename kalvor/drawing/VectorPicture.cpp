/*
 * Writes a picture, given as a function that draws on a Canvas, to SVG or PDF, and records such
 * drawings for replay. Both writers go through paintPicture, which lends the function a
 * PainterCanvas that joins consecutive lines into polylines and clips them near the box.
 * ReducedDrawing is a Canvas that stores calls instead, passing line points through a reduction;
 * after finish() it can be replayed on another canvas. Both canvases hold lines back, so each
 * other drawing call first closes the pending run to keep the drawing order.
 */
#include "VectorPicture.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <algorithm>
#include <utility>

namespace kalvor {

namespace {

// Clips the segment p0-p1 to the rectangle [lo, hi] (Liang and Barsky); false when nothing
// of it lies inside.
bool clipSegment(QPointF &p0, QPointF &p1, QPointF lo, QPointF hi) {
    // The segment is p0 + t·(dx, dy), and t0..t1 is the part of 0..1 still inside. Each edge
    // narrows it: p < 0 means the segment enters across that edge, p > 0 that it leaves. From x =
    // -5 to 15 with lo.x = -1, p = -20 and q = -4 give t0 = 0.2, which is x = -1.
    const double dx = p1.x() - p0.x();
    const double dy = p1.y() - p0.y();
    double t0 = 0.0, t1 = 1.0;
    const auto edge = [&](double p, double q) {
        // Parallel to this edge: wholly inside or wholly outside it, and q / p would divide by
        // zero.
        if (p == 0.0)
            return q >= 0.0;
        const double t = q / p;
        if (p < 0.0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-dx, p0.x() - lo.x()) || !edge(dx, hi.x() - p0.x()) || !edge(-dy, p0.y() - lo.y()) ||
        !edge(dy, hi.y() - p0.y()))
        return false;
    // Copied because p0 is overwritten before p1 is computed from the same start.
    const QPointF start = p0;
    p0 = start + QPointF(dx * t0, dy * t0);
    p1 = start + QPointF(dx * t1, dy * t1);
    return true;
}

// Pixel x covers x to x + 1 in painter coordinates, so a one-pixel line through the centre covers
// that pixel.
QPointF centre(int x, int y) {
    return QPointF(x + 0.5, y + 0.5);
}

// The rectangle [left, right) x [top, bottom) within the box, or an empty one.
QRect boxPart(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
              int width, int height) {
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, width);
    bottom = std::min<std::int64_t>(bottom, height);
    if (left >= right || top >= bottom)
        return {};
    // The bounds now lie within 0..width and 0..height, so the casts lose nothing.
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                 static_cast<int>(bottom - top));
}

// Paints `draw` on a painter that has begun on a vector device; ends the painter.
bool paintPicture(QPainter &painter, int width, int height, const QFont &font,
                  const QColor &background, const PictureDrawing &draw) {
    const QRect box(0, 0, width, height);
    painter.fillRect(box, background);
    painter.setClipRect(box);
    try {
        // Scoped to the try block so that its destructor draws the last polyline while the painter
        // is still active. That holds for an exception too: unwinding destroys the canvas before
        // the handler ends the painter.
        PainterCanvas canvas(painter, width, height, font);
        draw(canvas, width, height);
    } catch (...) {
        painter.end();
        throw;
    }
    return painter.end();
}

} // namespace

// Keeps a reference to the painter, which must outlive the canvas and still be active when it is
// destroyed.
PainterCanvas::PainterCanvas(QPainter &painter, int width, int height, const QFont &font)
    : painter_(painter), width_(width), height_(height), font_(font), pen_(colors::black),
      brush_(colors::white) {}

PainterCanvas::~PainterCanvas() {
    flush();
}

// Draws the collected points as one polyline in the current pen_. Fewer than two points make no
// line and are dropped.
void PainterCanvas::flush() {
    if (path_.size() >= 2) {
        QPen pen(pen_, 0); // cosmetic: one device pixel wide at any scale
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter_.setPen(pen);
        painter_.setBrush(Qt::NoBrush);
        painter_.drawPolyline(path_);
    }
    path_.clear();
}

void PainterCanvas::setPenColor(const QColor &color) {
    // The pending path takes its colour only when it is flushed, so it must go out before pen_
    // changes. Setting the same colour again leaves the polyline whole.
    if (color != pen_)
        flush();
    pen_ = color;
}

// Needs no flush: LineTo compares the new start with the end of the path, so a move to where the
// path already ends lets it continue.
void PainterCanvas::MoveTo(int x, int y) {
    x_ = x;
    y_ = y;
}

void PainterCanvas::LineTo(int x, int y) {
    // A line to the current point draws no pixel.
    if (x == x_ && y == y_)
        return;
    QPointF from = centre(x_, y_);
    QPointF to = centre(x, y);
    const QPointF end = to;
    // Stored before the clipping, so the next line starts from the true point and keeps its slope
    // even when this one ends outside.
    x_ = x;
    y_ = y;
    // Kept within a pixel of the box: whatever lies further out is clipped anyway, and
    // coordinates near the 32-bit limits stay out of the file.
    if (!clipSegment(from, to, QPointF(-1, -1), QPointF(width_ + 1, height_ + 1))) {
        flush();
        return;
    }
    // The line extends the path only when its clipped start is the path's last point; after a move
    // or a re-entry into the box a new path begins.
    if (path_.isEmpty() || path_.last() != from) {
        flush();
        path_ << from;
    }
    path_ << to;
    // The end was cut off, so the curve leaves the box here and the path stops with it.
    if (to != end)
        flush();
}

void PainterCanvas::FillRect(int left, int top, int right, int bottom) {
    flush();
    const QRect part = boxPart(left, top, right, bottom, width_, height_);
    if (!part.isEmpty())
        painter_.fillRect(part, brush_);
}

void PainterCanvas::Rectangle(int left, int top, int right, int bottom) {
    flush();
    if (right <= left || bottom <= top)
        return;
    // Only the fill is cut to the box. The outline below keeps the full bounds, since cutting them
    // would draw a false side along the box's edge; the painter's clip hides what lies outside.
    const QRect part = boxPart(left, top, right, bottom, width_, height_);
    if (part.isEmpty())
        return;
    painter_.fillRect(part, brush_);
    // The outline through the centres of its pixels: columns left and right - 1, rows top
    // and bottom - 1.
    painter_.setPen(QPen(pen_, 0));
    painter_.setBrush(Qt::NoBrush);
    // Columns 10 to 20 give an outline from 10.5, 9 wide, ending at 19.5, the centre of column 19.
    // The subtraction is done in double because right - left can exceed an int.
    painter_.drawRect(QRectF(left + 0.5, top + 0.5, static_cast<double>(right) - left - 1.0,
                             static_cast<double>(bottom) - top - 1.0));
}

void PainterCanvas::TextOut(int x, int y, const QString &text) {
    flush();
    const QFontMetrics metrics(font_);
    // Held in 64 bits so that x + w and y + h below cannot overflow for a position near the int
    // limits.
    const std::int64_t w = metrics.horizontalAdvance(text);
    const std::int64_t h = metrics.height();
    if (x >= width_ || y >= height_ || x + w <= 0 || y + h <= 0)
        return;
    const QRect box(x, y, static_cast<int>(w), static_cast<int>(h));
    // The text's whole cell is painted in the brush colour first, covering grid lines and curves
    // under it.
    painter_.fillRect(box, brush_);
    painter_.setFont(font_);
    painter_.setPen(colors::black);
    painter_.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

// Adds a call unless the recording has been given up. Giving up is final and drops everything
// recorded so far, so a replay then draws nothing rather than part of the picture.
void ReducedDrawing::keep(Call call) {
    if (givenUp_)
        return;
    if (tooLarge()) {
        givenUp_ = true;
        calls_ = {};
        points_ = {};
        return;
    }
    calls_.push_back(std::move(call));
}

void ReducedDrawing::endLines() {
    if (!inLines_ || givenUp_)
        return;
    // Must come before points_.size() is read as the end of the run, or points the reduction still
    // holds would fall outside it.
    reduction_.flush();
    inLines_ = false;
    keep(
        {Op::Lines, static_cast<int>(linesBegin_), static_cast<int>(points_.size()), 0, 0, {}, {}});
}

void ReducedDrawing::setPenColor(const QColor &color) {
    endLines();
    keep({Op::PenColor, 0, 0, 0, 0, color, {}});
}

void ReducedDrawing::setBrushColor(const QColor &color) {
    endLines();
    keep({Op::BrushColor, 0, 0, 0, 0, color, {}});
}

void ReducedDrawing::FillRect(int left, int top, int right, int bottom) {
    endLines();
    keep({Op::FillRect, left, top, right, bottom, {}, {}});
}

// Not stored as a call: the position becomes the first point of the next run, so a move that no
// line follows leaves no trace.
void ReducedDrawing::MoveTo(int x, int y) {
    endLines();
    x_ = x;
    y_ = y;
}

// Inlined into the loop of PolylineTo.
[[gnu::always_inline]] inline void ReducedDrawing::lineTo(int x, int y) {
    if (givenUp_)
        return;
    // Tested for each point because a run reaches keep() only when it ends, and a single run can
    // be of any length.
    if (points_.size() >= kMostKept) [[unlikely]] {
        keep({}); // gives it up
        return;
    }
    // The first line of a run also adds its starting point. After a fill or a colour change the
    // run thus restarts from the current position without a new MoveTo.
    if (!inLines_) {
        inLines_ = true;
        linesBegin_ = points_.size();
        reduction_.add(x_, y_);
    }
    reduction_.add(x, y);
    x_ = x;
    y_ = y;
}

void ReducedDrawing::LineTo(int x, int y) {
    lineTo(x, y);
}

void ReducedDrawing::PolylineTo(const int *xs, const int *ys, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        lineTo(xs[k], ys[k]);
}

void ReducedDrawing::Rectangle(int left, int top, int right, int bottom) {
    endLines();
    keep({Op::Rectangle, left, top, right, bottom, {}, {}});
}

void ReducedDrawing::TextOut(int x, int y, const QString &text) {
    endLines();
    keep({Op::TextOut, x, y, 0, 0, {}, text});
}

// Call it after the last drawing call and before replay: lines still open are not yet among the
// calls and would be missing.
void ReducedDrawing::finish() {
    endLines();
}

void ReducedDrawing::replay(Canvas &canvas) const {
    for (const Call &call : calls_) {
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
        // Here a and b are indexes into points_, the run being a up to but not including b. The
        // first point becomes the move, since moves are not recorded themselves.
        case Op::Lines: {
            const auto begin = points_.begin() + call.a;
            const auto end = points_.begin() + call.b;
            canvas.MoveTo(begin->x, begin->y);
            for (auto point = begin + 1; point != end; ++point)
                canvas.LineTo(point->x, point->y);
            break;
        }
        case Op::Rectangle:
            canvas.Rectangle(call.a, call.b, call.c, call.d);
            break;
        case Op::TextOut:
            canvas.TextOut(call.a, call.b, call.text);
            break;
        }
    }
}

PictureDrawing reducedPicture(std::shared_ptr<const ReducedDrawing> drawing) {
    // The closure shares ownership, so the recording lives as long as the function does. It
    // ignores the size it is given: the coordinates were fixed when they were recorded.
    return [drawing = std::move(drawing)](Canvas &canvas, int, int) { drawing->replay(canvas); };
}

bool writeSvg(QIODevice &device, int width, int height, const QFont &font, const QColor &background,
              const QString &title, const PictureDrawing &draw) {
    // Built in memory because the size in its header is rewritten below; the device receives
    // nothing if the painting fails or throws.
    QByteArray text;
    QBuffer buffer(&text);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(width, height));
    svg.setViewBox(QRect(0, 0, width, height));
    svg.setResolution(96);
    svg.setTitle(title);
    QPainter painter;
    if (!painter.begin(&svg) || !paintPicture(painter, width, height, font, background, draw))
        return false;
    // The generator gives the size in millimetres, which readers take at their own pixels per
    // inch (Qt SVG at 90): the picture's size is given in its pixels instead.
    static const QRegularExpression size(QStringLiteral("<svg width=\"[^\"]*\" height=\"[^\"]*\""));
    QString document = QString::fromUtf8(text);
    document.replace(size,
                     QStringLiteral("<svg width=\"%1\" height=\"%2\"").arg(width).arg(height));
    const QByteArray bytes = document.toUtf8();
    // A short write counts as failure.
    return device.write(bytes) == bytes.size();
}

bool writePdf(QIODevice &device, int width, int height, const QFont &font, const QColor &background,
              const QString &title, const PictureDrawing &draw) {
    // Writes straight to the device, unlike writeSvg, so a drawing that throws can leave output
    // there.
    QPdfWriter pdf(&device);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("Kalvor"));
    // Must agree with the 96 in the page size: 640 pixels make 480 points, which at 96 per inch
    // are 640 units again.
    pdf.setResolution(96);
    // One page of exactly the picture: its pixels at 96 per inch, 72 points per inch.
    pdf.setPageSize(QPageSize(QSizeF(width * 72.0 / 96.0, height * 72.0 / 96.0), QPageSize::Point,
                              QString(), QPageSize::ExactMatch));
    // Without margins the painter's origin is the corner of the page and the picture fills it.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&pdf))
        return false;
    return paintPicture(painter, width, height, font, background, draw);
}

} // namespace kalvor
