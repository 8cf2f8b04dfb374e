#pragma once

// What a simulation window keeps of the chart on its box, so that the chart can be saved:
// the chart's drawing reduced to what its pixels show, for the vector files, and the inputs
// of the click that drew it. The series behind the chart are not kept (they would double the
// click's memory); a data file computes them again from these inputs, by the same calls in the
// same order, which gives the same bits.

#include "RegulatorData.h"
#include "SeriesCsv.h"
#include "TimeHistory.h"
#include "VectorPicture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kalvor {

// The four numbers typed in a simulation window.
struct SimulationInputs {
    double y0, y1, tEnd;
    std::int32_t N;
};

struct KeptChart {
    // The regulator values of the click: a later synthesis does not change the chart's data.
    TRegulatorData data;
    SimulationInputs inputs{};
    double min = 0.0;
    double max = 0.0;
    std::optional<ChartCaption> caption;
    // The chart was drawn whole; a fault ended the drawing otherwise.
    bool complete = false;
    // The gain that the tuning found, written under its chart.
    std::optional<double> gain;
    // The chart as drawn on the box, as far as it was drawn, with at most four points per
    // pixel column and curve; finished once the drawing has ended.
    std::shared_ptr<ReducedDrawing> drawing;
};

// The series T, X1, X2, Y and U of a chart, N+1 samples each, computed again for a file.
struct ChartData;

// Draws the kept chart again as it was drawn on the box, from its reduced drawing: a chart
// that a fault ended ends at the same place. Nothing is computed again. Empty (pixels only)
// when the drawing was too broken to keep.
PictureDrawing chartDrawing(std::shared_ptr<const KeptChart> chart);

// The columns of the optimal control's file: t, X1, X2, Y, U.
std::vector<CsvColumn> optimalControlColumns(const KeptChart &chart, const ChartData &series);
// The columns of the tuning's file: t, X1, X2, U and the final m (the kept gain) in every row.
std::vector<CsvColumn> tuningColumns(const KeptChart &chart, const ChartData &series);

} // namespace kalvor
