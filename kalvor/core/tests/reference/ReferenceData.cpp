/*
 * Loads exact reference results from comma-separated files and measures how far the computed
 * synthesis, transients, tuning and D-partition curve lie from them. readData builds the one Data
 * object that the transient, tuning and curve checks read, looking plants up by id. The transient
 * and tuning checks treat adjacent rows with the same id as one run, so the order of the rows
 * matters. An arithmetic fault inside an integration becomes an infinite error, which lets the
 * remaining runs go on.
 */
#include "ReferenceData.h"

#include "DPartition.h"
#include "LibCall.h"
#include "OptimalControl.h"
#include "Synthesis.h"
#include "Tuning.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace kalvor::reference {

namespace {

constexpr double kY0 = 10.0, kY1 = 3.0, kEndTime = 5.0; // the windows' defaults
// The gain that three passes of tuneGain reach in exact arithmetic: −20·(3/4)³.
constexpr double kFinalGain = -8.4375;
constexpr int kInstants = 10; // the reference's samples lie at j·tEnd/10, on every grid

using Row = std::vector<std::string>;

// Calls `take` with the fields of every data line of a comma-separated file, after its
// comment lines and its header.
void readRows(const std::string &path, const std::function<void(const Row &)> &take) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::string line;
    bool header = true;
    int number = 0;
    while (std::getline(in, line)) {
        // Counts every physical line, comments and blanks included, so that the number in an error
        // message matches the file.
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        if (header) {
            header = false;
            continue;
        }
        Row fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, ','))
            fields.push_back(field);
        // getline yields no field after a final comma, so "1,2," gives only two. The empty third
        // one is added here, to keep the column count right.
        if (!line.empty() && line.back() == ',')
            fields.emplace_back();
        // Errors from the field parsers know nothing of their origin, so the path and the line
        // number are put in front here.
        try {
            take(fields);
        } catch (const std::exception &e) {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + e.what());
        }
    }
}

// Reads a field as a double, taking an empty one as 0. The whole field must be consumed: "1.5x"
// stops at the x and throws, as does a column beyond the end of the row.
double number(const Row &row, std::size_t index) {
    if (index >= row.size())
        throw std::runtime_error("missing field " + std::to_string(index));
    if (row[index].empty())
        return 0.0;
    char *end = nullptr;
    const double value = std::strtod(row[index].c_str(), &end);
    if (*end != '\0')
        throw std::runtime_error("not a number: " + row[index]);
    return value;
}

// The conversion drops any fraction, so "2.7" would give 2.
int integer(const Row &row, std::size_t index) {
    return static_cast<int>(number(row, index));
}

// The plant's coefficients as a record, the gains left at zero.
TRegulatorData record(const Plant &plant) {
    TRegulatorData data;
    data.q = plant.q;
    data.a1 = plant.a1;
    data.a2 = plant.a2;
    data.b0 = plant.b0;
    data.b1 = plant.b1;
    return data;
}

// The reference points into data.plants, so it holds only while that vector is not changed.
const Plant &plantById(const Data &data, int id) {
    const auto it = std::find_if(data.plants.begin(), data.plants.end(),
                                 [id](const Plant &p) { return p.id == id; });
    if (it == data.plants.end())
        throw std::runtime_error("no plant " + std::to_string(id));
    return *it;
}

// With a zero scale there is nothing to be relative to, so the absolute difference is returned
// instead of dividing by zero.
double relative(double difference, double scale) {
    return scale > 0 ? difference / scale : difference;
}

} // namespace

