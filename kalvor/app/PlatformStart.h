#pragma once

namespace kalvor {

// Holds Qt's messages back while the application object starts its platform plugin. When
// the plugin cannot start (a DISPLAY that no server answers, a Wayland socket without the
// Wayland plugin), Qt would print several lines and abort; instead the program ends with one
// line and exit code 1. Once started, release() hands the held messages on to Qt's handler.
class PlatformStartGuard {
public:
    PlatformStartGuard();
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard &) = delete;
    PlatformStartGuard &operator=(const PlatformStartGuard &) = delete;

    void release();
};

} // namespace kalvor
