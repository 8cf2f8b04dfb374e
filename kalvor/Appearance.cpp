/*
 * Gives windows a shared look: a sans-serif font sized in pixels, navy headings, and placement by
 * a size that includes the frame.
 */
#include "Appearance.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace kalvor {

QFont windowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Noto Sans"), QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QColor headingColor() {
    // The classic active caption of the desktop the program was designed on: navy.
    return QColor(0, 0, 128);
}

void makeHeading(QLabel &label, int pixelHeight) {
    QFont font = label.font();
    font.setPixelSize(pixelHeight);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, headingColor());
    label.setPalette(palette);
}

// Callers give the size with the frame, but resize() takes the area inside it, so kFrameWidth and
// kFrameHeight come off first; move() then sets the frame's corner.
void placeWindow(QWidget &window, int left, int top, int outerWidth, int outerHeight) {
    window.resize(outerWidth - kFrameWidth, outerHeight - kFrameHeight);
    window.move(left, top);
}

} // namespace kalvor