// Reads the files in a fixed order, because the Riccati rows are attached to the entries made from
// exact_plants.csv. An exception from any file leaves the function, and no partial Data is
// returned.
Data readData(const std::string &directory) {
    Data data;
    readRows(directory + "/plants.csv", [&](const Row &r) {
        Plant plant{integer(r, 0), r.at(1),       number(r, 7), number(r, 8),
                    number(r, 9),  number(r, 10), number(r, 11)};
        // The coefficients in use come from columns 7 to 11. The flag tells whether columns 2 to 6
        // parse to exactly the same doubles.
        plant.textIsTheDouble = number(r, 2) == plant.q && number(r, 3) == plant.a1 &&
                                number(r, 4) == plant.a2 && number(r, 5) == plant.b0 &&
                                number(r, 6) == plant.b1;
        data.plants.push_back(plant);
    });
    readRows(directory + "/exact_plants.csv", [&](const Row &r) {
        ExactPlant e;
        e.solutions = integer(r, 3);
        e.positiveDefinite = integer(r, 4);
        e.stabilisable = integer(r, 5) != 0;
        e.rankCtrb = integer(r, 6);
        e.rankObsv = integer(r, 7);
        e.c1 = number(r, 8);
        e.c0 = number(r, 9);
        e.damping = number(r, 10);
        e.radius = number(r, 11);
        data.exact[integer(r, 0)] = e;
    });
    // at() throws for an id that exact_plants.csv did not give. The roots keep the order of the
    // file, and checkSynthesis relies on the first one being the stabilising solution.
    readRows(directory + "/exact_riccati.csv", [&](const Row &r) {
        data.exact.at(integer(r, 0))
            .roots.push_back({number(r, 2), number(r, 3), number(r, 4), integer(r, 5) != 0,
                              integer(r, 6) != 0, number(r, 7), number(r, 8), number(r, 9),
                              number(r, 10)});
    });
    readRows(directory + "/exact_transients.csv", [&](const Row &r) {
        data.transients.push_back({integer(r, 0), integer(r, 1), number(r, 2), number(r, 3)});
    });
    // Criterion rows and transient rows share this file. Column 5 equal to "J" marks a criterion
    // row, and checkTuning branches on that flag.
    readRows(directory + "/exact_tuning.csv", [&](const Row &r) {
        data.tuning.push_back({integer(r, 0), number(r, 1), number(r, 2), number(r, 3),
                               number(r, 4), r.at(5) == "J", integer(r, 6), number(r, 7),
                               number(r, 8), number(r, 9), number(r, 10)});
    });
    readRows(directory + "/exact_dcurve.csv", [&](const Row &r) {
        data.dcurve.push_back({integer(r, 0), number(r, 1), number(r, 2), integer(r, 3),
                               number(r, 4), number(r, 5), number(r, 6)});
    });
    return data;
}

const char *outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Agrees:
        return "agrees";
    case Outcome::Inaccurate:
        return "inaccurate";
    case Outcome::OtherRoot:
        return "other-root";
    case Outcome::NewtonFails:
        return "newton-fails";
    case Outcome::NoStabilisingRoot:
        return "no-stabilising-root";
    case Outcome::NoStabilisingFails:
        return "no-stabilising-fails";
    case Outcome::Fault:
        return "fault";
    }
    return "?";
}

namespace {

// Largest difference of Kalvor's (A11, A12, A22) from a solution, relative to its largest
// element.
double distanceFrom(const TRegulatorData &d, const ExactRoot &root) {
    const double own[3] = {d.A11, d.A12, d.A22};
    const double exact[3] = {root.A11, root.A12, root.A22};
    double difference = 0, scale = 0;
    for (int k = 0; k < 3; ++k) {
        difference = std::max(difference, std::abs(own[k] - exact[k]));
        scale = std::max(scale, std::abs(exact[k]));
    }
    return relative(difference, scale);
}

} // namespace

