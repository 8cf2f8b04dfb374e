// The design summary: the figures of kalvor --summary as a dict with the same keys and the
// same bits, and more figures beside them, from the program's own C++ functions.

#include "Bindings.h"
#include "StepCount.h"

#include "Summary.h"

#include <pybind11/stl.h>

#include <string>
#include <tuple>

namespace kalvor::python {

namespace {

// The form in which a missing figure reaches Python: a dict with the single key "error" in the
// place where the value would stand.
py::dict errorOf(const std::string &text) {
    py::dict d;
    d["error"] = text;
    return d;
}

// For figures that stand alone under their key. T needs a pybind11 conversion to Python, since the
// value goes through py::cast.
template <class T> py::object valueOr(const Figure<T> &figure) {
    if (!figure)
        return errorOf(figure.absenceText());
    return py::cast(*figure);
}

// Each pole becomes a (real, imaginary) pair of floats, not a Python complex number.
py::list polesList(const Poles &poles) {
    py::list out;
    for (const std::complex<double> &pole : poles)
        out.append(py::make_tuple(pole.real(), pole.imag()));
    return out;
}

// These values come from the design's own data, so they are shown even when they are not the
// stabilising solution; the two flags tell which case it is.
py::object riccatiPart(const DesignSummary &s) {
    py::dict d;
    d["A11"] = s.data.A11;
    d["A12"] = s.data.A12;
    d["A22"] = s.data.A22;
    d["positive_definite"] = s.positiveDefinite;
    d["stabilising"] = s.stabilising;
    return d;
}

// No stabilising solution: the figures that need one are None, not errors.
bool noStabilisingSolution(Absence absence) {
    // Any other reason for an absence counts as an error, and its text is passed on.
    return absence == Absence::NotStabilisable || absence == Absence::PoleOnImaginaryAxis;
}

// Three outcomes: the solution as a dict, None when the plant has no such solution, or an error
// dict. The casts to py::object give both branches of the conditional one type.
py::object stabilisingPart(const DesignSummary &s) {
    const Figure<RiccatiSolution> &p = s.stabilisingSolution;
    if (!p)
        return noStabilisingSolution(p.absence) ? py::object(py::none())
                                                : py::object(errorOf(p.absenceText()));
    py::dict d;
    d["A11"] = p->A11;
    d["A12"] = p->A12;
    d["A22"] = p->A22;
    return d;
}

py::object gainsPart(const DesignSummary &s) {
    py::dict d;
    d["k1"] = s.data.k1;
    d["k2"] = s.data.k2;
    d["r0"] = s.data.r0;
    d["r1"] = s.data.r1;
    return d;
}

// The key names are parameters because the optimal loop reports its coefficients as beta0 and
// beta1, the found loop as c0 and c1. The polynomial is tested first, so when both figures are
// absent its text is the one reported.
py::object loopPart(const Figure<LoopPolynomial> &loop, const Figure<Poles> &poles,
                    const char *constant, const char *linear) {
    if (!loop)
        return errorOf(loop.absenceText());
    if (!poles)
        return errorOf(poles.absenceText());
    py::dict d;
    d[constant] = loop->c0;
    d[linear] = loop->c1;
    d["poles"] = polesList(*poles);
    return d;
}

// Called twice over the same intervals: once for the limits, once for whether each limit belongs
// to the interval. The order is the same, so entry i of one list describes entry i of the other.
py::object stableMPart(const DesignSummary &s, bool ends) {
    if (!s.stableM)
        return errorOf(s.stableM.absenceText());
    py::list out;
    for (const GainInterval &interval : *s.stableM) {
        if (ends)
            out.append(py::make_tuple(interval.lowIncluded, interval.highIncluded));
        else
            out.append(py::make_tuple(py::cast(interval.low), py::cast(interval.high)));
    }
    return out;
}

// Without the simulated value the whole part is an error. A theoretical value missing for lack of
// a stabilising solution becomes None beside the simulated one; missing for another reason, it
// makes the whole part an error too.
py::object criterionPart(const DesignSummary &s) {
    const TransientFigures &t = s.transient;
    if (!t.simulatedCriterion)
        return errorOf(t.simulatedCriterion.absenceText());
    if (!t.theoreticalCriterion && !noStabilisingSolution(t.theoreticalCriterion.absence))
        return errorOf(t.theoreticalCriterion.absenceText());
    py::dict d;
    d["theory"] = t.theoreticalCriterion ? py::object(py::float_(*t.theoreticalCriterion))
                                         : py::object(py::none());
    d["simulated"] = *t.simulatedCriterion;
    return d;
}

// Needs both the final m and its stability verdict; if either is absent, the passes are not
// reported and its error text takes their place.
py::object tuningPart(const DesignSummary &s) {
    const TuningFigures &t = s.tuning;
    if (!t.finalM)
        return errorOf(t.finalM.absenceText());
    if (!t.finalMStable)
        return errorOf(t.finalMStable.absenceText());
    py::list m, J;
    for (const TuningPass &pass : t.passes) {
        m.append(pass.m);
        J.append(pass.J);
    }
    // The final m has no J of its own here, so the list m is one longer than J: three passes give
    // four values of m and three of J.
    m.append(*t.finalM);
    py::dict d;
    d["m"] = m;
    d["J"] = J;
    d["final_m_stable"] = *t.finalMStable;
    return d;
}

using Click = std::tuple<double, double, double, StepCount>;

// Unpacks by position, in the order y0, dy0, t_end, n of the Python tuple; n was already checked
// against the 32-bit range when the argument was converted.
ClickInputs clickInputs(const Click &click) {
    return {std::get<0>(click), std::get<1>(click), std::get<2>(click), std::get<3>(click).value};
}

// All the figures are computed first, without the GIL, into a plain C++ struct; the dict is built
// from it afterwards with the GIL held. The memory check handed to summarizeDesign reports by a
// C++ exception, so it sets no Python error while the GIL is released.
py::dict summaryDict(const TRegulatorData &data, const Click &optimal, const Click &tuning) {
    DesignSummary s;
    withoutGil([&] {
        s = summarizeDesign(data, clickInputs(optimal), clickInputs(tuning),
                            [](int count, std::int32_t N) { checkSeriesMemory(count, N); });
    });
    py::dict d;
    // The keys of kalvor --summary, in its order.
    d["riccati"] = riccatiPart(s);
    d["stabilising_solution"] = stabilisingPart(s);
    d["gains"] = gainsPart(s);
    d["optimal_loop"] = loopPart(s.optimalLoop, s.optimalPoles, "beta0", "beta1");
    d["stable_m"] = stableMPart(s, false);
    d["criterion"] = criterionPart(s);
    d["tuning"] = tuningPart(s);
    // The figures that the command line leaves out.
    d["stabilising_gains"] =
        s.stabilisingSolution
            ? py::object(py::make_tuple(s.stabilisingSolution->k1, s.stabilisingSolution->k2))
            : py::object(py::none());
    // From here on each figure fails by itself: one that is absent puts an error dict under its
    // own key and leaves the others as they are.
    d["damping_ratio"] = valueOr(s.damping);
    d["natural_frequency"] = valueOr(s.naturalFrequency);
    d["found_loop"] = loopPart(s.foundLoop, s.foundPoles, "c0", "c1");
    d["stable_m_ends_included"] = stableMPart(s, true);
    // An empty list means that the crossings were computed and there are none; an error dict means
    // that they could not be computed.
    if (s.crossings) {
        py::list crossings;
        for (const AxisCrossing &c : *s.crossings)
            crossings.append(py::make_tuple(c.omega, c.m));
        d["crossings"] = crossings;
    } else {
        d["crossings"] = errorOf(s.crossings.absenceText());
    }
    py::dict transient;
    transient["peak_y"] = valueOr(s.transient.peakOutput);
    transient["settling_time"] = valueOr(s.transient.settling);
    transient["peak_u"] = valueOr(s.transient.peakControl);
    d["transient"] = transient;
    d["tuned_criterion"] = valueOr(s.tuning.finalCriterion);
    return d;
}

} // namespace

void bindSummary(py::module_ &module) {
    using py::arg;
    // pybind11 turns default values into Python objects when def runs, so StepCount's caster must
    // also convert to Python: its cast makes the 50 an int.
    const Click defaults{10.0, 3.0, 5.0, StepCount{50}};
    module.def("summary", &summaryDict, arg("design"), py::kw_only(), arg("optimal") = defaults,
               arg("tuning") = defaults,
               R"(The summary of a design, as `kalvor --summary` prints it, with the same bits.

optimal and tuning are the inputs (y0, dy0, t_end, n) of the optimal control window and of the
tuning window. The keys riccati, stabilising_solution (None when the plant cannot be
stabilised), gains, optimal_loop, stable_m ((low, high), None for an unbounded end),
criterion (theory: x0'Px0 over an infinite horizon; simulated: the trapezoid rule over the
optimal transient's series) and tuning are those of the command line; beside them
stabilising_gains (k1, k2 of the stabilising solution), damping_ratio, natural_frequency,
found_loop (the loop that the design's k1, k2 close: c0, c1, poles), stable_m_ends_included,
crossings ((omega, m) where the D-partition curve meets the real axis), transient (peak_y,
settling_time at 5 %, peak_u over the series) and tuned_criterion (the trapezoid rule over
the tuned loop's series). A figure that cannot be computed is {"error": text}.)");
}

} // namespace kalvor::python
