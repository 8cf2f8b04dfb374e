#pragma once

#include "RegulatorData.h"

// The synthesis of the regulator without any window, step by step as the click runs it.
namespace kalvor {

// The plant's coefficients and the weight, with the Riccati solution of GetRoots (or -1
// three times when the solver fails). The gains are still zero. A fault inside the
// solver throws FpError.
TRegulatorData solveRiccati(double q, double a1, double a2, double b0, double b1);

// Whether the quadratic form A11·x1² + A12·x1·x2 + A22·x2² is positive definite.
bool constraintsHold(const TRegulatorData &data);

// Whether the solver reached a solution: false for its failure value, -1 three times (a
// singular step matrix, or no convergence within its step bound).
bool solved(const TRegulatorData &data);

// Whether the solution makes the closed loop of u = k1·x1 + k2·x2 asymptotically stable, so
// that Newton reached the stabilising solution, the only one that does; false for the
// failure value.
bool stabilising(const TRegulatorData &data);

// Fills k1, k2 and then r0, r1 from the coefficients and the solution; throws FpError on
// a fault (b1·k2 + 1 = 0 divides by zero), leaving r0 and r1 as they were.
void computeGains(TRegulatorData &data);

// The whole computation: the solution, then the gains (whatever the constraint test says).
TRegulatorData synthesize(double q, double a1, double a2, double b0, double b1);

} // namespace kalvor
