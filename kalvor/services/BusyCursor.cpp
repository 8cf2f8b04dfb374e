/*
 * Pushes the wait cursor onto Qt's override stack and pops it, so instances may nest.
 */
#include "BusyCursor.h"

#include <QApplication>

namespace kalvor {

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace kalvor
