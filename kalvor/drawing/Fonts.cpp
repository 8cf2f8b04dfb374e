/*
 * Builds each font from windowFont, so a change to its pixel size or fallback families reaches
 * them all.
 */
#include "Fonts.h"

#include <QStringList>

namespace kalvor {

QFont windowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Noto Sans"), QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QFont mainWindowFont() {
    QFont font = windowFont();
    // Put first, so the wider faces still serve where it is absent.
    font.setFamilies(QStringList{QStringLiteral("DejaVu Sans Condensed")} + font.families());
    return font;
}

QFont chartFont() {
    return windowFont();
}

} // namespace kalvor
