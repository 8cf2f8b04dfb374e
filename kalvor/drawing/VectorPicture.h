#pragma once

// Pictures as vector drawings: the canvas operations painted through QPainter on Qt SVG's
// generator or on QPdfWriter, so that a line stays a line and a text stays text.

#include "Canvas.h"
#include "ColumnReduction.h"

#include <QColor>
#include <QFont>
#include <QPolygonF>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QPainter;

namespace kalvor {

// Draws a picture of width x height logical pixels on a canvas; called once per file.
using PictureDrawing = std::function<void(Canvas &canvas, int width, int height)>;

// Paints on any QPainter in the logical pixels of a width x height box, clipped to it. A
// line runs from the centre of its first pixel to the centre of its end pixel, one device
// pixel wide (cosmetic); lines drawn one after the other in one colour make one path.
// FillRect and Rectangle cover the same pixels as on the image canvas; a text has its
// top-left corner at (x, y) on an opaque background in the brush colour, as the box's text.
class PainterCanvas final : public Canvas {
public:
    PainterCanvas(QPainter &painter, int width, int height, const QFont &font);
    ~PainterCanvas() override;
    PainterCanvas(const PainterCanvas &) = delete;
    PainterCanvas &operator=(const PainterCanvas &) = delete;

    void setPenColor(const QColor &color) override;
    void setBrushColor(const QColor &color) override { brush_ = color; }
    void FillRect(int left, int top, int right, int bottom) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void TextOut(int x, int y, const QString &text) override;

    // Draws the path gathered so far (also done by every other operation and at the end).
    void flush();

private:
    QPainter &painter_;
    const int width_;
    const int height_;
    QFont font_;
    QColor pen_;
    QColor brush_;
    int x_ = 0;
    int y_ = 0;
    QPolygonF path_; // the current run of lines, in pixel centres
};

// Keeps a drawing to be painted again for a vector file: every operation as it was made, but
// each run of lines reduced per pixel column (ColumnReduction), which paints the same picture
// with at most four points per column and curve. The drawing is recorded on one thread and,
// once finished, painted again from any.
class ReducedDrawing final : public Canvas {
public:
    void setPenColor(const QColor &color) override;
    void setBrushColor(const QColor &color) override;
    void FillRect(int left, int top, int right, int bottom) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void TextOut(int x, int y, const QString &text) override;

    // Ends the recording: the run of lines in progress is kept too.
    void finish();
    // Makes the kept operations again on `canvas`.
    void replay(Canvas &canvas) const;
    // The points of the kept runs of lines.
    std::size_t pointCount() const { return points_.size(); }
    // Whether the drawing was given up: a drawing that breaks its lines into more than
    // kMostKept runs or points (a curve that leaves out every other sample) is not kept,
    // so that its memory stays bounded whatever the series; it keeps nothing then.
    bool givenUp() const { return givenUp_; }
    static constexpr std::size_t kMostKept = std::size_t{1} << 20;

private:
    enum class Op { PenColor, BrushColor, FillRect, Lines, Rectangle, TextOut };
    struct Call {
        Op op;
        int a = 0, b = 0, c = 0, d = 0; // coordinates, or the range of points of Lines
        QColor color;
        QString text;
    };
    void endLines();
    // Keeps `call`, or gives the drawing up when it holds too much.
    void keep(Call call);
    bool tooLarge() const { return calls_.size() >= kMostKept || points_.size() >= kMostKept; }

    std::vector<Call> calls_;
    std::vector<PixelPoint> points_;
    ColumnReduction reduction_{points_};
    bool inLines_ = false;
    std::size_t linesBegin_ = 0;
    bool givenUp_ = false;
    int x_ = 0; // the current point
    int y_ = 0;
};

// Paints a finished reduced drawing (the box's size is that of its recording).
PictureDrawing reducedPicture(std::shared_ptr<const ReducedDrawing> drawing);

// The picture as an SVG document, or as a one-page PDF whose page is the picture at 96
// pixels per inch: the background colour under all of it, then `draw`. False when the
// device could not be written; what `draw` throws is passed on.
bool writeSvg(QIODevice &device, int width, int height, const QFont &font, const QColor &background,
              const QString &title, const PictureDrawing &draw);
bool writePdf(QIODevice &device, int width, int height, const QFont &font, const QColor &background,
              const QString &title, const PictureDrawing &draw);

} // namespace kalvor
