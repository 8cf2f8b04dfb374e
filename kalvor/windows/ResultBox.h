#pragma once

// Result boxes that fit: a number wider than its box is drawn shortened so that its order of
// magnitude stays in sight, the mantissa cut with an ellipsis and the exponent kept
// (1,38888…E-6 rather than the first digits of 1,38888469330346E-6). Only the drawing changes:
// the box's text, what is copied from it, its tooltip and what a screen reader hears stay whole,
// and a box with the keyboard's focus shows the whole text to move through.

#include <QString>

class QFontMetrics;
class QLineEdit;

namespace kalvor {

// The text drawn for `text` in `width` pixels: the text itself when it fits; otherwise the
// mantissa shortened with an ellipsis before the exponent, a number in fixed notation whose
// integer part does not fit written with an exponent first. `separator` is the decimal
// separator of the text.
QString fittedNumberText(const QString &text, const QFontMetrics &metrics, int width,
                         const QString &separator);

// Draws `box` so from now on.
void fitResults(QLineEdit &box);

} // namespace kalvor
