/*
 * Gives each part of the work plan the Russian stage name that the progress indicator shows.
 * Several parts share one name: a series and its output are both the simulation stage.
 */
#include "StageTexts.h"

namespace kalvor {

QString tuningStage(int pass) {
    return QStringLiteral("Настройка коэффициента усиления: проход %1 из 3").arg(pass);
}

QString simulationStage() {
    return QStringLiteral("Моделирование переходного процесса");
}

QString drawingStage() {
    return QStringLiteral("Построение графика");
}

QString stageOf(WorkPart part) {
    switch (part) {
    case WorkPart::TuningPass1:
        return tuningStage(1);
    case WorkPart::TuningPass2:
        return tuningStage(2);
    case WorkPart::TuningPass3:
        return tuningStage(3);
    case WorkPart::Series:
    case WorkPart::Output:
        return simulationStage();
    case WorkPart::ChartWords:
    case WorkPart::Chart:
        // Both chart parts fall to the return below, which also catches a value outside the
        // enumerators.
        break;
    }
    return drawingStage();
}

void beginPart(WorkStages &stages, WorkPart part) {
    stages.begin(part, stageOf(part));
}

} // namespace kalvor
