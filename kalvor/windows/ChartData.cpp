/*
 * Builds the five arrays of a computation from the same N.
 */
#include "ChartData.h"

namespace kalvor {

ChartData::ChartData(std::int32_t N) : T(N), X1(N), X2(N), Y(N), U(N) {}

} // namespace kalvor
