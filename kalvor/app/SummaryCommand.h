#pragma once

// `kalvor --summary FILE.kalvor`: the summary of the design in a design file (the synthesis
// and the three tasks with the file's inputs) as JSON on standard output, without a display.

#include "Summary.h"

#include <QString>

#include <string>

namespace kalvor {

// The JSON text of a summary, with the keys riccati, stabilising_solution, gains,
// optimal_loop, stable_m, criterion and tuning; a part that could not be computed is
// {"error": "…"}. Numbers are the shortest texts that read back to the same doubles.
// A problem, when not empty, stands in every part that needs what it names.
struct SummaryProblems {
    std::string plant;   // the plant's numbers: every part
    std::string solver;  // a fault of GetRoots: the solution, the gains and what needs them
    std::string gains;   // a fault of the gains: the gains, the stable m and the tuning
    std::string optimal; // the optimal control window's inputs: the criterion
    std::string tuning;  // the tuning window's inputs: the tuning
};
std::string summaryJson(const DesignSummary &summary, const SummaryProblems &problems);

// Reads the design file, computes and prints the summary; returns the exit code (0, or 1 with
// a line on standard error when the file is no design).
int printDesignSummary(const QString &path);

// Reads the design file and writes its report (Report.h) to `output`, as HTML where its name
// ends in .html or .htm and as a PDF otherwise: the synthesis
// and the two clicks with the file's inputs, those that can be run. Needs an application
// object (the offscreen platform will do). Returns the exit code: 0, or 1 with a line on
// standard error when the file is no design or the report cannot be written.
int writeDesignReport(const QString &path, const QString &output);

} // namespace kalvor