// Runs the synthesis for one plant and classifies the result in stages. Each early return leaves
// the later measures at their initial values, so they mean something only for the outcomes Agrees
// and Inaccurate. The rank calls stand outside the try blocks, so a fault there reaches the
// caller.
SynthesisCheck checkSynthesis(const Plant &plant, const ExactPlant &exact) {
    SynthesisCheck check;
    // The rank test on the solver's model (x1' = x2 + b1·u, x2' = -a1·x1 - a2·x2 + g·u) and,
    // for the observability, on the canonical one (y = b0·x1 + b1·x2).
    const double g = hold(Ext(plant.b0) - Ext(plant.a2) * plant.b1);
    check.rankCtrb = callLibrary([&] { return GetRank(0, 1, -plant.a1, -plant.a2, plant.b1, g); });
    // Observability is tested by duality: the matrix goes in transposed, and the output row b0, b1
    // takes the place of the input column.
    check.rankObsv =
        callLibrary([&] { return GetRank(0, -plant.a1, 1, -plant.a2, plant.b0, plant.b1); });

    try {
        check.data = solveRiccati(plant.q, plant.a1, plant.a2, plant.b0, plant.b1);
        check.warning = !constraintsHold(check.data);
    } catch (const FpError &) {
        check.outcome = Outcome::Fault; // the click ends with the fault box
        return check;
    }
    try {
        computeGains(check.data);
    } catch (const FpError &) {
        check.outputGainsFault = true; // k1 and k2 are stored, r0 and r1 are not
    }
    const TRegulatorData &d = check.data;
    // The solver reports failure by storing −1 three times, so exact comparison is right here.
    // Such a triple is no solution and must not be matched to a root.
    const bool failed = d.A11 == -1.0 && d.A12 == -1.0 && d.A22 == -1.0;
    if (!failed)
        for (std::size_t k = 0; k < exact.roots.size(); ++k) {
            // The strict comparison keeps the earlier root when two are equally near.
            const double distance = distanceFrom(d, exact.roots[k]);
            if (check.nearestRoot < 0 || distance < check.nearestDiff) {
                check.nearestRoot = static_cast<int>(k);
                check.nearestDiff = distance;
            }
        }
    // Tested before the plain solver failure, because without a stabilising root a failure is a
    // different outcome from missing a root that exists.
    if (!exact.stabilisable) {
        check.outcome = failed ? Outcome::NoStabilisingFails : Outcome::NoStabilisingRoot;
        return check;
    }
    if (failed) {
        check.outcome = Outcome::NewtonFails;
        return check;
    }
    // A stabilisable plant must have at least one root loaded, since front() needs a non-empty
    // vector. Index 0 is this root, which is why any other nearest index means OtherRoot.
    const ExactRoot &stabilising = exact.roots.front();
    check.solutionDiff = distanceFrom(d, stabilising);
    if (check.nearestRoot != 0) {
        check.outcome = Outcome::OtherRoot;
        return check;
    }
    check.outcome =
        check.solutionDiff <= kSolutionTolerance ? Outcome::Agrees : Outcome::Inaccurate;

    // The reference gains have the opposite sign, u = −K·x, so the sum is the difference: k1 = −3
    // against K1 = 3 gives 0.
    check.gainDiff =
        relative(std::max(std::abs(d.k1 + stabilising.K1), std::abs(d.k2 + stabilising.K2)),
                 std::max(std::abs(stabilising.K1), std::abs(stabilising.K2)));
    // The closed loop F + B·k of the solver's model with u = k1·x1 + k2·x2.
    using L = long double;
    const L f11 = L(plant.b1) * d.k1, f12 = 1 + L(plant.b1) * d.k2;
    const L f21 = -L(plant.a1) + L(g) * d.k1, f22 = -L(plant.a2) + L(g) * d.k2;
    // The characteristic polynomial s² + cl1·s + cl0 of a 2×2 matrix: minus its trace, and its
    // determinant. They are compared with the exact c1 and c0.
    const L cl1 = -(f11 + f22), cl0 = f11 * f22 - f12 * f21;
    const double polyScale = std::max(std::abs(exact.c1), std::abs(exact.c0));
    check.polyDiff =
        relative(static_cast<double>(std::max(std::abs(cl1 - exact.c1), std::abs(cl0 - exact.c0))),
                 polyScale);
    // beta1 and beta0 are the same two polynomial coefficients, found in closed form without the
    // Riccati solver, so they are checked against the same reference and scale.
    try {
        const OptimalLoop loop = optimalLoop(record(plant), kY0, kY1);
        check.betaDiff = relative(
            std::max(std::abs(loop.beta1 - exact.c1), std::abs(loop.beta0 - exact.c0)), polyScale);
    } catch (const FpError &) {
        check.betaDiff = -1; // the initial state divides by zero (b0 = b1 = 0)
    }
    return check;
}

