#include "ColumnReduction.h"

namespace kalvor {

void ColumnReduction::flush() {
    if (!open_)
        return;
    open_ = false;
    // The first point, the two extremes in the order the polyline reached them, the last
    // point; a point at the place of the one before it adds nothing.
    const int kept[4] = {first_, lowLater_ ? high_ : low_, lowLater_ ? low_ : high_, last_};
    int previous = kept[0];
    out_.push_back({x_, previous});
    for (int i = 1; i < 4; ++i)
        if (kept[i] != previous) {
            previous = kept[i];
            out_.push_back({x_, previous});
        }
}

} // namespace kalvor
