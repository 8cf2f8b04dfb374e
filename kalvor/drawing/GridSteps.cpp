/*
 * Turns a value range into a grid step, then lists the step's multiples inside given bounds.
 */
#include "GridSteps.h"

#include <cmath>
#include <cstdint>

namespace kalvor {

double extentStep(Ext extent) {
    Ext decade = 1;
    std::int64_t twentieths = nearest(Ext(20) * extent);
    // For extent 0.3 the value is 6, then 60 at decade 10, giving 60 / 2000 = 0.03.
    while (twentieths < 10) {
        decade *= 10;
        twentieths = nearest(Ext(20) * extent * decade);
    }
    return hold(Ext(twentieths) / (Ext(200) * decade));
}

std::vector<Ext> gridValuesWithin(double low, double high, double step, Ext slack) {
    std::vector<Ext> values;
    const Ext from = Ext(low) - slack;
    const Ext to = Ext(high) + slack;
    const std::int64_t first = nearest(Ext(std::ceil((from / step).value())));
    const std::int64_t last = nearest(Ext(std::floor((to / step).value())));
    for (std::int64_t k = first; k <= last; ++k) {
        const Ext v = Ext(k) * step;
        // The quotients above are rounded, so the end multiples are tested again.
        if (v >= from && v <= to)
            values.push_back(v);
    }
    return values;
}

} // namespace kalvor
