#pragma once

#include "LongWork.h"

#include <QString>

namespace kalvor {

// The stages of a computation, as its progress indicator names them.
QString tuningStage(int pass); // the tuning pass `pass` (1 to 3) of three
QString simulationStage();
QString drawingStage();

// The stage of each part of a click (the tuning passes, the series and output of the
// simulation, the chart's words and the chart).
QString stageOf(WorkPart part);
// Begins `part` of the work's plan on `stages`, named by its stage.
void beginPart(WorkStages &stages, WorkPart part);

} // namespace kalvor
