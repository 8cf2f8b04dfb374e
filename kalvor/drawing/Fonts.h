#pragma once

#include <QFont>

namespace kalvor {

// The window font: a sans-serif face with Cyrillic glyphs, 11-pixel character height
// (text lines about 13 pixels high).
QFont windowFont();

// The main window's font: the window font in its condensed face where there is one. The
// layout was designed for a narrow face, and the longest task item fills the combo box only
// in a condensed one.
QFont mainWindowFont();

// The font of the pictures' texts, whatever the system's or the window's font: a picture's
// texts keep the size they were designed at, so none is clipped.
QFont chartFont();

} // namespace kalvor
