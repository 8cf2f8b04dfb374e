#pragma once

// A polyline of pixel points reduced to what a picture of one-pixel columns can show. Within
// one column the points between the column's first and last point are joined by vertical
// lines, which cover the run from the lowest to the highest of them: the first, the lowest,
// the highest and the last point of each column draw the same picture. However many points
// the polyline has, at most four per column it crosses are kept.

#include <vector>

namespace kalvor {

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint &) const = default;
};

class ColumnReduction {
public:
    // The points kept go to the end of `out`, in the polyline's order.
    explicit ColumnReduction(std::vector<PixelPoint> &out) : out_(out) {}

    // The next point of the polyline.
    void add(int x, int y) {
        if (open_ && x == x_) [[likely]] {
            last_ = y;
            if (y < low_) {
                low_ = y;
                lowLater_ = true;
            } else if (y > high_) {
                high_ = y;
                lowLater_ = false;
            }
            return;
        }
        flush();
        open_ = true;
        x_ = x;
        first_ = last_ = low_ = high_ = y;
        lowLater_ = false;
    }

    // Keeps the points of the column in progress; the next point begins a new column, also
    // when it lies in the same one (a new polyline).
    void flush();

private:
    std::vector<PixelPoint> &out_;
    bool open_ = false;
    int x_ = 0;
    int first_ = 0, last_ = 0, low_ = 0, high_ = 0;
    bool lowLater_ = false; // the lowest point came after the highest
};

} // namespace kalvor