// Integrates each plant's optimal loop on every grid in Ns and gives one entry for each pair of
// plant and N. Every N should be a multiple of 10, so that the reference instants fall on grid
// points.
std::vector<TransientError> checkTransients(const Data &data, const std::vector<int> &Ns) {
    std::vector<TransientError> errors;
    std::size_t first = 0;
    while (first < data.transients.size()) {
        const int id = data.transients[first].id;
        std::size_t last = first;
        while (last < data.transients.size() && data.transients[last].id == id)
            ++last;
        const Plant &plant = plantById(data, id);
        const ExactPlant &exact = data.exact.at(id);
        const TRegulatorData rec = record(plant);
        const OptimalLoop loop = optimalLoop(rec, kY0, kY1);
        for (const std::int32_t N : Ns) {
            std::vector<double> T(N + 1), X1(N + 1), X2(N + 1), Y(N + 1), U(N + 1);
            // Stays infinite unless the integration and the evaluation both finish, so the empty
            // handler below needs no assignment.
            double error = std::numeric_limits<double>::infinity();
            try {
                callLibrary([&] {
                    RK2(N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, kEndTime, T.data(),
                        X1.data(), X2.data());
                });
                optimalOutputAndControl(rec, loop, N, X1.data(), X2.data(), Y.data(), U.data());
                double difference = 0, scale = 0;
                for (std::size_t k = first; k < last; ++k) {
                    const TransientSample &s = data.transients[k];
                    // For j = 3 and N = 1000 this is point 300. The cast makes the product
                    // std::size_t, which keeps it from overflowing an int.
                    const std::size_t i = static_cast<std::size_t>(s.j) * N / kInstants;
                    difference = std::max({difference, std::abs(Y[i] - s.y), std::abs(U[i] - s.u)});
                    // One scale serves the whole run, for y and u together, so a sample near a
                    // zero crossing does not inflate the relative error.
                    scale = std::max({scale, std::abs(s.y), std::abs(s.u)});
                }
                error = relative(difference, scale);
            } catch (const FpError &) {
                // The run left the double range: the curve is lost entirely.
            }
            // The step is scaled by the plant's radius. With radius 2 and N = 1000 it is 0.01, and
            // the first term of the estimate below is the factor times 1e-8·10. Doubling N divides
            // that term by 16.
            const double step = exact.radius * kEndTime / N;
            errors.push_back({id, N, error, exact.radius,
                              kTransientErrorFactor * std::pow(step, 4) * exact.radius * kEndTime +
                                  kTransientRoundingFloor});
        }
        first = last;
    }
    return errors;
}

// For each plant, checks the gain the tuning reaches, the criterion J at the gains listed in the
// reference, and the transient at the final gain. r0 and r1 come from the first row of the run, so
// its rows must agree on them.
std::vector<TuningError> checkTuning(const Data &data, std::int32_t N) {
    std::vector<TuningError> errors;
    std::size_t first = 0;
    while (first < data.tuning.size()) {
        const int id = data.tuning[first].id;
        std::size_t last = first;
        while (last < data.tuning.size() && data.tuning[last].id == id)
            ++last;
        TRegulatorData rec = record(plantById(data, id));
        rec.r0 = data.tuning[first].r0;
        rec.r1 = data.tuning[first].r1;
        const TuningStart start = tuningStart(rec, kY0, kY1);
        // Formed as tuneGain forms it, so that RK8 gets the same initial output below.
        const double y0 = hold(Ext(rec.b0) * start.x10 + Ext(rec.b1) * start.x20);

        TuningError error{id, N, data.tuning[first].radius, 0, 0, false};
        try {
            // Exact equality is meant: −8.4375 is representable as a double, so the flag shows
            // whether the rounding in the three passes left any trace.
            error.reachesFinalGain = tuneGain(rec, start, kEndTime, N) == kFinalGain;
        } catch (const FpError &) {
            error.criterionError = error.transientError = std::numeric_limits<double>::infinity();
            errors.push_back(error);
            // Moves on to the next plant before continue; otherwise the outer loop would repeat
            // this run forever.
            first = last;
            continue;
        }
        const RegulatorCoefficients tuned = regulatorCoefficients(rec, kFinalGain);
        std::vector<double> T(N + 1), X1(N + 1), X2(N + 1), U(N + 1);
        // A lost transient is only noted, so that the criterion rows of the same run are still
        // checked.
        bool transientLost = false;
        try {
            callLibrary([&] {
                RK4(N, start.x10, start.x20, kInitialControl, 0.0, rec.a1, rec.a2, tuned.c0,
                    tuned.c1, tuned.c2, kEndTime, X1.data(), X2.data(), U.data(), T.data());
            });
        } catch (const FpError &) {
            transientLost = true;
        }
        // Starting from the initial control, 1.5 in size, keeps the scale above zero.
        double difference = 0, scale = std::abs(kInitialControl);
        for (std::size_t k = first; k < last; ++k) {
            const TuningSample &s = data.tuning[k];
            if (s.isCriterion) {
                // Criterion rows carry their own gain, so the coefficients are rebuilt for s.m and
                // not taken from the tuned set.
                const RegulatorCoefficients c = regulatorCoefficients(rec, s.m);
                double J = std::numeric_limits<double>::infinity();
                try {
                    J = callLibrary([&] {
                        return RK8(N, start.x10, start.x20, kInitialControl, 0, 0, 0, 0, 0, c.c0,
                                   c.c1, c.c2, y0, 0.0, kEndTime, rec.a1, rec.a2, rec.r0, rec.r1,
                                   rec.q, s.m);
                    });
                } catch (const FpError &) {
                }
                // If RK8 faulted, J is still infinite and so is this error. The largest error over
                // the run is kept.
                error.criterionError =
                    std::max(error.criterionError, relative(std::abs(J - s.J), std::abs(s.J)));
            } else {
                const std::size_t i = static_cast<std::size_t>(s.j) * N / kInstants;
                difference = std::max({difference, std::abs(X1[i] - s.x1), std::abs(X2[i] - s.x2),
                                       std::abs(U[i] - s.u)});
                scale = std::max({scale, std::abs(s.x1), std::abs(s.x2), std::abs(s.u)});
            }
        }
        error.transientError =
            transientLost ? std::numeric_limits<double>::infinity() : relative(difference, scale);
        errors.push_back(error);
        first = last;
    }
    return errors;
}

