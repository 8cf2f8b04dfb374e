#pragma once

// The results of one synthesis in the main window, read by the task windows at their own
// events. All twelve fields are zero until the first synthesis that reaches its end.
struct TRegulatorData {
    double q = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double b0 = 0.0;
    double b1 = 0.0;
    double A11 = 0.0;
    double A12 = 0.0;
    double A22 = 0.0;
    double k1 = 0.0;
    double k2 = 0.0;
    double r0 = 0.0;
    double r1 = 0.0;
};
