#pragma once

// The results of independent tools for a set of plants (GNU Octave's control package, an
// adaptive ODE solver, numpy), and Kalvor's own numbers for the same plants, side by side.
// The reference test holds the program to the peers; the validation report prints the same
// comparison.

#include "RegulatorData.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kalvor::reference {

struct Plant {
    int id = 0;
    std::string set; // "grid", "map", "random" or "near-uncontrollable"
    double q = 0, a1 = 0, a2 = 0, b0 = 0, b1 = 0;
};

// What Octave's care said about the Riccati equation.
enum class CareStatus {
    Stabilising = 0,     // a solution that makes F - B·K stable
    NotStabilisable = 1, // an error: (F, B) is not stabilisable
    NotStabilising = 2,  // a solution, but F - B·K is not stable
    Failed = 3,          // another error (a singular matrix in the solution)
};

struct OctaveSynthesis {
    int rankCtrb = 0, rankObsv = 0;
    double svRatioCtrb = 0, svRatioObsv = 0; // smallest over largest singular value
    CareStatus care = CareStatus::Failed;
    double P11 = 0, P12 = 0, P22 = 0; // the symmetric solution matrix
    double K1 = 0, K2 = 0;            // u = -K x
    double cl1 = 0, cl0 = 0;          // closed loop s^2 + cl1 s + cl0
};

// The optimal output and control at t = j·tEnd/10 on the time grid of N steps.
struct TransientSample {
    int id = 0, N = 0, j = 0;
    double y = 0, u = 0;
};

// J of one tuning pass at gain m (j = 0), or the tuned loop's state at t = j·tEnd/10.
struct TuningSample {
    int id = 0;
    double r0 = 0, r1 = 0, m = 0;
    bool isCriterion = false;
    int j = 0;
    double x1 = 0, x2 = 0, u = 0, J = 0;
};

// m(jω) at point i of the D-partition curve and the root of the characteristic polynomial
// with that m nearest to jω.
struct DCurveSample {
    int id = 0;
    double r0 = 0, r1 = 0;
    int i = 0;
    double omega = 0, reM = 0, imM = 0, rootRe = 0, rootIm = 0;
};

struct Data {
    std::vector<Plant> plants;
    std::map<int, OctaveSynthesis> octave;
    std::vector<TransientSample> transients;
    std::vector<TuningSample> tuning;
    std::vector<DCurveSample> dcurve;
};

// Reads the data files of a directory; throws std::runtime_error naming the file and line
// that does not parse.
Data readData(const std::string &directory);

// Where Kalvor's Riccati solution stands against Octave's.
enum class Outcome {
    Agrees,             // the stabilising solution, within kSolutionTolerance
    OtherRoot,          // Newton converged to a root that is not the stabilising one
    NewtonFails,        // the failure value -1 where Octave found the stabilising solution
    NoStabilisingRoot,  // Octave finds no stabilising solution; Newton converged
    NoStabilisingFails, // Octave finds no stabilising solution; Newton fails too
    Fault,              // the synthesis ends with an arithmetic fault
};
inline constexpr int kOutcomeCount = 6;
const char *outcomeName(Outcome outcome);

// Largest difference of (A11, A12, A22) from Octave's, relative to the largest element of
// Octave's solution, up to which the two are the same solution. Newton's stop test is on the
// absolute residuals (1e-5), so a nearly undamped loop, whose step matrix is nearly singular
// at the solution, leaves up to some 1e-5; a different root lies at a distance of order 1.
inline constexpr double kSolutionTolerance = 1e-4;

// The other tolerances of the comparison, which the reference test asserts and the report
// prints.
// Transient of the optimal loop at N steps of h = tEnd/N, relative to the signal: the
// leading term of the scheme's local error, (ρ·h)^5/120 per step for the poles' largest
// magnitude ρ, over the tEnd/h steps, twice for safety, above a floor of rounding.
inline constexpr double kTransientErrorFactor = 1.0 / 60;
inline constexpr double kTransientRoundingFloor = 1e-12;
// Tuning integral and tuned transient against the adaptive solver, at kTuningLargeN steps.
inline constexpr int kTuningLargeN = 5000;
inline constexpr double kTuningTolerance = 1e-4;
// D-partition points: m against the peer's, and the distance of the nearest root from jω.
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
    // Relative differences where a stabilising solution exists and Newton converged:
    double solutionDiff = -1; // of A11, A12, A22
    double gainDiff = -1;     // of k1, k2 against -K
    double polyDiff = -1;     // of the closed loop of k1, k2 against Octave's polynomial
    double betaDiff = -1;     // of the optimal loop's beta1, beta0 against it
};

SynthesisCheck checkSynthesis(const Plant &plant, const OctaveSynthesis &octave);

// Largest difference of Kalvor's output and control from Octave's transient at the instants of
// the file, relative to the largest magnitude of the peer's samples; per plant and N.
struct TransientError {
    int id = 0, N = 0;
    double error = 0;
    double radius = 0;    // largest magnitude of the closed-loop poles
    double tolerance = 0; // from kTransientErrorFactor and kTransientRoundingFloor
};
std::vector<TransientError> checkTransients(const Data &data);

// Relative differences of the tuning integrals and of the tuned loop's transient from the
// adaptive solver, per plant, at N steps; and whether the tuning ends at m = -8.4375.
struct TuningError {
    int id = 0, N = 0;
    double criterionError = 0, transientError = 0;
    bool reachesFinalGain = false;
};
std::vector<TuningError> checkTuning(const Data &data, std::int32_t N);

// At each sampled point of the D-partition curve: the difference of Kalvor's m from the peer's,
// relative to the magnitudes of m's two terms B/A and 1/(r0 + r1 s); the distance from jω of
// the nearest root of the characteristic polynomial with Kalvor's m (one Newton step), and of
// the peer's root, both relative to max(1, ω).
struct DCurveError {
    int id = 0, i = 0;
    double reM = 0, imM = 0; // Kalvor's U[i] and V[i]
    double mError = 0, rootDistance = 0, peerRootDistance = 0;
};
std::vector<DCurveError> checkDCurve(const Data &data);

} // namespace kalvor::reference
