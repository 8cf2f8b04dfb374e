#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalvor {

namespace colors {
inline const QColor black(0, 0, 0);
inline const QColor white(255, 255, 255);
inline const QColor silver(192, 192, 192);
inline const QColor green(0, 128, 0);
inline const QColor blue(0, 0, 255);
inline const QColor red(255, 0, 0);
inline const QColor yellow(255, 255, 0);
} // namespace colors

// The drawing surface of a paint box, with the pixel rules of the classic GDI canvas:
// a line leaves out its end pixel, FillRect and Rectangle leave out the right column and
// the bottom row, text has an opaque background in the brush colour. Everything outside
// the surface is clipped without error. The pen is 1 pixel wide and solid.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void setPenColor(const QColor &color) = 0;
    virtual void setBrushColor(const QColor &color) = 0;
    virtual void FillRect(int left, int top, int right, int bottom) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // LineTo(xs[k], ys[k]) for k = 0 .. count-1, in one call: a surface may draw the same
    // pixels its own faster way.
    virtual void PolylineTo(const int *xs, const int *ys, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k)
            LineTo(xs[k], ys[k]);
    }
    virtual void Rectangle(int left, int top, int right, int bottom) = 0;
    virtual void TextOut(int x, int y, const QString &text) = 0;
};

// Paints on a QImage, writing the pixels itself: lines by a clipped Bresenham walk over the
// visible pixels only, rectangles as clipped spans, so any int coordinates are safe and a
// line costs nothing for the part that lies off the image. Text goes through QPainter.
// Coordinates are logical pixels; an image with a device pixel ratio r is drawn at device
// resolution: a logical coordinate v lies at the device pixel nearest r·v, lines and outlines
// are one device pixel wide, and text is rendered at r times the resolution. At ratio 1 the
// logical pixels are the image's pixels.
class ImageCanvas final : public Canvas {
public:
    // The font used by TextOut; the image must outlive the canvas. An image that is not in
    // one of the 32-bit RGB formats is converted to ARGB32_Premultiplied first.
    ImageCanvas(QImage &image, const QFont &font);

    void setPenColor(const QColor &color) override { pen_ = pixelOf(color); }
    void setBrushColor(const QColor &color) override {
        brush_ = pixelOf(color);
        brushColor_ = color;
    }
    void FillRect(int left, int top, int right, int bottom) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    // The lines' pixels: a run of points in one pixel column is the one vertical span that
    // its lines cover, filled once; a line between columns is drawn as LineTo draws it.
    void PolylineTo(const int *xs, const int *ys, std::size_t count) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void TextOut(int x, int y, const QString &text) override;

private:
    std::uint32_t pixelOf(const QColor &color) const;
    // PolylineTo from the current point with the device coordinates device(v).
    template <class Device>
    void polyline(const int *xs, const int *ys, std::size_t count, const Device &device);
    // Sets the pixels top..bottom (inclusive) of column x in the pen colour, clipped.
    void fillColumn(std::int64_t x, std::int64_t top, std::int64_t bottom);
    // Fills [left, right) x [top, bottom), clipped to the image.
    void fillSpan(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                  std::uint32_t pixel);
    void drawLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
    // The device pixel of a logical coordinate.
    std::int64_t device(int v) const;

    QImage &image_;
    double scale_ = 1.0; // device pixels per logical pixel
    QFont font_;
    std::uint32_t pen_ = 0;
    std::uint32_t brush_ = 0;
    QColor brushColor_ = colors::white;
    int x_ = 0;
    int y_ = 0;
};

// Keeps the list of operations with their integer coordinates, for tests.
class RecordingCanvas final : public Canvas {
public:
    enum class Op { PenColor, BrushColor, FillRect, MoveTo, LineTo, Rectangle, TextOut };
    struct Call {
        Op op;
        int a = 0, b = 0, c = 0, d = 0; // x, y (and right, bottom) as the operation takes them
        QColor color;                   // PenColor, BrushColor
        QString text;                   // TextOut
        bool operator==(const Call &) const = default;
    };

    void setPenColor(const QColor &color) override {
        calls.push_back({Op::PenColor, 0, 0, 0, 0, color, {}});
    }
    void setBrushColor(const QColor &color) override {
        calls.push_back({Op::BrushColor, 0, 0, 0, 0, color, {}});
    }
    void FillRect(int left, int top, int right, int bottom) override {
        calls.push_back({Op::FillRect, left, top, right, bottom, {}, {}});
    }
    void MoveTo(int x, int y) override { calls.push_back({Op::MoveTo, x, y, 0, 0, {}, {}}); }
    void LineTo(int x, int y) override { calls.push_back({Op::LineTo, x, y, 0, 0, {}, {}}); }
    void Rectangle(int left, int top, int right, int bottom) override {
        calls.push_back({Op::Rectangle, left, top, right, bottom, {}, {}});
    }
    void TextOut(int x, int y, const QString &text) override {
        calls.push_back({Op::TextOut, x, y, 0, 0, {}, text});
    }

