#pragma once

// Grid lines chosen from a value range: about ten lines at the multiples of a round step.

#include <kalvor/Arith.h>

#include <vector>

namespace kalvor {

// About a tenth of `extent` (> 0), as nearest(20·extent)/200, taken at the first decade 10^k
// (k ≥ 0) where the rounded value 20·extent·10^k is at least 10, so that a narrow extent still
// gets about ten lines: nearest(20·extent·10^k) / (200·10^k).
double extentStep(Ext extent);

// The multiples of `step` (> 0) that lie within low − slack .. high + slack, from low to high.
std::vector<Ext> gridValuesWithin(double low, double high, double step, Ext slack = 0);

} // namespace kalvor
