// Prints Kalvor's side of the comparison with the independent tools, for the validation
// report: kalvor_reference_tool <data directory> <output directory>.

#include "ReferenceData.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

using namespace kalvor::reference;

namespace {

FILE *openOutput(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "w");
    if (!file)
        throw std::runtime_error("cannot write " + path);
    return file;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <data directory> <output directory>\n", argv[0]);
        return 2;
    }
    try {
        const Data data = readData(argv[1]);
        const std::string out = argv[2];

        FILE *file = openOutput(out + "/kalvor_synthesis.csv");
        std::fprintf(file,
                     "id,outcome,warning,output_gains_fault,rank_ctrb,rank_obsv,A11,A12,A22,k1,k2,"
                     "solution_diff,gain_diff,poly_diff,beta_diff\n");
        for (const Plant &plant : data.plants) {
            const SynthesisCheck c = checkSynthesis(plant, data.octave.at(plant.id));
            std::fprintf(
                file, "%d,%s,%d,%d,%d,%d,%.17g,%.17g,%.17g,%.17g,%.17g,%.3e,%.3e,%.3e,%.3e\n",
                plant.id, outcomeName(c.outcome), c.warning ? 1 : 0, c.outputGainsFault ? 1 : 0,
                c.rankCtrb, c.rankObsv, c.data.A11, c.data.A12, c.data.A22, c.data.k1, c.data.k2,
                c.solutionDiff, c.gainDiff, c.polyDiff, c.betaDiff);
        }
        std::fclose(file);

        file = openOutput(out + "/kalvor_transients.csv");
        std::fprintf(file, "id,N,error,radius,tolerance\n");
        for (const TransientError &e : checkTransients(data))
            std::fprintf(file, "%d,%d,%.3e,%.6g,%.3e\n", e.id, e.N, e.error, e.radius, e.tolerance);
        std::fclose(file);

        file = openOutput(out + "/kalvor_tuning.csv");
        std::fprintf(file, "id,N,criterion_error,transient_error,final_gain\n");
        for (const int N : {50, 100, 200, 500, 1000, 2000, 5000})
            for (const TuningError &e : checkTuning(data, N))
                std::fprintf(file, "%d,%d,%.3e,%.3e,%d\n", e.id, e.N, e.criterionError,
                             e.transientError, e.reachesFinalGain ? 1 : 0);
        std::fclose(file);

        file = openOutput(out + "/kalvor_dcurve.csv");
        std::fprintf(file, "id,i,re_m,im_m,m_error,root_distance,peer_root_distance\n");
        for (const DCurveError &e : checkDCurve(data))
            std::fprintf(file, "%d,%d,%.17g,%.17g,%.3e,%.3e,%.3e\n", e.id, e.i, e.reM, e.imM,
                         e.mError, e.rootDistance, e.peerRootDistance);
        std::fclose(file);

        file = openOutput(out + "/kalvor_tolerances.csv");
        std::fprintf(file, "name,value\n");
        std::fprintf(file,
                     "solution,%g\ntransient_factor,%.17g\ntransient_floor,%g\n"
                     "tuning_n,%d\ntuning,%g\ndcurve_value,%g\ndcurve_root,%g\n",
                     kSolutionTolerance, kTransientErrorFactor, kTransientRoundingFloor,
                     kTuningLargeN, kTuningTolerance, kDCurveValueTolerance, kDCurveRootTolerance);
        std::fclose(file);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kalvor_reference_tool: %s\n", e.what());
        return 1;
    }
    return 0;
}
