#pragma once

// What a simulation window keeps of the chart on its box, so that the chart can be saved:
// its inputs, from which it is drawn again as vector drawing, and the series behind it.

#include "SeriesCsv.h"
#include "TimeHistory.h"
#include "VectorPicture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kalvor {

struct KeptChart {
    double tEnd = 0.0;
    std::int32_t N = 0;
    double min = 0.0;
    double max = 0.0;
    std::optional<ChartCaption> caption;
    // Copies of the window's series T, X1, X2, Y and U, N+1 samples each.
    std::vector<double> T, X1, X2, Y, U;
    // The chart was drawn whole; a fault ended the drawing otherwise.
    bool complete = false;
    // The gain that the tuning found, written under its chart.
    std::optional<double> gain;
};

// Copies the series of a chart about to be drawn; nullptr when the copies would not fit in
// the memory that is left (the chart is then saved as pixels only).
std::shared_ptr<KeptChart> keepChart(double tEnd, std::int32_t N, const double *T, const double *X1,
                                     const double *X2, const double *Y, const double *U, double min,
                                     double max, const std::optional<ChartCaption> &caption);

// Draws the kept chart again, as DrawTimeHistory drew it on the box: a chart that a fault
// ended ends at the same place.
PictureDrawing chartDrawing(std::shared_ptr<const KeptChart> chart);

// The columns of the optimal control's file: t, X1, X2, Y, U.
std::vector<CsvColumn> optimalControlColumns(const KeptChart &chart);
// The columns of the tuning's file: t, X1, X2, U and the final m (the kept gain) in every row.
std::vector<CsvColumn> tuningColumns(const KeptChart &chart);

} // namespace kalvor
