// RK8: the tuning process, the quasi-optimal loop of RK4 together with its sensitivities
// to the regulator parameter m and the criterion integral J, which it returns.
#include "Boundary.h"
#include "IntegratorPaths.h"

#include <limits>

using namespace kalvorlib::detail;

// Runs the whole integration inside runExported and hands back its criterion value; the quiet NaN
// passed first is the result reserved for a run that faults, since a double return has no room for
// a status.
extern "C" double RK8(std::int32_t N, double x10, double x20, double u0, double s10, double s20,
                      double su0, double J0, double t0, double c0, double c1, double c2, double y0,
                      double sy0, double t1, double a1, double a2, double r0, double r1, double q,
                      double m) {
    return runExported(std::numeric_limits<double>::quiet_NaN(), [&] {
        return rk8Criterion(Arithmetic::Exported, N, x10, x20, u0, s10, s20, su0, J0, t0, c0, c1,
                            c2, y0, sy0, t1, a1, a2, r0, r1, q, m);
    });
}

// J must point to writable storage, as it is set to NaN before the guarded run starts. A fault
// leaves that NaN in place, because the assignment below happens only once rk8Criterion has
// returned.
extern "C" int RK8WithProgress(std::int32_t N, double x10, double x20, double u0, double s10,
                               double s20, double su0, double J0, double t0, double c0, double c1,
                               double c2, double y0, double sy0, double t1, double a1, double a2,
                               double r0, double r1, double q, double m, double *J,
                               KalvorProgress progress, void *context) {
    *J = std::numeric_limits<double>::quiet_NaN();
    return runExported<int>(KALVOR_FAULTED, [&] {
        // Declared outside the integrator call so that its stopped state can still be read
        // afterwards.
        Progress report(progress, context);
        *J = rk8Criterion(Arithmetic::Exported, N, x10, x20, u0, s10, s20, su0, J0, t0, c0, c1, c2,
                          y0, sy0, t1, a1, a2, r0, r1, q, m, report);
        // Reached only without a fault, so a fault outranks a stop: x10 = 1 with m = 0 divides by
        // zero and yields KALVOR_FAULTED even if the callback would stop at once.
        return report.stopped() ? KALVOR_STOPPED : KALVOR_FINISHED;
    });
}
