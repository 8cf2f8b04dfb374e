#pragma once

// The figures that state a design: the Riccati solution and its verdict, the stabilising
// solution in closed form, the loops and their poles, the figures of the optimal transient,
// the gains m for which the quasi-optimal loop is stable, and the figures of the tuning. One
// function per figure; each gives its value or why it has none, and never a NaN. These are
// evaluated in extended precision without the fault-by-fault rules of the windows'
// computations: a fault ends only the figure that meets it.

#include "DPartition.h"
#include "RegulatorData.h"
#include "Tuning.h"
#include "WorkProgress.h"

#include <kalvor/Arith.h>

#include <complex>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kalvor {

// Why a figure has no value.
enum class Absence {
    Fault,               // an arithmetic fault while computing it (Figure::fault says which)
    OutOfMemory,         // its series did not fit in memory
    NoSolution,          // the solver returned its failure value
    NotStabilisable,     // the plant has an unstable mode that the control does not reach
    PoleOnImaginaryAxis, // the optimal loop has a pole on the imaginary axis: no stabilising
                         // solution
    UncontrollableMode,  // a stable mode out of the control's reach: no closed form given here
    TooFewSteps,         // a series of fewer than two samples
    NotSettled,          // the output leaves the 5 % band again at the series' last sample
    Undefined,           // the damping of a loop whose constant term is not positive
};

// The English text of an absence (the command line's "error").
std::string absenceText(Absence absence, FpFault fault);

template <class T> struct Figure {
    std::optional<T> value;
    Absence absence = Absence::Fault;
    FpFault fault = FpFault::InvalidOperation;

    static Figure missing(Absence why, FpFault fault = FpFault::InvalidOperation) {
        Figure f;
        f.absence = why;
        f.fault = fault;
        return f;
    }
    explicit operator bool() const { return value.has_value(); }
    const T &operator*() const { return *value; }
    const T *operator->() const { return &*value; }
    std::string absenceText() const { return kalvor::absenceText(absence, fault); }
};

// --- The synthesis ---------------------------------------------------------------------------

// The closed loop s² + c1·s + c0.
struct LoopPolynomial {
    double c1 = 0.0, c0 = 0.0;
};

// Whether both roots of the loop lie in the open left half-plane (c1 > 0 and c0 > 0).
bool isHurwitz(const LoopPolynomial &loop);

// The two roots of s² + c1·s + c0: a complex pair with the positive imaginary part first,
// or two real roots, the larger first.
using Poles = std::vector<std::complex<double>>;
Figure<Poles> loopPoles(const LoopPolynomial &loop);

// Whether the solver returned a solution rather than its failure value −1 three times.
bool solverSucceeded(const TRegulatorData &data);

// The loop that the record's gains k1, k2 close on the solver's model
// x1' = x2 + b1·u, x2' = −a1·x1 − a2·x2 + g·u with u = k1·x1 + k2·x2.
Figure<LoopPolynomial> gainLoop(const TRegulatorData &data);

// Whether the record's solution is the stabilising one: it is a solution, and its gains close
// a loop whose poles lie in the open left half-plane.
bool foundSolutionStabilises(const TRegulatorData &data);

// The stabilising solution of the Riccati equation with the state-feedback gains it gives.
struct RiccatiSolution {
    double A11 = 0.0, A12 = 0.0, A22 = 0.0;
    double k1 = 0.0, k2 = 0.0;
};

// The stabilising solution in closed form. Its loop is the spectral factor s² + beta1·s +
// beta0 of A(s)·A(−s) + q·B(s)·B(−s); for a controllable plant that loop fixes the gains,
// and the solution is the one of the loop's Lyapunov equation with the weight Q + KᵀK. None
// exists when the factor has a root on the imaginary axis or the plant has an unstable mode
// that the control does not reach.
Figure<RiccatiSolution> stabilisingSolution(double q, double a1, double a2, double b0, double b1);

// The optimal loop s² + beta1·s + beta0 of the optimal control window, with its bits.
Figure<LoopPolynomial> optimalLoopPolynomial(const TRegulatorData &data);

// ζ = c1 / (2·√c0) and ωn = √c0 of a loop with c0 > 0.
Figure<double> dampingRatio(const LoopPolynomial &loop);
Figure<double> naturalFrequency(const LoopPolynomial &loop);

// --- A transient's series ------------------------------------------------------------------

// ∫ (q·y² + u²) dt over 0..tEnd by the trapezoid rule on the N+1 samples at i·tEnd/N.
Figure<double> seriesCriterion(double q, double tEnd, std::int32_t N, const double *Y,
                               const double *U);