// Compares the curve with the reference at each sample in two ways: the error of m itself, and how
// far the frequency would have to move for the computed m to be exact.
std::vector<DCurveError> checkDCurve(const Data &data) {
    using C = std::complex<long double>;
    std::vector<DCurveError> errors;
    int curveId = -1;
    DCurve curve;
    for (const DCurveSample &s : data.dcurve) {
        const Plant &p = plantById(data, s.id);
        // The curve is computed again only when the id changes, with r0 and r1 of the row that
        // starts the run. Rows of one plant should therefore be adjacent and share both values.
        if (s.id != curveId) {
            curve = ComputeDCurve(p.a1, p.a2, p.b0, p.b1, s.r0, s.r1);
            curveId = s.id;
        }
        const C jw(0, s.omega);
        const C A = jw * jw + C(p.a2) * jw + C(p.a1), dA = C(2) * jw + C(p.a2);
        const C B = C(p.b1) * jw + C(p.b0), R = C(s.r0) + C(s.r1) * jw;
        const C m(curve.U.at(s.i), curve.V.at(s.i));
        const C exact(s.reM, s.imM);
        // m is the difference of these two terms and can nearly cancel, so the error is measured
        // against their sizes and not against |m|.
        const long double scale = std::abs(B / A) + std::abs(C(1) / R);
        // (1 + m·R)·A − R·B and its derivative in s.
        const C P = (C(1) + m * R) * A - R * B;
        // P is zero at s = jω exactly when m = B/A − 1/R there. |P/dP| is then the length of a
        // Newton step from jω, a first-order distance to the root that fits the computed m.
        const C dP = m * C(s.r1) * A + (C(1) + m * R) * dA - C(s.r1) * B - R * C(p.b1);
        // The distance is absolute up to ω = 1 and relative above it, which also avoids dividing
        // by zero at ω = 0.
        const long double frequencyScale = std::max<long double>(1, s.omega);
        errors.push_back({.id = s.id,
                          .i = s.i,
                          .reM = curve.U.at(s.i),
                          .imM = curve.V.at(s.i),
                          .mError = static_cast<double>(std::abs(m - exact) / scale),
                          .rootDistance = static_cast<double>(std::abs(P / dP) / frequencyScale)});
    }
    return errors;
}

} // namespace kalvor::reference
