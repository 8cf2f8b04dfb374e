#pragma once

// The exact reference of the validation (every real symmetric solution of the Riccati
// equation, exact ranks, transients, tuning integrals and D-partition values, all computed in
// 100-digit arithmetic from the plants' doubles), and Kalvor's own numbers for the same plants,
// side by side. The reference test holds the program to the exact reference; the validation
// report prints the same comparison, with the peers' numbers (Octave, scipy, numpy) beside it.

#include "RegulatorData.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kalvor::reference {

struct Plant {
    int id = 0;
    std::string set; // "grid", "map", "random", "near-uncontrollable" or "wide"
    double q = 0, a1 = 0, a2 = 0, b0 = 0, b1 = 0;
    bool textIsTheDouble = false; // each decimal text converts to the double of its hex text
};

// One real symmetric solution, A12 = 2·P12; u = -(K1·x1 + K2·x2) gives s² + c1·s + c0.
struct ExactRoot {
    double A11 = 0, A12 = 0, A22 = 0;
    bool stabilising = false, positiveDefinite = false;
    double K1 = 0, K2 = 0, c1 = 0, c0 = 0;
};

struct ExactPlant {
    int solutions = 0, positiveDefinite = 0;
    bool stabilisable = false;
    int rankCtrb = 0, rankObsv = 0; // of the matrices that the rank test forms, exactly
    // The stabilising loop (when the plant is stabilisable): s² + c1·s + c0, its damping ratio
    // and the largest magnitude of its poles.
    double c1 = 0, c0 = 0, damping = 0, radius = 0;
    std::vector<ExactRoot> roots; // the stabilising one first
};

// The optimal output and control at t = j·tEnd/10.
struct TransientSample {
    int id = 0, j = 0;
    double y = 0, u = 0;
};

// J of one tuning pass at gain m (j = 0), or the tuned loop's state at t = j·tEnd/10;
// radius: the largest pole magnitude of the loop over the four gains.
struct TuningSample {
    int id = 0;
    double r0 = 0, r1 = 0, radius = 0, m = 0;
    bool isCriterion = false;
    int j = 0;
    double x1 = 0, x2 = 0, u = 0, J = 0;
};

// m(jω) at point i of the D-partition curve.
struct DCurveSample {
    int id = 0;
    double r0 = 0, r1 = 0;
    int i = 0;
    double omega = 0, reM = 0, imM = 0;
};

struct Data {
    std::vector<Plant> plants;
    std::map<int, ExactPlant> exact;
    std::vector<TransientSample> transients;
    std::vector<TuningSample> tuning;
    std::vector<DCurveSample> dcurve;
};

// Reads the data files of a directory; throws std::runtime_error naming the file and line
// that does not parse.
Data readData(const std::string &directory);

// Where Kalvor's Riccati result stands against the exact solutions.
enum class Outcome {
    Agrees,             // the stabilising solution, within kSolutionTolerance
    Inaccurate,         // nearest to the stabilising solution, but farther than the tolerance
    OtherRoot,          // Newton converged nearest to a solution that is not the stabilising one
    NewtonFails,        // the failure value -1 where a stabilising solution exists
    NoStabilisingRoot,  // the plant cannot be stabilised; Newton converged
    NoStabilisingFails, // the plant cannot be stabilised; Newton fails too
    Fault,              // the synthesis ends with an arithmetic fault
};
inline constexpr int kOutcomeCount = 7;
const char *outcomeName(Outcome outcome);

// Largest difference of (A11, A12, A22) from the exact solution, relative to its largest
// element, up to which the result is that solution. Newton's stop test is on the absolute
// residuals (1e-5), so a nearly undamped loop, whose step matrix is nearly singular at the
// solution, stops farther away; the report gives the figures by q and damping.
inline constexpr double kSolutionTolerance = 1e-4;

// The other tolerances of the comparison, which the reference test asserts and the report
// prints.
// Transient of the optimal loop at N steps of h = tEnd/N, relative to the signal: the
// leading term of the scheme's local error, (ρ·h)^5/120 per step for the poles' largest
// magnitude ρ, over the tEnd/h steps, twice for safety, above a floor of rounding.
inline constexpr double kTransientErrorFactor = 1.0 / 60;
inline constexpr double kTransientRoundingFloor = 1e-12;
// The step limit of the explicit schemes: at ρ·h up to kStepLimit the curve of either window
// lies within kTrustedError of the exact one, relative to its largest sample.
inline constexpr double kStepLimit = 0.3;
inline constexpr double kTrustedError = 1e-2;
// Tuning integral and tuned transient against the exact ones, at kTuningLargeN steps.
inline constexpr int kTuningLargeN = 5000;
inline constexpr double kTuningTolerance = 1e-4;
// D-partition points: m against the exact value, and the distance of the nearest root from jω.
inline constexpr double kDCurveValueTolerance = 1e-13;
inline constexpr double kDCurveRootTolerance = 1e-12;

struct SynthesisCheck {
    Outcome outcome = Outcome::Fault;
    TRegulatorData data;  // Kalvor's record (gains as far as they were computed)
    bool warning = false; // the program's positive-definiteness warning
    // b1·k2 + 1 = 0: the law on the output does not exist, and the synthesis ends with the
    // division-by-zero fault after the warning test.
    bool outputGainsFault = false;
    std::uint8_t rankCtrb = 0, rankObsv = 0; // GetRank
    int nearestRoot = -1;     // index of the exact solution nearest to Newton's result
    double nearestDiff = -1;  // its distance, relative to its largest element
    double solutionDiff = -1; // the same for the stabilising solution
    // Where the result is the stabilising solution (Agrees, Inaccurate):
    double gainDiff = -1; // of k1, k2 against -K
    double polyDiff = -1; // of the closed loop of k1, k2 against the exact s² + c1·s + c0
    double betaDiff = -1; // of the optimal loop's beta1, beta0 against it
};

SynthesisCheck checkSynthesis(const Plant &plant, const ExactPlant &exact);

// Largest difference of Kalvor's output and control from the exact transient at the ten
// instants, relative to the largest magnitude of the exact samples; per plant and N.
struct TransientError {
    int id = 0, N = 0;
    double error = 0;     // infinite where the run ends with an overflow
    double radius = 0;    // largest magnitude of the closed-loop poles
    double tolerance = 0; // from kTransientErrorFactor and kTransientRoundingFloor
};
std::vector<TransientError> checkTransients(const Data &data, const std::vector<int> &Ns);

// Relative differences of the tuning integrals and of the tuned loop's transient from the
// exact ones, per plant, at N steps; and whether the tuning ends at m = -8.4375.
struct TuningError {
    int id = 0, N = 0;
    double radius = 0;
    double criterionError = 0, transientError = 0; // infinite where a run overflows
    bool reachesFinalGain = false;
};
std::vector<TuningError> checkTuning(const Data &data, std::int32_t N);

// At each sampled point of the D-partition curve: the difference of Kalvor's m from the exact
// value, relative to the magnitudes of m's two terms B/A and 1/(r0 + r1 s); the distance from
// jω of the nearest root of the characteristic polynomial with Kalvor's m (one Newton step),
// relative to max(1, ω).
struct DCurveError {
    int id = 0, i = 0;
    double reM = 0, imM = 0; // Kalvor's U[i] and V[i]
    double mError = 0, rootDistance = 0;
};
std::vector<DCurveError> checkDCurve(const Data &data);

} // namespace kalvor::reference
