// KalvorLib's five functions as they are: the same arguments in the same order, the series
// returned as numpy arrays instead of written through pointers, a fault as an exception.

#include "Bindings.h"
#include "LibCall.h"
#include "Progress.h"
#include "RealArguments.h"
#include "StepCount.h"

#include <kalvorlib.h>

#include <optional>
#include <tuple>

namespace kalvor::python {

namespace {

// Runs with the GIL held, unlike the functions below. Each Real converts itself to double in the
// call.
std::uint8_t getRank(Real mat11, Real mat12, Real mat21, Real mat22, Real vec1, Real vec2) {
    return callLibrary([&] { return GetRank(mat11, mat12, mat21, mat22, vec1, vec2); });
}

// The three results are locals that the library writes through pointers, so whatever it had stored
// is still there when a fault unwinds the call. They start at 0, which is what `partial` shows for
// a value never written.
std::tuple<double, double, double> getRoots(Real q, Real a1, Real a2, Real b0, Real b1) {
    double A11 = 0, A12 = 0, A22 = 0;
    try {
        withoutGil([&] { callLibrary([&] { GetRoots(q, a1, a2, b0, b1, &A11, &A12, &A22); }); });
    } catch (const FpError &fault) {
        // The handler stands outside withoutGil because building the tuple and raising both work
        // on Python objects. raiseFault always throws, so the return below is reached only without
        // a fault.
        raiseFault(fault, py::make_tuple(A11, A12, A22)); // the last iterate
    }
    return {A11, A12, A22};
}

// Sets the pattern for the runs with progress: check the memory, allocate, release the GIL for the
// computation, then raise a stop before returning anything.
py::tuple rk2(StepCount steps, Real x10, Real x20, Real c0, Real c1, Real t1, py::object progress) {
    const std::int32_t N = steps.value;
    // Comes before the allocations, so that a huge N ends in OutOfMemoryFault without the arrays
    // being attempted. The 3 must match the number of series created on the next line.
    checkSeriesMemory(3, N);
    py::array_t<double> t = series(N), x1 = series(N), x2 = series(N);
    // The raw pointers are taken while the GIL is held, so the computation touches plain memory
    // only. The arrays own that memory and must outlive the call.
    double *tp = t.mutable_data(), *x1p = x1.mutable_data(), *x2p = x2.mutable_data();
    // Made with the GIL held, since it takes over a Python object, and outside the lambda, since
    // the stored error is read after the run.
    PythonProgress run(std::move(progress));
    withoutGil([&] {
        callLibrary([&] {
            RK2WithProgress(N, x10, x20, c0, c1, t1, tp, x1p, x2p, reportLibraryProgress,
                            run.context());
        });
    });
    // Must come after withoutGil, as it needs the GIL, and before the return: a stopped run then
    // gives its exception instead of arrays that may be filled only in part.
    run.raiseIfStopped();
    return py::make_tuple(t, x1, x2);
}

// Follows rk2 with four series, but the time comes last, both in the C call and in the returned
// tuple. Swapping two of the pointers would still compile, as they are all double *.
py::tuple rk4(StepCount steps, Real x10, Real x20, Real u0, Real t0, Real a1, Real a2, Real c0,
              Real c1, Real c2, Real t1, py::object progress) {
    const std::int32_t N = steps.value;
    checkSeriesMemory(4, N);
    py::array_t<double> x1 = series(N), x2 = series(N), u = series(N), t = series(N);
    double *x1p = x1.mutable_data(), *x2p = x2.mutable_data(), *up = u.mutable_data(),
           *tp = t.mutable_data();
    PythonProgress run(std::move(progress));
    withoutGil([&] {
        callLibrary([&] {
            RK4WithProgress(N, x10, x20, u0, t0, a1, a2, c0, c1, c2, t1, x1p, x2p, up, tp,
                            reportLibraryProgress, run.context());
        });
    });
    run.raiseIfStopped();
    return py::make_tuple(x1, x2, u, t);
}

// No memory check here: the only output is the single number J, and no series is allocated on this
// side.
double rk8(StepCount steps, Real x10, Real x20, Real u0, Real s10, Real s20, Real su0, Real J0,
           Real t0, Real c0, Real c1, Real c2, Real y0, Real sy0, Real t1, Real a1, Real a2,
           Real r0, Real r1, Real q, Real m, py::object progress) {
    const std::int32_t N = steps.value;
    PythonProgress run(std::move(progress));
    double J = 0;
    withoutGil([&] {
        callLibrary([&] {
            RK8WithProgress(N, x10, x20, u0, s10, s20, su0, J0, t0, c0, c1, c2, y0, sy0, t1, a1, a2,
                            r0, r1, q, m, &J, reportLibraryProgress, run.context());
        });
    });
    // Throws when the run was stopped, so a J from an unfinished run is not returned as the
    // result.
    run.raiseIfStopped();
    return J;
}

} // namespace

// pybind11 checks the number of arg() names against the function's parameters but not their order.
// As most parameters are Real, two swapped names would compile and silently exchange the meaning
// of keyword arguments.
void bindLibrary(py::module_ &module) {
    using py::arg;
    module.def("GetRank", &getRank, arg("mat11"), arg("mat12"), arg("mat21"), arg("mat22"),
               arg("vec1"), arg("vec2"),
               R"(KalvorLib's GetRank: the rank (0, 1 or 2) of the 2x2 matrix whose columns are the
vector (vec1, vec2) and its image under [[mat11, mat12], [mat21, mat22]] (given by rows).

Exact: any non-zero determinant gives 2. An overflow of a product or a sum raises
OverflowFault.)");
    module.def("GetRoots", &getRoots, arg("q"), arg("a1"), arg("a2"), arg("b0"), arg("b1"),
               R"(KalvorLib's GetRoots: (A11, A12, A22), the solution of the Riccati equation of the
optimal regulator for the plant (b1*s + b0)/(s^2 + a2*s + a1) and the criterion of the integral
of q*y^2 + u^2, found by Newton's method from (1, 1, 1).

(-1.0, -1.0, -1.0) when the step matrix is singular or the iteration does not converge. An
overflow of the iterates raises OverflowFault, whose attribute `partial` holds the last
iterate (A11, A12, A22).)");
    // `progress` is keyword-only, so the positional arguments stay those of the library. With the
    // default None no callback is called, but pending signals are still checked and can stop the
    // run.
    module.def("RK2", &rk2, arg("N"), arg("x10"), arg("x20"), arg("c0"), arg("c1"), arg("t1"),
               py::kw_only(), arg("progress") = py::none(),
               R"(KalvorLib's RK2: classical Runge-Kutta of x1' = x2, x2' = c0*x1 + c1*x2 from
(x10, x20) over [0, t1] in N steps of h = t1/N.

Returns (t, x1, x2), arrays of N+1 doubles (one, element 0, when N is negative). N = 0 raises
DivisionByZeroFault (InvalidOperationFault when t1 is 0 too); N outside the 32-bit signed
range raises ValueError.

The GIL is released while it runs. Every 16384 steps the run takes it back for a moment:
a pending Ctrl-C stops the run with KeyboardInterrupt, and `progress`, when given, is called
as progress(done, total); an exception that it raises stops the run and comes out of the
call.)");
    module.def("RK4", &rk4, arg("N"), arg("x10"), arg("x20"), arg("u0"), arg("t0"), arg("a1"),
               arg("a2"), arg("c0"), arg("c1"), arg("c2"), arg("t1"), py::kw_only(),
               arg("progress") = py::none(),
               R"(KalvorLib's RK4: the same scheme for x1' = x2, x2' = -a1*x1 - a2*x2 + u,
u' = c0*x1 + c1*x2 + c2*u from (x10, x20, u0), the time starting at t0.

Returns (x1, x2, u, t), arrays of N+1 doubles, in the order of the C function's outputs.
The GIL, Ctrl-C and `progress` as for RK2.)");
    // The longest list, 21 names before `progress`: compare it with rk8's parameters one by one
    // when changing either.
    module.def("RK8", &rk8, arg("N"), arg("x10"), arg("x20"), arg("u0"), arg("s10"), arg("s20"),
               arg("su0"), arg("J0"), arg("t0"), arg("c0"), arg("c1"), arg("c2"), arg("y0"),
               arg("sy0"), arg("t1"), arg("a1"), arg("a2"), arg("r0"), arg("r1"), arg("q"),
               arg("m"), py::kw_only(), arg("progress") = py::none(),
               R"(KalvorLib's RK8: the tuning process, the loop of RK4 with its sensitivities to the
regulator parameter m and the integral J' = q*y0*sy0 + u*su; returns J after N steps (J0 when
N is negative). m = 0 or r1 = 0 raises DivisionByZeroFault (InvalidOperationFault for 0/0).
The GIL, Ctrl-C and `progress` as for RK2.)");
}

} // namespace kalvor::python
