/* A C program that uses KalvorLib as another project would: the installed header and library,
 * found through pkg-config or through the CMake package. It exits 0 when the library answers
 * as documented. */
#include <kalvorlib.h>

#include <fenv.h>
#include <math.h>
#include <stdio.h>

#define FAULTS (FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW)

/* Stops the run at its first report and keeps the steps done. */
static int stopAtOnce(void *context, int64_t done, int64_t total) {
    (void)total;
    *(int64_t *)context = done;
    return 1;
}

enum { LONG_N = 40000 };
static double longT[LONG_N + 1], longX1[LONG_N + 1], longX2[LONG_N + 1];

int main(void) {
    int failures = 0;

    feclearexcept(FAULTS);
    const uint8_t rank = GetRank(0, 1, -2, -5, 0, 1);
    if (rank != 2 || fetestexcept(FAULTS)) {
        printf("GetRank: %d, expected 2 without a fault\n", rank);
        ++failures;
    }

    /* x'' = -x from x = 1: one period later x is 1 again, up to the method's error. */
    enum { N = 1000 };
    double t[N + 1], x1[N + 1], x2[N + 1];
    const double period = 2 * 3.14159265358979323846;
    feclearexcept(FAULTS);
    RK2(N, 1, 0, -1, 0, period, t, x1, x2);
    if (fetestexcept(FAULTS) || fabs(x1[N] - 1) > 1e-8 || fabs(t[N] - period) > 1e-9) {
        printf("RK2: x1(T) = %.17g at t = %.17g, expected 1 at %.17g\n", x1[N], t[N], period);
        ++failures;
    }

    /* N = 0 divides by zero: the documented fault. */
    feclearexcept(FAULTS);
    RK2(0, 1, 0, -1, 0, period, t, x1, x2);
    if (fetestexcept(FAULTS) != FE_DIVBYZERO) {
        printf("RK2 with N = 0: expected FE_DIVBYZERO alone\n");
        ++failures;
    }

    /* Stopped at its first report: no fault, the elements up to the steps done written. */
    int64_t done = 0;
    longT[LONG_N] = -1;
    feclearexcept(FAULTS);
    const int status =
        RK2WithProgress(LONG_N, 1, 0, -1, 0, period, longT, longX1, longX2, stopAtOnce, &done);
    if (status != KALVOR_STOPPED || fetestexcept(FAULTS) || done <= 0 || done >= LONG_N ||
        longT[done] <= 0 || longT[LONG_N] != -1) {
        printf("RK2WithProgress: status %d after %lld steps, expected a stop\n", status,
               (long long)done);
        ++failures;
    }

    if (failures == 0)
        printf("KalvorLib answers as documented\n");
    return failures == 0 ? 0 : 1;
}
