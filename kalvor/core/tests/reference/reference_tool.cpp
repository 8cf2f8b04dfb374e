// Prints Kalvor's side of the comparison with the exact reference, for the validation
// report: kalvor_reference_tool <data directory> <output directory>.

#include "ReferenceData.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

using namespace kalvor::reference;

namespace {

// Opens the file for writing and empties one that already exists. A failure throws, so callers
// never test for null; main's handler turns it into exit status 1. The caller owns the handle and
// must close it.
FILE *openOutput(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "w");
    if (!file)
        throw std::runtime_error("cannot write " + path);
    return file;
}

} // namespace

// Returns 0 when every table was written, 1 after an exception and 2 for a wrong argument count.
// The tables are written one after another through a single handle, each closed before the next is
// opened.
int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <data directory> <output directory>\n", argv[0]);
        return 2;
    }
    try {
        // Reading comes before any output is opened, so data that does not parse leaves the output
        // directory untouched.
        const Data data = readData(argv[1]);
        // The directory must already exist, since fopen creates files but no directories.
        const std::string out = argv[2];

        FILE *file = openOutput(out + "/kalvor_synthesis.csv");
        std::fprintf(file,
                     "id,outcome,warning,output_gains_fault,rank_ctrb,rank_obsv,A11,A12,A22,k1,k2,"
                     "nearest_root,nearest_diff,solution_diff,gain_diff,poly_diff,beta_diff\n");
        for (const Plant &plant : data.plants) {
            // at() throws for a plant without an exact entry, which ends the run through the
            // handler below rather than comparing against an empty reference.
            const SynthesisCheck c = checkSynthesis(plant, data.exact.at(plant.id));
            // The arguments must keep the order of the header row above. %.17g carries enough
            // digits to restore the same double, while the differences need only their magnitude.
            // A difference still at its initial -1 is printed as such and means not computed, not
            // a small error. The ranks are 8-bit integers, which promote to int and so print as
            // numbers under %d.
            std::fprintf(file,
                         "%d,%s,%d,%d,%d,%d,%.17g,%.17g,%.17g,%.17g,%.17g,%d,%.3e,%.3e,%.3e,%.3e,"
                         "%.3e\n",
                         plant.id, outcomeName(c.outcome), c.warning ? 1 : 0,
                         c.outputGainsFault ? 1 : 0, c.rankCtrb, c.rankObsv, c.data.A11, c.data.A12,
                         c.data.A22, c.data.k1, c.data.k2, c.nearestRoot, c.nearestDiff,
                         c.solutionDiff, c.gainDiff, c.polyDiff, c.betaDiff);
        }
        std::fclose(file);

        // The step counts of the sweep: every one a multiple of 10, so that the reference's
        // instants lie on its grid.
        file = openOutput(out + "/kalvor_transients.csv");
        std::fprintf(file, "id,N,error,radius,tolerance\n");
        // A run that overflows has an infinite error, which printf writes as inf, so a reader of
        // this column must accept that word.
        for (const TransientError &e :
             checkTransients(data, {10, 20, 30, 40, 50, 60, 80, 100, 150, 200, 300, 400, 500, 700,
                                    1000, 1500, 2000, 3000, 5000}))
            std::fprintf(file, "%d,%d,%.3e,%.6g,%.3e\n", e.id, e.N, e.error, e.radius, e.tolerance);
        std::fclose(file);

        file = openOutput(out + "/kalvor_tuning.csv");
        std::fprintf(file, "id,N,radius,criterion_error,transient_error,final_gain\n");
        // checkTuning takes one step count per call, so the rows are grouped by N first, unlike a
        // table sorted by plant.
        for (const int N : {20, 30, 50, 70, 100, 150, 200, 300, 500, 1000, 2000, 5000})
            for (const TuningError &e : checkTuning(data, N))
                std::fprintf(file, "%d,%d,%.6g,%.3e,%.3e,%d\n", e.id, e.N, e.radius,
                             e.criterionError, e.transientError, e.reachesFinalGain ? 1 : 0);
        std::fclose(file);

        file = openOutput(out + "/kalvor_dcurve.csv");
        std::fprintf(file, "id,i,re_m,im_m,m_error,root_distance\n");
        for (const DCurveError &e : checkDCurve(data))
            std::fprintf(file, "%d,%d,%.17g,%.17g,%.3e,%.3e\n", e.id, e.i, e.reM, e.imM, e.mError,
                         e.rootDistance);
        std::fclose(file);

        // Writes out the header's constants, so that the report quotes the same limits the
        // reference test asserts. The transient factor is 1/60, which has no short decimal form
        // and gets 17 digits; the six digits of %g are enough for the others.
        file = openOutput(out + "/kalvor_tolerances.csv");
        std::fprintf(file, "name,value\n");
        std::fprintf(file,
                     "solution,%g\ntransient_factor,%.17g\ntransient_floor,%g\n"
                     "step_limit,%g\ntrusted_error,%g\n"
                     "tuning_n,%d\ntuning,%g\ndcurve_value,%g\ndcurve_root,%g\n",
                     kSolutionTolerance, kTransientErrorFactor, kTransientRoundingFloor, kStepLimit,
                     kTrustedError, kTuningLargeN, kTuningTolerance, kDCurveValueTolerance,
                     kDCurveRootTolerance);
        std::fclose(file);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kalvor_reference_tool: %s\n", e.what());
        return 1;
    }
    return 0;
}
