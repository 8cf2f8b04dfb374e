/*
 * Draws filled boxes, lines, outlined rectangles and text on a QImage. Each drawing call opens its
 * own QPainter and closes it on return, so the pen, brush, font and current position live in the
 * object between calls. Right and bottom edges are exclusive, and an empty or reversed box draws
 * nothing.
 */
#include "Canvas.h"

#include <QPainter>

namespace kalvor {

ImageCanvas::ImageCanvas(QImage &image, const QFont &font) : image_(image), font_(font) {}

void ImageCanvas::FillRect(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top)
        return;
    QPainter painter(&image_);
    // A QRect built from two points includes both, hence the −1: FillRect(0, 0, 10, 5) paints
    // columns 0..9 and rows 0..4.
    painter.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), brush_);
}

void ImageCanvas::MoveTo(int x, int y) {
    x_ = x;
    y_ = y;
}

void ImageCanvas::LineTo(int x, int y) {
    if (x != x_ || y != y_) {
        QPainter painter(&image_);
        // A cosmetic pen with a flat cap leaves out the end pixel.
        QPen pen(pen_, 0, Qt::SolidLine, Qt::FlatCap);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawLine(x_, y_, x, y);
    }
    x_ = x;
    y_ = y;
}

void ImageCanvas::Rectangle(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top)
        return;
    QPainter painter(&image_);
    QPen pen(pen_, 0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(brush_);
    // Outlines exactly the columns left..right-1 and the rows top..bottom-1.
    painter.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void ImageCanvas::TextOut(int x, int y, const QString &text) {
    QPainter painter(&image_);
    painter.setFont(font_);
    const QFontMetrics metrics(font_);
    const QRect box(x, y, metrics.horizontalAdvance(text), metrics.height());
    // The text's box is filled with the brush colour first, so grid lines do not show through a
    // label.
    painter.fillRect(box, brush_);
    painter.setPen(QColor(0, 0, 0));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

} // namespace kalvor
