// The program's own results for a table of designs, written as the bit patterns of the
// doubles, so that the Python package's results can be compared bit for bit. It computes each
// task as the windows do, through the same functions of the core and of KalvorLib.
//
// Input, one design a line: q a1 a2 b0 b1 y0 dy0 t_end n (numbers as strtod reads them).
// Output: for each design a line "design K", then one line per result: its name, then either
// the doubles as 16 hexadecimal digits each, or "fault" and the fault's text (and, where a
// fault leaves results behind, "partial" and those).

#include "DPartition.h"
#include "LibCall.h"
#include "OptimalControl.h"
#include "Synthesis.h"
#include "Tuning.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace kalvor;

namespace {

void print(const char *name, const std::vector<double> &values) {
    std::printf("%s", name);
    for (double value : values)
        std::printf(" %016" PRIx64, std::bit_cast<std::uint64_t>(value));
    std::printf("\n");
}

// The flag, not the vector's size, decides whether the word "partial" appears, so a fault that
// left an empty list still differs from one that reports no partial results at all.
void printFault(const char *name, const FpError &fault, const std::vector<double> &partial = {},
                bool withPartial = false) {
    std::printf("%s fault %s", name, fault.what());
    if (withPartial) {
        std::printf(" partial");
        for (double value : partial)
            std::printf(" %016" PRIx64, std::bit_cast<std::uint64_t>(value));
    }
    std::printf("\n");
}

// Values are told apart by position alone, so this order is part of the output format. The success
// line and the partial line of computeGains both use it.
std::vector<double> fields(const TRegulatorData &d) {
    return {d.q, d.a1, d.a2, d.b0, d.b1, d.A11, d.A12, d.A22, d.k1, d.k2, d.r0, d.r1};
}

// N steps have N + 1 points, counting the start: N = 4 gives 5 elements. A negative N gives one
// element, so data() still points at real storage. The widening comes before the + 1, which keeps
// the largest 32-bit N from overflowing.
std::vector<double> series(std::int32_t N) {
    return std::vector<double>(static_cast<std::size_t>(N < 0 ? 0 : N) + 1);
}

// Calls the library directly, each call in its own try block, so a fault in one still lets the
// later ones run and print. N is passed on as read, even when negative.
void library(double q, double a1, double a2, double b0, double b1, double y0, double dy0,
             double tEnd, std::int32_t N) {
    // Declared outside the try so the handler can print what GetRoots stored before its fault; a
    // value it never reached shows as 0.
    double A11 = 0, A12 = 0, A22 = 0;
    try {
        callLibrary([&] { GetRoots(q, a1, a2, b0, b1, &A11, &A12, &A22); });
        print("GetRoots", {A11, A12, A22});
    } catch (const FpError &fault) {
        printFault("GetRoots", fault, {A11, A12, A22}, true);
    }
    try {
        std::vector<double> t = series(N), x1 = series(N), x2 = series(N);
        callLibrary([&] { RK2(N, y0, dy0, -a1, -a2, tEnd, t.data(), x1.data(), x2.data()); });
        print("RK2.t", t), print("RK2.x1", x1), print("RK2.x2", x2);
    } catch (const FpError &fault) {
        printFault("RK2", fault);
    }
    try {
        std::vector<double> x1 = series(N), x2 = series(N), u = series(N), t = series(N);
        callLibrary([&] {
            // The time array comes last here but first among RK2's arrays. All are double
            // pointers, so the compiler would accept a swap.
            RK4(N, y0, dy0, -1.5, 0.25, a1, a2, b0, b1, -q, tEnd, x1.data(), x2.data(), u.data(),
                t.data());
        });
        print("RK4.x1", x1), print("RK4.x2", x2), print("RK4.u", u), print("RK4.t", t);
    } catch (const FpError &fault) {
        printFault("RK4", fault);
    }
    try {
        const double J = callLibrary([&] {
            return RK8(N, y0, dy0, -1.5, 0, 0, 0, 0, 0, a1, a2, -q, y0, 0, tEnd, a1, a2, b0, b1, q,
                       -20);
        });
        print("RK8", {J});
    } catch (const FpError &fault) {
        printFault("RK8", fault);
    }
}

void tasks(const TRegulatorData &data, double y0, double dy0, double tEnd, std::int32_t N) {
    // Only this task turns a negative N away; the two below still run.
    if (N < 0) {
        std::printf("optimal_control refused\n");
    } else {
        try {
            std::vector<double> T = series(N), X1 = series(N), X2 = series(N), Y = series(N),
                                U = series(N);
            // The order matters: the loop supplies the coefficients and start state for RK2, whose
            // X1 and X2 are then the input for Y and U. Printing waits until all three calls
            // succeed, so a fault yields a single line.
            const OptimalLoop loop = optimalLoop(data, y0, dy0);
            callLibrary([&] {
                RK2(N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, tEnd, T.data(), X1.data(),
                    X2.data());
            });
            const ValueRange range =
                optimalOutputAndControl(data, loop, N, X1.data(), X2.data(), Y.data(), U.data());
            print("optimal_control",
                  {loop.beta0, loop.beta1, loop.x10, loop.x20, range.min, range.max});
            print("optimal_control.t", T), print("optimal_control.x1", X1);
            print("optimal_control.x2", X2), print("optimal_control.y", Y);
            print("optimal_control.u", U);
        } catch (const FpError &fault) {
            printFault("optimal_control", fault);
        }
    }
    try {
        const DCurve curve = ComputeDCurve(data.a1, data.a2, data.b0, data.b1, data.r0, data.r1);
        print("d_partition", {curve.minU, curve.maxV, curve.maxU});
        print("d_partition.U", curve.U), print("d_partition.V", curve.V);
    } catch (const FpError &fault) {
        printFault("d_partition", fault);
    }
    // Lives outside the try so that the passes recorded before a fault survive for the handler.
    std::vector<TuningPass> passes;
    try {
        const TuningStart start = tuningStart(data, y0, dy0);
        const double m = tuneGain(data, start, tEnd, N, {}, nullptr, &passes);
        const RegulatorCoefficients c = regulatorCoefficients(data, m);
        std::vector<double> T = series(N), X1 = series(N), X2 = series(N), U = series(N),
                            Y = series(N);
        callLibrary([&] {
            // Integrates once more with the coefficients derived from the tuned m, to get the
            // trajectories that are printed.
            RK4(N, start.x10, start.x20, kInitialControl, 0.0, data.a1, data.a2, c.c0, c.c1, c.c2,
                tEnd, X1.data(), X2.data(), U.data(), T.data());
        });
        const ValueRange range = tuningOutput(data, N, X1.data(), X2.data(), U.data(), Y.data());
        std::vector<double> passM, passJ;
        for (const TuningPass &pass : passes)
            passM.push_back(pass.m), passJ.push_back(pass.J);
        print("tune_gain", {m, c.c0, c.c1, c.c2, start.x10, start.x20, range.min, range.max});
        print("tune_gain.pass_m", passM), print("tune_gain.pass_J", passJ);
        print("tune_gain.t", T), print("tune_gain.x1", X1), print("tune_gain.x2", X2);
        print("tune_gain.u", U), print("tune_gain.y", Y);
    } catch (const FpError &fault) {
        std::vector<double> done;
        // Here the passes are interleaved as m, J, m, J, unlike the two separate lines on success:
        // two passes give four numbers.
        for (const TuningPass &pass : passes)
            done.push_back(pass.m), done.push_back(pass.J);
        printFault("tune_gain", fault, done, true);
    }
}

} // namespace

