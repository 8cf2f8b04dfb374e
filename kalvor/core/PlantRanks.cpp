/*
 * Computes both plant ranks with one GetRank routine; the observability test swaps a12 and a21,
 * and callLibrary turns raised flags into FpError.
 */
#include "PlantRanks.h"

#include "LibCall.h"

#include <kalvorlib.h>

namespace kalvor {

int controllabilityRank(double a11, double a12, double a21, double a22, double b1, double b2) {
    return callLibrary([&] { return GetRank(a11, a12, a21, a22, b1, b2); });
}

int observabilityRank(double a11, double a12, double a21, double a22, double c1, double c2) {
    return callLibrary([&] { return GetRank(a11, a21, a12, a22, c1, c2); });
}

} // namespace kalvor
