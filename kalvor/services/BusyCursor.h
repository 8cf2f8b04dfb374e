#pragma once

namespace kalvor {

// The busy cursor while a handler computes; restored when it goes out of scope, before the
// handler's fault box is shown.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace kalvor
