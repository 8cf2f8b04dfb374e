#pragma once

#include "Fonts.h"

#include <QColor>
#include <QFont>

class QLabel;
class QPainter;
class QPalette;
class QRect;
class QSize;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace kalvor {

// The colour of the headings (the active-caption colour of the system): the classic navy,
// which the default palette shows; on a palette where navy stands less than 4.5:1 against the
// window (a high-contrast or dark one), the palette's highlight, or its window text when the
// highlight does not stand out either.
QColor headingColor();
QColor headingColor(const QPalette &palette);

// Makes a label a heading: active-caption colour of its window's palette (followed when the
// application's palette changes), the given character height in pixels, and bold where that
// colour is not the designed navy (a dark or high-contrast palette), so that more than colour
// tells it from the other labels.
void makeHeading(QLabel &label, int pixelHeight);

// Places a window at its designed position and size. Positions and outer sizes were
// designed at 96 pixels per inch with a frame 8 pixels wider and 30 pixels taller than
// the client area that holds the controls. A window that would run past the screen's available
// area (a large scale, a small screen) is moved back inside it, and made smaller if it cannot
// fit whole; the client size it got is returned.
QSize placeWindow(QWidget &window, int left, int top, int outerWidth, int outerHeight);

// The outer rectangle of a window inside `area`: unchanged where it fits, otherwise moved just
// enough, and no larger than the area.
QRect fitInside(const QRect &outer, const QRect &area);

// Controls at their designed places on `parent`. A name, where given, becomes the object
// name, by which tests find the control. Labels take the size of their text; edit boxes are
// 21 pixels high and buttons 25. Return and Enter press a focused button, as Space does.
QLabel *addLabel(QWidget &parent, const QString &text, int left, int top,
                 const char *name = nullptr);
// A label made a heading (makeHeading) at the given character height.
QLabel *addHeading(QWidget &parent, const QString &text, int left, int top, int pixelHeight,
                   const char *name = nullptr);
QLineEdit *addEdit(QWidget &parent, const char *name, int left, int top, int width,
                   const QString &text);
QPushButton *addButton(QWidget &parent, const char *name, int left, int top, int width,
                       const QString &text);

// Escape hides a task window as its title bar's close button does. While a computation runs
// Escape is the computation's (it stops it), not this window's.
void hideByEscape(QWidget &window);

// The contrast ratio of two colours (1 to 21), from their relative luminance.
double contrastRatio(const QColor &a, const QColor &b);

// The colour of the keyboard focus indicator: the palette's highlight, made darker on a light
// window (lighter on a dark one) until it stands at least 3:1 against the window, the buttons
// and the edit boxes.
QColor focusRingColor(const QPalette &palette);

// Width of the focus indicator in logical pixels (at least as many device pixels).
inline constexpr int kFocusRingWidth = 2;

// Draws the focus indicator along the inside of `rect`.
void drawFocusRing(QPainter &painter, const QRect &rect, const QPalette &palette);

// Makes the application's style draw the focus indicator over every focused button, edit box
// and combo box; controls without the focus are drawn as the style draws them.
void installFocusRing();

inline constexpr int kFrameWidth = 8;
inline constexpr int kFrameHeight = 30;

} // namespace kalvor
