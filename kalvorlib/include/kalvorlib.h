/* KalvorLib: the numerical library of Kalvor.
 *
 * The library keeps no state, allocates nothing and frees nothing: every output goes
 * through a pointer to the caller's storage, and each array argument must have room for
 * N + 1 doubles (at least one, element 0, when N is negative). That holds for every path
 * of every call, also one that faults or is stopped: a fault leaves the computation by a
 * jump back to the call's own entry (setjmp and longjmp on the call's stack, no C++
 * exception), so a caller on a real-time thread or with its own allocator may call every
 * function. The jump's setjmp costs nothing measurable: GetRank, the shortest call, took
 * 212-257 ns before and after it on an AMD EPYC, nearly all of it for saving and restoring
 * the fault flags. (The library uses 8 bytes of static thread-local storage.)
 *
 * Floating-point faults. The arithmetic is 80-bit extended, rounded to double where a
 * value is held. A division by zero, an invalid operation (0/0, the square root of a
 * negative number) or an overflow beyond the range of a double ends the call at once,
 * without a C++ exception, and leaves exactly one flag of <fenv.h> raised: FE_DIVBYZERO,
 * FE_INVALID or FE_OVERFLOW. Whatever the call had written through its pointers before
 * the fault stays written. To detect a fault:
 *
 *     feclearexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
 *     RK2(n, ...);
 *     if (fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW)) ... the call faulted
 *
 * A call that returns normally raises none of the three (it may raise FE_INEXACT and
 * FE_UNDERFLOW). The result of a function that faulted is meaningless.
 *
 * The flags on return, whatever the bit patterns of the arguments: of FE_DIVBYZERO,
 * FE_INVALID and FE_OVERFLOW exactly the flag of the call's fault is raised, or none when
 * the call met no fault; flags that were raised when the call began stay raised. A
 * signalling NaN argument behaves exactly as the quiet NaN in its place: the same results,
 * the same fault, the same elements written. An element that receives an argument
 * unchanged (element 0 of a series, the result of RK8 for N < 0) holds its exact bits.
 *
 * The floating-point environment. The library expects the one a C program starts with:
 * every exception masked, rounding to nearest, the x87 unit at its 64-bit precision. A
 * caller who unmasks exceptions (feenableexcept) gets SIGFPE: with FE_DIVBYZERO,
 * FE_INVALID or FE_OVERFLOW unmasked at the first operation of a fault (RK2 with N = 0,
 * say) and when the library raises the fault's flag on return, with FE_INEXACT or
 * FE_UNDERFLOW unmasked in nearly every call. The results depend on the caller's rounding
 * mode, which every operation follows: RK8 of the default plant (N = 1000, t1 = 10,
 * a1 = 3, a2 = 2.5, c0 = -1.2, c1 = -0.8, c2 = -2.5, r0 = 0.6, r1 = 0.4, q = 0.15,
 * m = 1.5, from x1 = 1, u = 0.5, y0 = 1) gives J = 0.0022721270661401676 rounding to
 * nearest, ...1403841 upward, ...1399686 downward and ...1399794 toward zero: J moves in
 * its 13th digit. The bits documented here are those of rounding to nearest.
 */
#ifndef KALVORLIB_H
#define KALVORLIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Rank (0, 1 or 2) of the 2x2 matrix whose columns are the vector (vec1, vec2) and its
 * image under [[mat11, mat12], [mat21, mat22]] (given by rows). Exact, no tolerance. */
uint8_t GetRank(double mat11, double mat12, double mat21, double mat22, double vec1, double vec2);

/* Solution A11, A12, A22 of the Riccati equation of the optimal regulator for the plant
 * (b1*s + b0) / (s^2 + a2*s + a1) and the criterion of the integral of q*y^2 + u^2.
 * The three outputs serve as working storage (their incoming values are ignored); they
 * hold -1.0 each when the Newton step matrix is singular or the iteration does not
 * converge within its step bound. After an overflow fault they hold the last iterate. */
void GetRoots(double q, double a1, double a2, double b0, double b1, double *A11, double *A12,
              double *A22);

