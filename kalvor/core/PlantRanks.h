#pragma once

// The rank test of the plant x' = A·x + b·u, y = c·x, as the main window's button computes
// it with KalvorLib's GetRank: exact, any non-zero determinant gives 2. A is given by rows.
// An overflow of a product or a sum throws FpError.
namespace kalvor {

// The rank of the controllability matrix [b, A·b].
int controllabilityRank(double a11, double a12, double a21, double a22, double b1, double b2);

// The rank of the observability matrix [c; c·A]: GetRank of the transposed matrix with the
// output row.
int observabilityRank(double a11, double a12, double a21, double a22, double c1, double c2);

} // namespace kalvor
