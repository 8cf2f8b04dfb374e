#pragma once

#include <QString>

namespace kalvor {

// The stages of a computation, as its progress indicator names them.
QString tuningStage(int pass); // the tuning pass `pass` (1 to 3) of three
QString simulationStage();
QString drawingStage();

} // namespace kalvor
