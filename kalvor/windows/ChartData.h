#pragma once

#include "OptimalControl.h"
#include "SeriesMemory.h"

#include <cstdint>
#include <optional>

namespace kalvor {

// The series of one computation of a chart, T, X1, X2, Y and U, with their range and, for the
// tuning, the gain found; freed together when the last holder lets go of them.
struct ChartData {
    explicit ChartData(std::int32_t N);
    SeriesArray T, X1, X2, Y, U;
    ValueRange range{0.0, 0.0};
    std::optional<double> gain;
};

} // namespace kalvor
