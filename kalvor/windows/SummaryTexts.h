#pragma once

// The texts of a design's summary: what the summary window shows and the report prints.

#include "ChartFiles.h"
#include "RegulatorData.h"
#include "Summary.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <utility>

namespace kalvor {

// What the summary window states, and the clicks it states them for.
struct SummaryState {
    std::optional<TRegulatorData> synthesis; // the record after the last synthesis
    // The record and the inputs of the last click of each task window.
    std::optional<std::pair<TRegulatorData, SimulationInputs>> optimal, tuning;
};

// The figures of the state, each with its name, value (the shortest text that reads back to
// the double, in the locale's separator) and unit, a line each, in Russian.
QString summaryText(const SummaryState &state, const DesignSummary &synthesis,
                    const std::optional<TransientFigures> &transient,
                    const std::optional<TuningFigures> &tuning, const QLocale &locale);

// One line on a synthesis: that the solution found is the stabilising one and the loop's
// poles, or that it is not and the stabilising solution's A11, A12, A22 (or that none exists).
QString synthesisVerdict(const TRegulatorData &data, const QLocale &locale);

// The text of an absent figure.
QString absenceWords(Absence absence, FpFault fault);

} // namespace kalvor