int main() {
    std::string line;
    for (int k = 0; std::getline(std::cin, line); ++k) {
        std::istringstream in(line);
        std::vector<double> v;
        std::string word;
        while (in >> word)
            v.push_back(std::strtod(word.c_str(), nullptr));
        // A blank line has no words and so also ends the run with status 2. The message counts
        // lines from 1, while "design" counts from 0.
        if (v.size() != 9) {
            std::fprintf(stderr, "line %d: nine numbers expected\n", k + 1);
            return 2;
        }
        const double q = v[0], a1 = v[1], a2 = v[2], b0 = v[3], b1 = v[4], y0 = v[5], dy0 = v[6],
                     tEnd = v[7];
        // The conversion drops any fraction, so 100.7 becomes 100 steps.
        const auto N = static_cast<std::int32_t>(v[8]);
        std::printf("design %d\n", k);
        // Both ranks share one try, so a fault in either replaces the whole line, but the design
        // carries on.
        try {
            const int controllability =
                callLibrary([&] { return GetRank(a1, a2, b0, b1, y0, dy0); });
            const int observability = callLibrary([&] { return GetRank(a1, b0, a2, b1, q, tEnd); });
            print("ranks",
                  {static_cast<double>(controllability), static_cast<double>(observability)});
        } catch (const FpError &fault) {
            printFault("ranks", fault);
        }
        library(q, a1, a2, b0, b1, y0, dy0, tEnd, N);
        TRegulatorData data;
        try {
            data = solveRiccati(q, a1, a2, b0, b1);
        } catch (const FpError &fault) {
            // No partial values here: when solveRiccati throws, the assignment to data never
            // happens. Without a solution the remaining tasks have no input, hence the continue.
            printFault("synthesize", fault);
            continue;
        }
        try {
            computeGains(data);
        } catch (const FpError &fault) {
            // Unlike above, data already holds the Riccati solution, so its fields are worth
            // printing.
            printFault("synthesize", fault, fields(data), true);
            continue;
        }
        print("synthesize", fields(data));
        print("synthesize.tests", {static_cast<double>(constraintsHold(data))});
        tasks(data, y0, dy0, tEnd, N);
    }
    return 0;
}