// The value of the criterion over an infinite horizon from the optimal loop's start:
// x0ᵀ·P·x0 with the stabilising solution P and the solver's state x0 = (y(0), y'(0) − b1·u(0)),
// u(0) the optimal control at t = 0.
Figure<double> theoreticalCriterion(const TRegulatorData &data, double y0, double y1);

// The largest |v| of N+1 samples.
Figure<double> largestMagnitude(std::int32_t N, const double *values);

// The first instant i·tEnd/N from which on every |y| is at most 5 % of the largest |y|; none
// when the last sample lies outside that band.
Figure<double> settlingTime(double tEnd, std::int32_t N, const double *Y);

// --- The D-partition -------------------------------------------------------------------------

// The coefficients of (1 + m·(r0 + r1·s))·A(s) − (r0 + r1·s)·B(s) = p3·s³ + p2·s² + p1·s + p0,
// each p_k = fixed[k] + m·slope[k].
struct GainPolynomial {
    long double fixed[4];
    long double slope[4];
};
GainPolynomial gainPolynomial(double a1, double a2, double b0, double b1, double r0, double r1);

// A stretch of real m; an empty end is unbounded.
struct GainInterval {
    std::optional<double> low, high;
    bool lowIncluded = false, highIncluded = false;
};

// The real m for which every root of the closed loop's characteristic polynomial lies in the
// open left half-plane, from its Hurwitz conditions (each linear or quadratic in m, solved
// exactly), in increasing order.
Figure<std::vector<GainInterval>> stableGainIntervals(double a1, double a2, double b0, double b1,
                                                      double r0, double r1);

// Whether m lies in one of the intervals.
bool inGainIntervals(const std::vector<GainInterval> &intervals, double m);

// Where the curve m(jω) crosses the real axis, ω ≥ 0: ω = 0 (at U(0)) and each ω > 0 with
// Im m(jω) = 0, in increasing ω.
struct AxisCrossing {
    double omega, m;
};
Figure<std::vector<AxisCrossing>> realAxisCrossings(double a1, double a2, double b0, double b1,
                                                    double r0, double r1);

// --- The clicks ---------------------------------------------------------------------------

// The inputs of a task window's click.
struct ClickInputs {
    double y0 = 10.0, y1 = 3.0, tEnd = 5.0;
    std::int32_t N = 50;
};

// Refuses, by throwing std::bad_alloc, `count` series of N+1 doubles that do not fit in the
// memory at hand, before any is allocated (the windows' and the package's own checks).
using SeriesMemoryCheck = std::function<void(int count, std::int32_t N)>;

// The figures of the optimal control window's click, over its series.
struct TransientFigures {
    Figure<double> simulatedCriterion, theoreticalCriterion, peakOutput, settling, peakControl;
};

// Runs the click of the optimal control window (the window's bits) and takes its figures.
// A fault of the click itself leaves every figure of the series with it. `progress`, when
// given, is told how far the integration is and may stop it (WorkStopped is thrown).
TransientFigures optimalTransientFigures(const TRegulatorData &data, const ClickInputs &inputs,
                                         const SeriesMemoryCheck &memory = {},
                                         WorkProgress *progress = nullptr);

// The figures of the tuning window's click.
struct TuningFigures {
    std::vector<TuningPass> passes; // the passes that returned their J
    Figure<double> finalM;          // m after the three passes
    Figure<bool> finalMStable;      // whether the final m lies in a stable interval
    Figure<double> finalCriterion;  // ∫ (q·y² + u²) dt over the tuned loop's series
};

// Runs the click of the tuning window (the window's bits) and takes its figures; `progress`
// as above.
TuningFigures tuningFigures(const TRegulatorData &data, const ClickInputs &inputs,
                            const SeriesMemoryCheck &memory = {}, WorkProgress *progress = nullptr);

// --- The whole summary ------------------------------------------------------------------

struct DesignSummary {
    TRegulatorData data;
    bool solved = false, positiveDefinite = false, stabilising = false;
    Figure<RiccatiSolution> stabilisingSolution;
    Figure<LoopPolynomial> optimalLoop;
    Figure<Poles> optimalPoles;
    Figure<double> damping, naturalFrequency;
    Figure<LoopPolynomial> foundLoop;
    Figure<Poles> foundPoles;
    TransientFigures transient;
    Figure<std::vector<GainInterval>> stableM;
    Figure<std::vector<AxisCrossing>> crossings;
    TuningFigures tuning;
};

// The figures of a synthesis already done (the record) and of the two clicks with their inputs.
DesignSummary summarizeDesign(const TRegulatorData &data, const ClickInputs &optimal,
                              const ClickInputs &tuning, const SeriesMemoryCheck &memory = {});

} // namespace kalvor
