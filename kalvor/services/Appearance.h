#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace kalvor {

// The window font: a sans-serif face with Cyrillic glyphs, 11-pixel character height
// (text lines about 13 pixels high).
QFont windowFont();

// The colour of the headings (the active-caption colour of the system).
QColor headingColor();

// Makes a label a heading: active-caption colour, the given character height in pixels.
void makeHeading(QLabel &label, int pixelHeight);

// Places a window at its designed position and size. Positions and outer sizes were
// designed at 96 pixels per inch with a frame 8 pixels wider and 30 pixels taller than
// the client area that holds the controls.
void placeWindow(QWidget &window, int left, int top, int outerWidth, int outerHeight);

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

inline constexpr int kFrameWidth = 8;
inline constexpr int kFrameHeight = 30;

} // namespace kalvor
