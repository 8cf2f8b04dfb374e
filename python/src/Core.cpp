// The program's window-free computations: the rank test of the main window, the synthesis,
// the optimal transient, the D-partition curve and the gain tuning. Each function calls the
// program's own C++ functions, so every number has the bits that the windows compute.

#include "Bindings.h"
#include "RealArguments.h"
#include "StepCount.h"

#include "DPartition.h"
#include "LibCall.h"
#include "OptimalControl.h"
#include "PlantRanks.h"
#include "Progress.h"
#include "RegulatorData.h"
#include "Synthesis.h"
#include "Tuning.h"

#include <kalvorlib.h>

#include <pybind11/stl.h>

#include <cstring>
#include <string>
#include <vector>

namespace kalvor::python {

namespace {

// The text follows Python's own way of writing a tuple: a one-dimensional array of three gives
// "(3,)" with its trailing comma, a 2x3 array gives "(2, 3)" and a zero-dimensional one gives
// "()".
std::string shapeText(const py::array &array) {
    std::string text = "(";
    for (py::ssize_t k = 0; k < array.ndim(); ++k)
        text += (k ? ", " : "") + std::to_string(array.shape(k));
    return text + (array.ndim() == 1 ? ",)" : ")");
}

// A `columns` of 0 asks for a vector of `rows` elements, and any other value asks for a matrix.
// The callers run this check before they take unchecked views, because element access through such
// a view does not test its indices. The message knows only the shapes (2,) and (2, 2), so a call
// with other sizes would need another text.
void requireShape(const RealArray &argument, const char *name, py::ssize_t rows,
                  py::ssize_t columns) {
    const py::array &array = argument.values;
    // The number of dimensions is tested first, since asking for the length of an axis that the
    // array does not have throws an error of its own. A column vector of shape (2, 1) is refused
    // for b although it holds two numbers, because it has two dimensions.
    const bool fits =
        columns == 0 ? array.ndim() == 1 && array.shape(0) == rows
                     : array.ndim() == 2 && array.shape(0) == rows && array.shape(1) == columns;
    if (!fits)
        throw py::value_error(std::string(name) + " must have the shape " +
                              (columns == 0 ? "(2,)" : "(2, 2)") + ", not " + shapeText(array));
}

// A series copied into an array that numpy owns.
py::array_t<double> toArray(const std::vector<double> &values) {
    // Creating the array makes a Python object, so the caller must hold the interpreter's lock.
    // The new array is contiguous, which lets one memcpy fill it, and the vector may be destroyed
    // afterwards.
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::memcpy(array.mutable_data(), values.data(), values.size() * sizeof(double));
    return array;
}

// The member order is part of the contract: optimalControl and the unpickling code fill the struct
// by position. All five arrays have the same type, so a reordering would still compile and would
// silently exchange series.
struct OptimalControlResult {
    py::array_t<double> t, x1, x2, y, u;
    OptimalLoop loop{};
    ValueRange range{};
};

// Here maxV stands before maxU. dPartition and the unpickling code initialise by position, so both
// must keep this order.
struct DPartitionResult {
    py::array_t<double> omega, U, V;
    double minU = 0, maxV = 0, maxU = 0;
};

// Unlike the other two results, this one is default-constructed and then filled in stages. Its
// array members start as empty numpy arrays, which are Python objects, so it must be constructed
// with the interpreter's lock held.
struct TuningResult {
    double m = 0;
    py::array_t<double> passM, passJ;
    py::array_t<double> t, x1, x2, u, y;
    TuningStart start{};
    RegulatorCoefficients coefficients{};
    ValueRange range{};
};

// The elements of A are passed row by row, then those of b. For A = [[0, 1], [-2, -3]] and b = [0,
// 1] the call receives 0, 1, -2, -3, 0, 1; the matrix [b, A b] is then [[0, 1], [1, -3]] with
// determinant -1, so its rank is 2.
int rank(const RealArray &A, const RealArray &b) {
    requireShape(A, "A", 2, 2);
    requireShape(b, "b", 2, 0);
    const auto a = A.values.unchecked<2>();
    const auto v = b.values.unchecked<1>();
    return controllabilityRank(a(0, 0), a(0, 1), a(1, 0), a(1, 1), v(0), v(1));
}

// All three shapes are checked before either rank is computed, so a bad c is reported even though
// the first rank does not need it. Python receives the pair as a tuple, controllability first.
std::pair<int, int> ranks(const RealArray &A, const RealArray &b, const RealArray &c) {
    requireShape(A, "A", 2, 2);
    requireShape(b, "b", 2, 0);
    requireShape(c, "c", 2, 0);
    const auto a = A.values.unchecked<2>();
    const auto u = b.values.unchecked<1>();
    const auto y = c.values.unchecked<1>();
    const int controllability = controllabilityRank(a(0, 0), a(0, 1), a(1, 0), a(1, 1), u(0), u(1));
    // The row c takes the place that b has in the call above. With A = [[0, 1], [-2, -3]] and c =
    // [1, 0], c A is [0, 1], so [c; c A] is the unit matrix of rank 2.
    const int observability = observabilityRank(a(0, 0), a(0, 1), a(1, 0), a(1, 1), y(0), y(1));
    return {controllability, observability};
}

// The work is split in two so that a fault can be reported with as much as was computed. A fault
// in solveRiccati leaves without a partial design, while one in computeGains carries the record
// filled so far.
TRegulatorData synthesizeDesign(Real q, Real a1, Real a2, Real b0, Real b1) {
    TRegulatorData data;
    // If the solver throws, unwinding destroys the release guard first, so the lock is held again
    // before the exception reaches any code that deals with Python objects.
    withoutGil([&] { data = solveRiccati(q, a1, a2, b0, b1); });
    try {
        // The lock is held here, which the handler below relies on when it turns the record into a
        // Python object.
        computeGains(data);
    } catch (const FpError &fault) {
        // The cast copies `data` into a new Python Design, so the exception can outlive this
        // function. raiseFault does not return, hence the return below is reached only with all
        // gains computed.
        raiseFault(fault, py::cast(data)); // k1 and k2 are stored, r0 and r1 are not
    }
    return data;
}

// The arrays are allocated and their raw pointers taken with the lock held; the computation then
// writes through the pointers with the lock released. The states come first, and the output and
// control are derived from them.
OptimalControlResult optimalControl(const TRegulatorData &data, Real y0, Real dy0, Real tEnd,
                                    StepCount steps, py::object callback) {
    const std::int32_t N = steps.value;
    // A negative count has to stop here, because series() would give arrays of a single element
    // for it. Zero passes this test and also gives one-element arrays.
    if (N < 0)
        throw py::value_error("n must not be negative, as in the optimal control window");
    // The five are t, x1, x2, y and u. For n = 1000000 that is 5 * 1000001 * 8 = 40000040 bytes,
    // tested as one sum before the first array exists rather than array by array.
    checkSeriesMemory(5, N);
    // The five series fill the members in declaration order; `loop` and `range` are not named and
    // so take their zero defaults until the computation sets them.
    OptimalControlResult r{series(N), series(N), series(N), series(N), series(N)};
    // mutable_data() asks the Python object whether it is writable, so it is called before the
    // lock is released. The pointers stay valid because `r` keeps the arrays alive for the whole
    // run.
    double *T = r.t.mutable_data(), *X1 = r.x1.mutable_data(), *X2 = r.x2.mutable_data(),
           *Y = r.y.mutable_data(), *U = r.u.mutable_data();
    // The object lives outside the unlocked block because the handler needs it after the block has
    // been left, to raise what stopped the run.
    PythonProgress progress(std::move(callback));
    try {
        withoutGil([&] {
            // The start state and the loop's coefficients must be known before the integration,
            // which takes all four from r.loop.
            r.loop = optimalLoop(data, y0, dy0);
            callLibraryStoppable([&] {
                // The coefficients are negated because RK2 is given the right-hand side x2' =
                // -beta0*x1 - beta1*x2: beta0 = 2 and beta1 = 3 are passed as -2 and -3. The time
                // array precedes the state arrays here, whereas RK4 below takes it last; all are
                // pointers to double, so the compiler would not notice an exchange.
                return RK2WithProgress(N, r.loop.x10, r.loop.x20, -r.loop.beta0, -r.loop.beta1,
                                       tEnd, T, X1, X2, reportLibraryProgress, progress.context());
            });
            // This needs the finished X1 and X2, so it cannot move before the integration. It gets
            // the same progress object and is a part of its own: a stop can come here too. Y
            // precedes U in this call, the reverse of tuningOutput.
            r.range = optimalOutputAndControl(data, r.loop, N, X1, X2, Y, U, &progress);
        });
    } catch (const WorkStopped &) {
        // Leaving the block has taken the lock back by now, so the pending Python exception, from
        // Ctrl-C or from the callback, can be raised.
        progress.raiseIfStopped();
    }
    return r;
}

// The curve is computed into C++ vectors without the lock, and the numpy arrays are made from them
// only after the lock is back. That is why the conversion stays outside the unlocked block.
DPartitionResult dPartition(const TRegulatorData &data) {
    DCurve curve;
    withoutGil(
        [&] { curve = ComputeDCurve(data.a1, data.a2, data.b0, data.b1, data.r0, data.r1); });
    // The values follow the member order of the struct, with maxV before maxU. The frequencies
    // come from a separate function, and element k of omega belongs to element k of U and V.
    return {toArray(dCurveFrequencies()),
            toArray(curve.U),
            toArray(curve.V),
            curve.minU,
            curve.maxV,
            curve.maxU};
}

// There are two stages with a try block each. The first tunes m and reports a fault together with
// the passes that ended; the second simulates the loop of the final m, and a fault there leaves
// without that list. The second stage needs the coefficients that the first one stores in `r`.
TuningResult tuneGainSeries(const TRegulatorData &data, Real y0, Real dy0, Real tEnd,
                            StepCount steps, py::object callback) {
    // A negative count is not refused here as it is in optimalControl. It goes on into the tuning,
    // where the docstring promises DivisionByZeroFault for it.
    const std::int32_t N = steps.value;
    TuningResult r;
    // Declared outside the try block so that the handler can still read the entries stored before
    // a fault.
    std::vector<TuningPass> passes;
    PythonProgress progress(std::move(callback));
    try {
        withoutGil([&] {
            // A fault at this point comes before any pass, so the exception's `partial` is an
            // empty list and not None.
            r.start = tuningStart(data, y0, dy0);
            // These are the arrays t, x1, x2, u and y, allocated only after the tuning. Testing
            // their size now spares the user three full passes that would end in a lack of memory.
            checkSeriesMemory(5, N);
            // By the rule m := m - (m/(4*J))*J the value of J cancels apart from rounding, so each
            // pass multiplies m by 3/4: -20, -15, -11.25 and finally -8.4375. J still matters,
            // because a zero J makes the division fail.
            r.m = tuneGain(data, r.start, tEnd, N, {}, &progress, &passes);
            // Kept inside the same try block, so that a fault here still reports the completed
            // passes.
            r.coefficients = regulatorCoefficients(data, r.m);
        });
    } catch (const WorkStopped &) {
        progress.raiseIfStopped();
    } catch (const FpError &fault) {
        py::list done; // the passes that ended before the fault
        // The tuples are built with the lock held again. A fault in the second pass gives a list
        // of one (m, J) pair, which lets the caller see how far the tuning came.
        for (const TuningPass &pass : passes)
            done.append(py::make_tuple(pass.m, pass.J));
        raiseFault(fault, done);
    }
    // Arrays made from a size alone are not initialised, so the loop below has to write each
    // element. The size is taken from `passes` and not written as a constant, so the loop and the
    // arrays cannot disagree.
    r.passM = py::array_t<double>(static_cast<py::ssize_t>(passes.size()));
    r.passJ = py::array_t<double>(static_cast<py::ssize_t>(passes.size()));
    for (std::size_t k = 0; k < passes.size(); ++k) {
        r.passM.mutable_at(k) = passes[k].m;
        r.passJ.mutable_at(k) = passes[k].J;
    }
    // The series are allocated only once the tuning has succeeded, and with the lock held, since
    // each is a Python object.
    r.t = series(N), r.x1 = series(N), r.x2 = series(N), r.u = series(N), r.y = series(N);
    double *T = r.t.mutable_data(), *X1 = r.x1.mutable_data(), *X2 = r.x2.mutable_data(),
           *U = r.u.mutable_data(), *Y = r.y.mutable_data();
    try {
        withoutGil([&] {
            const RegulatorCoefficients &c = r.coefficients;
            callLibraryStoppable([&] {
                // The plant enters by a1 and a2 and the regulator by c0, c1 and c2 of u' = c0*x1 +
                // c1*x2 + c2*u, so the control is integrated as a third state beside x1 and x2,
                // starting from kInitialControl. The outputs are given in the order X1, X2, U, T.
                return RK4WithProgress(N, r.start.x10, r.start.x20, kInitialControl, 0.0, data.a1,
                                       data.a2, c.c0, c.c1, c.c2, tEnd, X1, X2, U, T,
                                       reportLibraryProgress, progress.context());
            });
            // The output is a combination of the states, so RK4 must have filled X1 and X2 first.
            // U comes before Y here, unlike in optimalOutputAndControl.
            r.range = tuningOutput(data, N, X1, X2, U, Y, &progress);
        });
    } catch (const WorkStopped &) {
        progress.raiseIfStopped();
    }
    return r;
}

// A field of a Design as a property: a number set from Python is taken as every other
// argument is.
template <double TRegulatorData::*field> double getField(const TRegulatorData &d) {
    return d.*field;
}

// The field is a template argument, so each property gets a plain function of its own with nothing
// captured. The conversion to Real happens before the call, so a value that is refused leaves the
// design unchanged.
template <double TRegulatorData::*field> void setField(TRegulatorData &d, Real value) {
    d.*field = value;
}

// Pickle at every protocol: __reduce__ gives the class, to be made by __new__ as protocol 2
// does, and the state of __getstate__. Without it protocols 0 and 1 would go through
// copyreg's fallback, which calls the base pybind11_object and ends the interpreter.
void pickleAtEveryProtocol(const py::object &cls) {
    // pickle reaches this through the inherited __reduce_ex__, which calls an overridden
    // __reduce__ for every protocol. is_method makes the function bind to the instance, without
    // which `self` would not be passed.
    py::setattr(cls, "__reduce__",
                py::cpp_function(
                    [](py::handle self) {
                        // copyreg.__newobj__(cls) calls cls.__new__(cls) and skips __init__, so
                        // the object holds no C++ value until __setstate__ builds it from the
                        // state.
                        const py::object newObject =
                            py::module_::import("copyreg").attr("__newobj__");
                        // The three entries are what pickle expects: the callable, its arguments
                        // and the state. The class is taken from `self`, so an instance of a
                        // Python subclass comes back as that subclass.
                        return py::make_tuple(newObject, py::make_tuple(py::type::of(self)),
                                              self.attr("__getstate__")());
                    },
                    py::name("__reduce__"), py::is_method(cls)));
}

// The state of a result for pickle, which Dask uses to bring it back from a worker.
py::tuple loopState(const LoopStart &l) {
    // The order of the eight numbers must stay that of loopFromState, which reads them by
    // position. Both OptimalControl and Tuning nest this tuple in their own state.
    return py::make_tuple(l.qb0, l.qb1, l.beta0, l.beta1, l.e, l.D, l.x10, l.x20);
}

// The length is checked before any element is read, so a state of another size ends in ValueError
// and not in a partly filled record.
LoopStart loopFromState(const py::tuple &f) {
    if (f.size() != 8)
        throw py::value_error("a loop start is eight numbers");
    return {f[0].cast<double>(), f[1].cast<double>(), f[2].cast<double>(), f[3].cast<double>(),
            f[4].cast<double>(), f[5].cast<double>(), f[6].cast<double>(), f[7].cast<double>()};
}

// `what` carries its own article, giving for example "not the state of a Tuning". The test covers
// only the number of entries; their types are checked by the casts that follow it.
void requireState(const py::tuple &state, std::size_t size, const char *what) {
    if (state.size() != size)
        throw py::value_error(std::string("not the state of ") + what);
}

// The fields appear as keywords of the constructor, so for finite values the text can be evaluated
// to an equal Design. An infinity or NaN prints as inf or nan, which Python does not know as names
// by themselves.
std::string designText(const TRegulatorData &d) {
    const auto field = [](const char *name, double value) {
        // Python's repr of a float gives the shortest digits that read back as the same double, so
        // 0.1 prints as 0.1. std::to_string would cut to six decimals and lose small values.
        return std::string(name) + "=" + py::repr(py::float_(value)).cast<std::string>();
    };
    return "Design(" + field("q", d.q) + ", " + field("a1", d.a1) + ", " + field("a2", d.a2) +
           ", " + field("b0", d.b0) + ", " + field("b1", d.b1) + ", " + field("A11", d.A11) + ", " +
           field("A12", d.A12) + ", " + field("A22", d.A22) + ", " + field("k1", d.k1) + ", " +
           field("k2", d.k2) + ", " + field("r0", d.r0) + ", " + field("r1", d.r1) + ")";
}

} // namespace

// The classes are registered before the functions that take or return them, so that pybind11 can
// write their Python names into the generated signatures. The pickling step comes last because it
// looks the classes up in the module.
void bindCore(py::module_ &module) {
    using py::arg;

    py::class_<TRegulatorData> design(
        module, "Design", R"(The record of one synthesis, as the main window keeps it: the plant
W(s) = (b1*s + b0)/(s^2 + a2*s + a1) and the weight q of the criterion, the Riccati solution
A11, A12, A22 (the form A11*x1^2 + A12*x1*x2 + A22*x2^2), the gains k1, k2 of the optimal
regulator u = k1*x1 + k2*x2 and r0, r1 of the quasi-optimal one u = r0*y + r1*y'.

synthesize() fills it; a Design made by hand (any field by keyword, the rest 0.0) serves the
task functions as well, e.g. with gains r0, r1 of another design method.)");
    design
        .def(py::init([](Real q, Real a1, Real a2, Real b0, Real b1, Real A11, Real A12, Real A22,
                         Real k1, Real k2, Real r0, Real r1) {
                 // The braces fill the record by position, so the parameter order has to match the
                 // field order of TRegulatorData. Callers cannot mix up the twelve numbers, since
                 // they are accepted by keyword only.
                 return TRegulatorData{q, a1, a2, b0, b1, A11, A12, A22, k1, k2, r0, r1};
             }),
             py::kw_only(), arg("q") = 0.0, arg("a1") = 0.0, arg("a2") = 0.0, arg("b0") = 0.0,
             arg("b1") = 0.0, arg("A11") = 0.0, arg("A12") = 0.0, arg("A22") = 0.0, arg("k1") = 0.0,
             arg("k2") = 0.0, arg("r0") = 0.0, arg("r1") = 0.0)
        .def_property("q", getField<&TRegulatorData::q>, setField<&TRegulatorData::q>,
                      "weight of the output in the criterion")
        .def_property("a1", getField<&TRegulatorData::a1>, setField<&TRegulatorData::a1>,
                      "constant term of the plant's denominator")
        .def_property("a2", getField<&TRegulatorData::a2>, setField<&TRegulatorData::a2>,
                      "coefficient of s in the denominator")
        .def_property("b0", getField<&TRegulatorData::b0>, setField<&TRegulatorData::b0>,
                      "constant term of the plant's numerator")
        .def_property("b1", getField<&TRegulatorData::b1>, setField<&TRegulatorData::b1>,
                      "coefficient of s in the numerator")
        .def_property("A11", getField<&TRegulatorData::A11>, setField<&TRegulatorData::A11>,
                      "Riccati solution, coefficient of x1^2")
        .def_property("A12", getField<&TRegulatorData::A12>, setField<&TRegulatorData::A12>,
                      "Riccati solution, coefficient of x1*x2")
        .def_property("A22", getField<&TRegulatorData::A22>, setField<&TRegulatorData::A22>,
                      "Riccati solution, coefficient of x2^2")
        .def_property("k1", getField<&TRegulatorData::k1>, setField<&TRegulatorData::k1>,
                      "state-feedback gain on x1")
        .def_property("k2", getField<&TRegulatorData::k2>, setField<&TRegulatorData::k2>,
                      "state-feedback gain on x2")
        .def_property("r0", getField<&TRegulatorData::r0>, setField<&TRegulatorData::r0>,
                      "gain on the output y")
        .def_property("r1", getField<&TRegulatorData::r1>, setField<&TRegulatorData::r1>,
                      "gain on the output's derivative y'")
        .def_property_readonly("constraints_hold", &constraintsHold,
                               "Whether A11 > 0, A22 > 0 and 4*A11*A22 - A12^2 > 0: the test "
                               "whose failure the main window warns of (\"Не выполняются "
                               "ограничения!\").")
        .def_property_readonly(
            "solved", &solved,
            "False when the solver returned its failure value -1 three times (a singular step "
            "matrix, or no convergence within its step bound).")
        .def_property_readonly("stabilising", &stabilising,
                               "Whether Newton reached the stabilising solution: the gains k1, "
                               "k2 make the closed loop asymptotically stable. False for the "
                               "failure value and for any other root of the equation.")
        .def("__repr__", &designText)
        .def(py::pickle(
            [](const TRegulatorData &d) {
                // The order of this tuple is the pickle format of a Design. The pointer table in
                // the function below must list the fields in the same order.
                return py::make_tuple(d.q, d.a1, d.a2, d.b0, d.b1, d.A11, d.A12, d.A22, d.k1, d.k2,
                                      d.r0, d.r1);
            },
            [](const py::tuple &f) {
                if (f.size() != 12)
                    throw py::value_error("a Design is twelve numbers");
                TRegulatorData d;
                // Entry k of the state goes to the field at index k; index 5, for example, is A11.
                // The table has to name all twelve fields, because the loop writes through each
                // pointer and is the only thing here that sets the record.
                double *fields[] = {&d.q,   &d.a1,  &d.a2, &d.b0, &d.b1, &d.A11,
                                    &d.A12, &d.A22, &d.k1, &d.k2, &d.r0, &d.r1};
                for (std::size_t k = 0; k < 12; ++k)
                    *fields[k] = f[k].cast<double>();
                return d;
            }));

    py::class_<OptimalControlResult>(module, "OptimalControl",
                                     "The optimal transient of optimal_control().")
        .def(py::pickle(
            [](const OptimalControlResult &r) {
                // Eight entries: the five series at 0 to 4, the nested loop tuple at 5 and the
                // range at 6 and 7. The reading side uses these fixed indices, so a new entry
                // means changing the expected size there as well.
                return py::make_tuple(r.t, r.x1, r.x2, r.y, r.u, loopState(r.loop), r.range.min,
                                      r.range.max);
            },
            [](const py::tuple &f) {
                requireState(f, 8, "an OptimalControl");
                using A = py::array_t<double>;
                // The positions match the members: five arrays, the loop rebuilt from its nested
                // tuple, then the range as min and max in inner braces.
                return OptimalControlResult{f[0].cast<A>(),
                                            f[1].cast<A>(),
                                            f[2].cast<A>(),
                                            f[3].cast<A>(),
                                            f[4].cast<A>(),
                                            loopFromState(f[5].cast<py::tuple>()),
                                            {f[6].cast<double>(), f[7].cast<double>()}};
            }))
        .def_readonly("t", &OptimalControlResult::t, "time of each sample, from 0 by t_end/n")
        .def_readonly("x1", &OptimalControlResult::x1, "first state of the closed loop")
        .def_readonly("x2", &OptimalControlResult::x2, "second state")
        .def_readonly("y", &OptimalControlResult::y, "output b0*x1 + b1*x2")
        .def_readonly("u", &OptimalControlResult::u, "control (a1 - beta0)*x1 + (a2 - beta1)*x2")
        .def_property_readonly(
            "beta0", [](const OptimalControlResult &r) { return r.loop.beta0; },
            "closed loop s^2 + beta1*s + beta0")
        .def_property_readonly("beta1", [](const OptimalControlResult &r) { return r.loop.beta1; })
        .def_property_readonly("x10", [](const OptimalControlResult &r) { return r.loop.x10; })
        .def_property_readonly("x20", [](const OptimalControlResult &r) { return r.loop.x20; })
        .def_property_readonly(
            "min", [](const OptimalControlResult &r) { return r.range.min; },
            "smallest sample of x1, x2, y, u: the chart's lower bound")
        .def_property_readonly(
            "max", [](const OptimalControlResult &r) { return r.range.max; },
            "largest sample: the chart's upper bound");

    py::class_<DPartitionResult>(module, "DPartition", "The curve of d_partition().")
        .def(py::pickle(
            [](const DPartitionResult &r) {
                // Entries 3, 4 and 5 are minU, maxV and maxU, the struct's member order, which
                // lets the reading side initialise by position.
                return py::make_tuple(r.omega, r.U, r.V, r.minU, r.maxV, r.maxU);
            },
            [](const py::tuple &f) {
                requireState(f, 6, "a DPartition");
                using A = py::array_t<double>;
                return DPartitionResult{f[0].cast<A>(),      f[1].cast<A>(),
                                        f[2].cast<A>(),      f[3].cast<double>(),
                                        f[4].cast<double>(), f[5].cast<double>()};
            }))
        .def_readonly("omega", &DPartitionResult::omega, "the 2001 frequencies, 0 to 200")
        .def_readonly("U", &DPartitionResult::U, "Re m(j*omega)")
        .def_readonly("V", &DPartitionResult::V, "Im m(j*omega); the window draws -V too")
        .def_readonly("min_u", &DPartitionResult::minU,
                      "smallest U: the left end of the window's plot")
        .def_readonly("max_u", &DPartitionResult::maxU,
                      "largest U: the right end of the plot where it lies past U[0], which is "
                      "the right end otherwise")
        .def_readonly("max_v", &DPartitionResult::maxV,
                      "largest |V|: the plot's vertical extent is -max_v to max_v");

    py::class_<TuningResult>(module, "Tuning", "The tuning and the tuned loop of tune_gain().")
        .def(py::pickle(
            [](const TuningResult &r) {
                const RegulatorCoefficients &c = r.coefficients;
                // Twelve entries, with the start state nested at index 8 and the coefficients at
                // index 9. The series are in the order t, x1, x2, u, y, so u precedes y, the
                // reverse of OptimalControl.
                return py::make_tuple(r.m, r.passM, r.passJ, r.t, r.x1, r.x2, r.u, r.y,
                                      loopState(r.start), py::make_tuple(c.c0, c.c1, c.c2),
                                      r.range.min, r.range.max);
            },
            [](const py::tuple &f) {
                requireState(f, 12, "a Tuning");
                using A = py::array_t<double>;
                // Filled member by member, so the indices and not the declaration order tie each
                // entry to its place; they must follow the tuple above.
                TuningResult r;
                r.m = f[0].cast<double>();
                r.passM = f[1].cast<A>(), r.passJ = f[2].cast<A>();
                r.t = f[3].cast<A>(), r.x1 = f[4].cast<A>(), r.x2 = f[5].cast<A>();
                r.u = f[6].cast<A>(), r.y = f[7].cast<A>();
                r.start = loopFromState(f[8].cast<py::tuple>());
                // The cast to a tuple of three fails when the nested tuple has another length, so
                // it needs no requireState of its own.
                const auto c = f[9].cast<std::tuple<double, double, double>>();
                r.coefficients = {std::get<0>(c), std::get<1>(c), std::get<2>(c)};
                r.range = {f[10].cast<double>(), f[11].cast<double>()};
                return r;
            }))
        .def_readonly("m", &TuningResult::m, "the final gain, -8.4375 when no pass fails")
        .def_readonly("pass_m", &TuningResult::passM, "m of each of the three passes")
        .def_readonly("pass_J", &TuningResult::passJ, "J that RK8 returned in each pass")
        .def_readonly("t", &TuningResult::t, "time of each sample of the tuned loop")
        .def_readonly("x1", &TuningResult::x1, "plant's first state")
        .def_readonly("x2", &TuningResult::x2, "plant's second state")
        .def_readonly("u", &TuningResult::u, "control, from -1.5")
        .def_readonly("y", &TuningResult::y, "output b0*x1 + b1*x2")
        .def_property_readonly(
            "c",
            [](const TuningResult &r) {
                return py::make_tuple(r.coefficients.c0, r.coefficients.c1, r.coefficients.c2);
            },
            "(c0, c1, c2) of the final m: u' = c0*x1 + c1*x2 + c2*u")
        .def_property_readonly("x10", [](const TuningResult &r) { return r.start.x10; })
        .def_property_readonly("x20", [](const TuningResult &r) { return r.start.x20; })
        .def_property_readonly(
            "min", [](const TuningResult &r) { return r.range.min; },
            "smallest sample of x1, x2, u, y: the chart's lower bound")
        .def_property_readonly(
            "max", [](const TuningResult &r) { return r.range.max; },
            "largest sample: the chart's upper bound");

    module.def("rank", &rank, arg("A"), arg("b"),
               R"(The rank (0, 1 or 2) of the controllability matrix [b, A b] of the plant
x' = A x + b u, as the main window's rank test computes it with KalvorLib's GetRank:
exact, any non-zero determinant gives 2. A is a 2x2 array-like (by rows), b of length 2; another shape raises
ValueError.)");
    module.def("ranks", &ranks, arg("A"), arg("b"), arg("c"),
               R"(The ranks of the controllability matrix [b, A b] and of the observability
matrix [c; c A] of x' = A x + b u, y = c x, as the main window's button "Вычислить ранг"
shows them (the second through GetRank on the transposed matrix with the output row).)");
    module.def("synthesize", &synthesizeDesign, arg("q"), arg("a1"), arg("a2"), arg("b0"),
               arg("b1"),
               R"(The synthesis of the main window's button "Вычислить" for the plant
W(s) = (b1*s + b0)/(s^2 + a2*s + a1) and the criterion of the integral of q*y^2 + u^2: the
Riccati solution A11, A12, A22 by KalvorLib's GetRoots (-1 three times when it fails), then
k1 = -0.5*(2*b1*A11 + g*A12), k2 = -0.5*(b1*A12 + 2*g*A22) with g = b0 - b1*a2, and
r0 = k1/(b1*k2 + 1), r1 = k2/(b1*k2 + 1).

The result tells whether the constraint test holds (constraints_hold), whether the solver
failed (solved) and whether Newton reached the stabilising solution (stabilising).

Raises OverflowFault when the solver's iterates overflow, DivisionByZeroFault (or
InvalidOperationFault for 0/0) when b1*k2 + 1 = 0; then the exception's `partial` is the
Design with k1 and k2 stored and r0, r1 still 0.0. The GIL is released while it runs.)");
    // `progress` can be given only by keyword and is None by default. The step count is converted
    // to StepCount before the function body runs, so a float or an n outside the 32-bit range is
    // refused before any allocation.
    module.def("optimal_control", &optimalControl, arg("design"), arg("y0"), arg("dy0"),
               arg("t_end"), arg("n"), py::kw_only(), arg("progress") = py::none(),
               R"(The first task, as the optimal control window computes it: the optimal closed loop
x1' = x2, x2' = -beta0*x1 - beta1*x2 of the design's plant and weight (beta0 =
sqrt(a1^2 + q*b0^2), beta1 = sqrt(a2^2 + q*b1^2 + 2*(beta0 - a1))), started at the state
whose output is y0 with derivative dy0, integrated by KalvorLib's RK2 over 0..t_end in n
steps; then the output y and the control u. Reads q, a1, a2, b0, b1 of the design.

Returns arrays t, x1, x2, y, u of n+1 samples, the loop's beta0, beta1, x10, x20 and the
chart's value range min, max. n = 0 raises DivisionByZeroFault (InvalidOperationFault when
t_end is 0 too); a negative n or one outside the 32-bit range raises ValueError; series that
do not fit in memory raise OutOfMemoryFault. The GIL is released while it runs. Between blocks of steps the run takes it back for a
moment: a pending Ctrl-C stops it with KeyboardInterrupt, and `progress`, when given, is
called as progress(done, total) of the part now running; an exception that it raises stops
the run and comes out of the call.)");
    module.def("d_partition", &dPartition, arg("design"),
               R"(The second task, as the D-partition window computes it at every repaint: the curve
m(j*omega) = B/A - 1/(r0 + r1*j*omega), A(s) = s^2 + a2*s + a1, B(s) = b1*s + b0, at the
2001 frequencies omega = 0, 0.1, ..., 200 (accumulated by addition). Reads a1, a2, b0, b1,
r0, r1 of the design.

Returns arrays omega, U = Re m, V = Im m and the extremes that the window scales its plot by:
min_u and max_u, the smallest and the largest U (the plot spans min_u to U[0], or to max_u
where that lies past U[0]), and max_v, the largest |V|. a1 = 0 or r0 = 0 raises
InvalidOperationFault (0/0 at omega = 0). The GIL is released while it runs.)");
    module.def("tune_gain", &tuneGainSeries, arg("design"), arg("y0"), arg("dy0"), arg("t_end"),
               arg("n"), py::kw_only(), arg("progress") = py::none(),
               R"(The third task, as the gain-tuning simulation window computes it: from m = -20,
three gradient passes m := m - (m/(4*J))*J, each J the criterion integral of KalvorLib's RK8
over 0..t_end in n steps with the regulator coefficients of the current m; then the loop of the
final m simulated by RK4, from the plant state whose output is y0 with derivative dy0 and the
control -1.5. Reads q, a1, a2, b0, b1, r0, r1 of the design.

Returns the final m, pass_m and pass_J (m and J of each pass), arrays t, x1, x2, u, y of n+1
samples, the coefficients c of the final m and the chart's value range min, max.

A fault raises its class, with the passes that ended before it as a list of (m, J) in the
exception's `partial`: n = 0, a negative n, t_end = 0 or J = 0 raise DivisionByZeroFault;
r1 = 0 raises DivisionByZeroFault (InvalidOperationFault for 0/0) before the first pass.
n outside the 32-bit range raises ValueError; series that do not fit in memory raise
OutOfMemoryFault. The GIL, Ctrl-C and `progress` as for optimal_control().)");

    // The names must be those given to py::class_ above; an unknown one raises AttributeError
    // while the module is being imported. A further class with py::pickle has to be added here to
    // be picklable at protocols 0 and 1.
    for (const char *name : {"Design", "OptimalControl", "DPartition", "Tuning"})
        pickleAtEveryProtocol(module.attr(name));
}

} // namespace kalvor::python