/* Classical Runge-Kutta of x1' = x2, x2' = c0*x1 + c1*x2 over [0, t1] in N steps of
 * h = t1 / N; element i of t, x1, x2 receives the values after i steps. N = 0 faults
 * before writing anything; N < 0 writes element 0 only. */
void RK2(int32_t N, double x10, double x20, double c0, double c1, double t1, double *t, double *x1,
         double *x2);

/* The same scheme for x1' = x2, x2' = -a1*x1 - a2*x2 + u, u' = c0*x1 + c1*x2 + c2*u,
 * the time series starting at t0. */
void RK4(int32_t N, double x10, double x20, double u0, double t0, double a1, double a2, double c0,
         double c1, double c2, double t1, double *x1, double *x2, double *u, double *t);

/* The tuning process: the loop of RK4 with its sensitivities s1, s2, su to the
 * regulator parameter m, and the integral J' = q*y0*sy0 + u*su. Returns J after N steps
 * (J0 when N < 0); t0 does not change the result. */
double RK8(int32_t N, double x10, double x20, double u0, double s10, double s20, double su0,
           double J0, double t0, double c0, double c1, double c2, double y0, double sy0, double t1,
           double a1, double a2, double r0, double r1, double q, double m);

/* Progress and stopping. Each integrator has a twin that takes, after its own arguments, a
 * progress callback and a context for it. The run is cut into blocks of 16384 steps; after
 * each block but the last the callback is called, on the calling thread, with the context,
 * the steps done so far (a multiple of 16384, 0 < done < total) and the total, N. A run of
 * at most 16384 steps, or of N <= 0, never calls it. A block of the slowest integrator,
 * RK8, takes about 3 ms on an AMD EPYC (16384 steps of some 180 ns), so a stop takes
 * effect well within 20 ms at any N; with a callback that never stops, the call costs what
 * the plain export costs (within 1 %, measured at N = 10^6 by bench/lib_bench.cpp).
 *
 * A non-zero return stops the call there, and it returns KALVOR_STOPPED: no fault flag is
 * raised, the elements 0 to `done` of every series hold the very bits that the plain export
 * writes there, the elements after them are not written (as after a fault), and RK8's *J
 * holds the criterion after `done` steps of the run. A call that is not stopped gives exactly the
 * plain export's bits and fault: KALVOR_FINISHED when it returns normally, KALVOR_FAULTED when a
 * fault ended it, with exactly that fault's flag raised and the elements before it written (RK8's
 * *J is then a quiet NaN, the plain export's result). A fault always ends the call before the
 * callback could be asked again. progress may be NULL: the run never stops.
 *
 * The callback must return (not throw a C++ exception nor longjmp out of the call) and
 * must leave the floating-point environment's control modes (rounding, x87 precision) as
 * it found them; the fault flags that it raises are not kept: on return the flags are those
 * described above. It may call KalvorLib itself. */
typedef int (*KalvorProgress)(void *context, int64_t done, int64_t total);

enum { KALVOR_FINISHED = 0, KALVOR_STOPPED = 1, KALVOR_FAULTED = 2 };

/* RK2 with a progress callback. */
int RK2WithProgress(int32_t N, double x10, double x20, double c0, double c1, double t1, double *t,
                    double *x1, double *x2, KalvorProgress progress, void *context);

/* RK4 with a progress callback. */
int RK4WithProgress(int32_t N, double x10, double x20, double u0, double t0, double a1, double a2,
                    double c0, double c1, double c2, double t1, double *x1, double *x2, double *u,
                    double *t, KalvorProgress progress, void *context);

/* RK8 with a progress callback; the criterion goes to *J, which must point to a double. */
int RK8WithProgress(int32_t N, double x10, double x20, double u0, double s10, double s20,
                    double su0, double J0, double t0, double c0, double c1, double c2, double y0,
                    double sy0, double t1, double a1, double a2, double r0, double r1, double q,
                    double m, double *J, KalvorProgress progress, void *context);

#ifdef __cplusplus
}
#endif

#endif /* KALVORLIB_H */
