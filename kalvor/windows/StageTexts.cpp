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

} // namespace kalvor