    std::vector<Call> calls;
};

// Draws the recorded calls again, in their order, on another canvas.
void replayCalls(const std::vector<RecordingCanvas::Call> &calls, Canvas &canvas);

// Draws on two canvases at once: the window's box and a recorder that a test reads.
class CanvasPair final : public Canvas {
public:
    CanvasPair(Canvas &first, Canvas &second) : first_(first), second_(second) {}
    void setPenColor(const QColor &color) override;
    void setBrushColor(const QColor &color) override;
    void FillRect(int left, int top, int right, int bottom) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void PolylineTo(const int *xs, const int *ys, std::size_t count) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void TextOut(int x, int y, const QString &text) override;

private:
    Canvas &first_;
    Canvas &second_;
};

// Drawing at rounded coordinates. The pictures compute their coordinates as 64-bit values
// (nearest()); one beyond the 32-bit range would reach the canvas as its low 32 bits only,
// at an arbitrary place, so it is kept off the plot instead: a line or text that needs such
// a coordinate is left out, and a curve breaks at such a point.
inline bool fitsPixel(std::int64_t coordinate) {
    return coordinate >= INT32_MIN && coordinate <= INT32_MAX;
}

// MoveTo(x0, y0), LineTo(x1, y1), left out when a coordinate does not fit 32 bits.
inline void drawLine(Canvas &canvas, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                     std::int64_t y1) {
    if (fitsPixel(x0) && fitsPixel(y0) && fitsPixel(x1) && fitsPixel(y1)) {
        canvas.MoveTo(static_cast<int>(x0), static_cast<int>(y0));
        canvas.LineTo(static_cast<int>(x1), static_cast<int>(y1));
    }
}

// TextOut(x, y, text), left out when a coordinate does not fit 32 bits.
inline void drawText(Canvas &canvas, std::int64_t x, std::int64_t y, const QString &text) {
    if (fitsPixel(x) && fitsPixel(y))
        canvas.TextOut(static_cast<int>(x), static_cast<int>(y), text);
}

// A curve through rounded points: the first point is moved to, every later one drawn to.
// A point that does not fit 32 bits is left out and breaks the curve; the next point that
// fits is moved to, not drawn to.
class CurvePath {
public:
    explicit CurvePath(Canvas &canvas) : canvas_(canvas) {}

    void to(std::int64_t x, std::int64_t y) {
        if (!fitsPixel(x) || !fitsPixel(y)) [[unlikely]] {
            penDown_ = false;
            return;
        }
        if (penDown_) [[likely]]
            canvas_.LineTo(static_cast<int>(x), static_cast<int>(y));
        else
            canvas_.MoveTo(static_cast<int>(x), static_cast<int>(y));
        penDown_ = true;
    }

private:
    Canvas &canvas_;
    bool penDown_ = false;
};

// CurvePath for curves of many points: the points drawn to are handed to the canvas in blocks
// (PolylineTo), so a surface pays one call per block and may draw a block at once. The calls
// that the canvas receives are those of CurvePath, in the same order, once flush() has run
// (as it does before MoveTo and in the destructor).
class BlockCurvePath {
public:
    explicit BlockCurvePath(Canvas &canvas) : canvas_(canvas) {}
    BlockCurvePath(const BlockCurvePath &) = delete;
    BlockCurvePath &operator=(const BlockCurvePath &) = delete;
    ~BlockCurvePath() {
        try { // also while a fault unwinds: the points before it are drawn, as CurvePath drew them
            flush();
        } catch (...) {
        }
    }

    void to(std::int64_t x, std::int64_t y) {
        if (!fitsPixel(x) || !fitsPixel(y)) [[unlikely]] {
            penDown_ = false;
            return;
        }
        if (!penDown_) [[unlikely]] {
            flush();
            canvas_.MoveTo(static_cast<int>(x), static_cast<int>(y));
            penDown_ = true;
            return;
        }
        xs_[count_] = static_cast<int>(x);
        ys_[count_] = static_cast<int>(y);
        if (++count_ == kBlock) [[unlikely]]
            flush();
    }

    // Draws the points kept so far.
    void flush() {
        const std::size_t count = count_;
        count_ = 0;
        if (count != 0)
            canvas_.PolylineTo(xs_, ys_, count);
    }

private:
    static constexpr std::size_t kBlock = 1024;
    Canvas &canvas_;
    bool penDown_ = false;
    std::size_t count_ = 0;
    int xs_[kBlock];
    int ys_[kBlock];
};

} // namespace kalvor
