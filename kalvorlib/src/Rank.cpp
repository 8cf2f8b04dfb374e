// GetRank: the rank of the controllability (or observability) matrix of a two-state plant.
#include "Boundary.h"

namespace {

using kalvor::Ext;
using kalvor::hold;

// K = [v, M·v] for the 2x2 matrix M given by rows. Every comparison is an exact
// comparison of a double with zero: a determinant of 2^-52 still gives rank 2.
std::uint8_t rankOfImagePair(double mat11, double mat12, double mat21, double mat22, double vec1,
                             double vec2) {
    // The image, each element summed from zero in column order and held as a double.
    const double w1 = hold(Ext(0) + Ext(mat11) * vec1 + Ext(mat12) * vec2);
    const double w2 = hold(Ext(0) + Ext(mat21) * vec1 + Ext(mat22) * vec2);

    // The determinant is a double too: a difference too small for a double is zero.
    const double d = hold(Ext(vec1) * w2 - Ext(w1) * vec2);
    if (d != 0.0)
        return 2;
    // K has a non-zero entry exactly when the vector has one (its image is zero otherwise).
    if (vec1 != 0.0 || vec2 != 0.0 || w1 != 0.0 || w2 != 0.0)
        return 1;
    return 0;
}

} // namespace

extern "C" std::uint8_t GetRank(double mat11, double mat12, double mat21, double mat22, double vec1,
                                double vec2) {
    return kalvorlib::detail::runExported<std::uint8_t>(
        0, [&] { return rankOfImagePair(mat11, mat12, mat21, mat22, vec1, vec2); });
}
