#pragma once

#include <cstdint>
#include <exception>

namespace kalvor {

// Where a long computation says how far it has come and learns whether it is to stop. It is
// told once per block of steps, never per step, on the thread that computes.
class WorkProgress {
public:
    virtual ~WorkProgress() = default;
    // `done` of `total` steps of the part of the work now running; true when the work is to
    // stop. Throws nothing: the library calls it from inside its loops.
    virtual bool advance(std::int64_t done, std::int64_t total) noexcept = 0;
};

// The parts of the program's long computations, each named by what it computes: the three
// passes of the gain tuning, the simulated series, the output (and control) computed from
// them, the words that describe the chart, and the chart.
enum class WorkPart { TuningPass1, TuningPass2, TuningPass3, Series, Output, ChartWords, Chart };

// The tuning pass `pass` (1 to 3).
constexpr WorkPart tuningPass(int pass) {
    return pass <= 1   ? WorkPart::TuningPass1
           : pass == 2 ? WorkPart::TuningPass2
                       : WorkPart::TuningPass3;
}

// A part of a computation's plan with its cost, in one unit for all of the plan's parts.
struct PlannedPart {
    WorkPart part;
    double cost;
};

// How a computation that was asked to stop ends: nothing it made is to be kept.
class WorkStopped final : public std::exception {
public:
    const char *what() const noexcept override { return "work stopped"; }
};

// The steps of a loop of the program's own between two reports: a few milliseconds of work.
inline constexpr std::int64_t kStepsPerReport = std::int64_t{1} << 16;

// Reports `done` of `total` when `done` ends a block of kStepsPerReport steps, and throws
// WorkStopped when the work is to stop. Nothing without a progress to tell.
inline void reportEveryBlock(WorkProgress *progress, std::int64_t done, std::int64_t total) {
    if (progress && (done & (kStepsPerReport - 1)) == 0 && progress->advance(done, total))
        throw WorkStopped();
}

// The same for a loop whose steps are counted apart from the work they stand for: reports
// `workDone` of `workTotal` when `step` ends a block.
inline void reportEveryBlock(WorkProgress *progress, std::int64_t step, std::int64_t workDone,
                             std::int64_t workTotal) {
    if (progress && (step & (kStepsPerReport - 1)) == 0 && progress->advance(workDone, workTotal))
        throw WorkStopped();
}

} // namespace kalvor
