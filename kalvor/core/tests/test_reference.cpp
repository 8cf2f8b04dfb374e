// Kalvor's numbers against the results of independent tools for a set of 2,028 plants: the
// Riccati solution, its warning, the gains and the rank test against GNU Octave's control
// package, the optimal transient against Octave's `initial`, the tuning process against an
// adaptive ODE solver, and the D-partition curve against m(jω) from its definition. The
// data files come from scripts/validate.sh; the program's side is computed here, live.

#include "ReferenceData.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

using namespace kalvor::reference;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double largest(const std::vector<double> &values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

} // namespace

class TestReference : public QObject {
    Q_OBJECT

    Data data_;
    std::map<int, SynthesisCheck> synthesis_;

private slots:
    void initTestCase();
    void outcomesPerPlantSet();
    void warningMarksExactlyTheResultsThatAreNotTheStabilisingSolution();
    void accuracyWhereTheSolutionsAgree();
    void exactRankTestAgainstOctavesRank();
    void optimalTransientConvergesWithTheOrderOfTheScheme();
    void tuningAgreesWithTheAdaptiveSolver();
    void dPartitionPointsHaveARootOnTheImaginaryAxis();
};

void TestReference::initTestCase() {
    data_ = readData(KALVOR_REFERENCE_DATA);
    QCOMPARE(data_.plants.size(), std::size_t{2028});
    QCOMPARE(data_.octave.size(), data_.plants.size());
    for (const Plant &plant : data_.plants)
        synthesis_[plant.id] = checkSynthesis(plant, data_.octave.at(plant.id));
}

// Every plant falls in one outcome; the counts are those that the data held when it was made,
// so a change that moves a single plant from one outcome to another fails here.
void TestReference::outcomesPerPlantSet() {
    std::map<std::pair<std::string, Outcome>, int> counts;
    for (const Plant &plant : data_.plants)
        ++counts[{plant.set, synthesis_.at(plant.id).outcome}];
    const std::map<std::pair<std::string, Outcome>, int> expected = {
        {{"grid", Outcome::Agrees}, 468},
        {{"grid", Outcome::OtherRoot}, 75},
        {{"grid", Outcome::NewtonFails}, 57},
        {{"grid", Outcome::NoStabilisingRoot}, 21},
        {{"grid", Outcome::NoStabilisingFails}, 54},
        {{"map", Outcome::Agrees}, 557},
        {{"map", Outcome::OtherRoot}, 136},
        {{"map", Outcome::NewtonFails}, 91},
        {{"random", Outcome::Agrees}, 328},
        {{"random", Outcome::OtherRoot}, 69},
        {{"random", Outcome::NewtonFails}, 53},
        {{"near-uncontrollable", Outcome::Agrees}, 69},
        {{"near-uncontrollable", Outcome::OtherRoot}, 31},
        {{"near-uncontrollable", Outcome::NoStabilisingRoot}, 19},
    };
    for (const auto &[key, count] : counts)
        if (expected.count(key) == 0 || expected.at(key) != count)
            QFAIL(qPrintable(QStringLiteral("%1 / %2: %3 plants, expected %4")
                                 .arg(QString::fromStdString(key.first),
                                      QString::fromLatin1(outcomeName(key.second)))
                                 .arg(count)
                                 .arg(expected.count(key) ? expected.at(key) : 0)));
    QCOMPARE(counts.size(), expected.size());
}

// With q > 0 and y = x1 the pair (F, √Q) is observable, so the stabilising solution is the only
// positive semi-definite one and is positive definite: every other result fails the test of
// positive definiteness. The data hold no exception.
void TestReference::warningMarksExactlyTheResultsThatAreNotTheStabilisingSolution() {
    int warned = 0;
    for (const Plant &plant : data_.plants) {
        QVERIFY(plant.q > 0);
        const SynthesisCheck &check = synthesis_.at(plant.id);
        QVERIFY2(check.outcome != Outcome::Fault, qPrintable(QString::number(plant.id)));
        if (check.warning != (check.outcome != Outcome::Agrees))
            QFAIL(qPrintable(QStringLiteral("plant %1: outcome %2, warning %3")
                                 .arg(plant.id)
                                 .arg(QString::fromLatin1(outcomeName(check.outcome)))
                                 .arg(check.warning)));
        warned += check.warning ? 1 : 0;
    }
    QCOMPARE(warned, 606);
}

// Where Newton reaches the stabilising solution it does so to about the last digits; a few
// plants with nearly undamped loops stop earlier (the tolerance of the outcome).
void TestReference::accuracyWhereTheSolutionsAgree() {
    std::vector<double> solution, gains, polynomial, beta;
    int withoutOutputLaw = 0;
    for (const auto &[id, check] : synthesis_) {
        withoutOutputLaw += check.outputGainsFault ? 1 : 0;
        if (check.outcome != Outcome::Agrees)
            continue;
        solution.push_back(check.solutionDiff);
        gains.push_back(check.gainDiff);
        polynomial.push_back(check.polyDiff);
        if (check.betaDiff >= 0)
            beta.push_back(check.betaDiff);
    }
    QCOMPARE(solution.size(), std::size_t{1422});
    QCOMPARE(withoutOutputLaw, 4);
    QCOMPARE(beta.size(), std::size_t{1380}); // b0 = b1 = 0 leaves no initial state to start from
    QVERIFY(median(solution) < 1e-13);
    QVERIFY(largest(solution) <= kSolutionTolerance);
    QVERIFY(median(gains) < 1e-13);
    QVERIFY(largest(gains) <= kSolutionTolerance);
    QVERIFY(median(polynomial) < 1e-13);
    QVERIFY(largest(polynomial) <= kSolutionTolerance);
    // The optimal loop's closed form beta0 = √(a1² + q·b0²), beta1 = √(a2² + q·b1² +
    // 2·(beta0 − a1)) is Octave's closed-loop polynomial to rounding.
    QVERIFY(largest(beta) < 1e-12);
}

// GetRank takes any non-zero determinant as rank 2; Octave's rank counts the singular values
// above max(size)·eps·σ1. They differ exactly where the determinant is a rounding residue of a
// cancellation: GetRank says 2, Octave 1, and σ2/σ1 lies below Octave's threshold.
void TestReference::exactRankTestAgainstOctavesRank() {
    int ctrbDiffer = 0, obsvDiffer = 0;
    for (const Plant &plant : data_.plants) {
        const OctaveSynthesis &octave = data_.octave.at(plant.id);
        const SynthesisCheck &check = synthesis_.at(plant.id);
        const std::tuple<int, int, double> pairs[] = {
            {check.rankCtrb, octave.rankCtrb, octave.svRatioCtrb},
            {check.rankObsv, octave.rankObsv, octave.svRatioObsv}};
        for (const auto &[own, peer, ratio] : pairs) {
            if (own == peer)
                continue;
            QVERIFY2(own == 2 && peer == 1, qPrintable(QString::number(plant.id)));
            QVERIFY2(ratio < 2 * 2.3e-16, qPrintable(QString::number(plant.id)));
        }
        ctrbDiffer += check.rankCtrb != octave.rankCtrb ? 1 : 0;
        obsvDiffer += check.rankObsv != octave.rankObsv ? 1 : 0;
    }
    QCOMPARE(ctrbDiffer, 28);
    QCOMPARE(obsvDiffer, 24);
}

// The transient of the optimal control window against Octave's `initial` on the same time grid:
// within the scheme's error bound at every N, and falling by the fourth power of N: from 100 to
// 1,000 steps by 10⁴, wherever the error at 1,000 steps stands well above rounding.
void TestReference::optimalTransientConvergesWithTheOrderOfTheScheme() {
    std::map<int, std::map<int, double>> errors; // plant, N
    for (const TransientError &e : checkTransients(data_)) {
        if (!(e.error <= e.tolerance))
            QFAIL(qPrintable(QStringLiteral("plant %1, N %2: error %3 above %4")
                                 .arg(e.id)
                                 .arg(e.N)
                                 .arg(e.error)
                                 .arg(e.tolerance)));
        errors[e.id][e.N] = e.error;
    }
    QCOMPARE(errors.size(), std::size_t{31});
    std::vector<double> orders;
    for (const auto &[id, perN] : errors) {
        QCOMPARE(perN.size(), std::size_t{7});
        if (perN.at(1000) > 100 * kTransientRoundingFloor) {
            orders.push_back(std::log10(perN.at(100) / perN.at(1000)));
            QVERIFY2(orders.back() > 3.9 && orders.back() < 4.5, qPrintable(QString::number(id)));
        }
    }
    QCOMPARE(orders.size(), std::size_t{21});
    QVERIFY(std::abs(median(orders) - 4) < 0.05);
}

// RK8's criterion integral of each tuning pass and RK4's transient of the tuned loop against
// DOP853 at a relative tolerance of 1e-12; between 2,000 and 5,000 steps the error falls by
// the order's factor (2.5⁴ ≈ 39) where it stands above rounding.
void TestReference::tuningAgreesWithTheAdaptiveSolver() {
    const std::vector<TuningError> large = checkTuning(data_, kTuningLargeN);
    const std::vector<TuningError> smaller = checkTuning(data_, 2000);
    QCOMPARE(large.size(), std::size_t{30});
    std::vector<double> criterion;
    for (std::size_t k = 0; k < large.size(); ++k) {
        const TuningError &e = large[k];
        QVERIFY2(e.reachesFinalGain, qPrintable(QString::number(e.id)));
        QVERIFY2(e.criterionError <= kTuningTolerance, qPrintable(QString::number(e.id)));
        QVERIFY2(e.transientError <= kTuningTolerance, qPrintable(QString::number(e.id)));
        criterion.push_back(e.criterionError);
        for (const auto &[coarse, fine] : {std::pair{smaller[k].criterionError, e.criterionError},
                                           std::pair{smaller[k].transientError, e.transientError}})
            if (fine > 1e-10)
                QVERIFY2(coarse / fine > 30 && coarse / fine < 50,
                         qPrintable(QString::number(e.id)));
    }
    QVERIFY(median(criterion) < 1e-10);
}

// At the sampled points of the curve, m = U + jV is the peer's m(jω) to rounding, and the
// characteristic polynomial (1 + m·(r0 + r1·s))·A(s) − (r0 + r1·s)·B(s) has a root at jω.
void TestReference::dPartitionPointsHaveARootOnTheImaginaryAxis() {
    const std::vector<DCurveError> errors = checkDCurve(data_);
    QCOMPARE(errors.size(), std::size_t{30 * 12});
    for (const DCurveError &e : errors) {
        const QByteArray where = QStringLiteral("plant %1, point %2").arg(e.id).arg(e.i).toLatin1();
        QVERIFY2(e.mError <= kDCurveValueTolerance, where.constData());
        QVERIFY2(e.rootDistance <= kDCurveRootTolerance, where.constData());
        QVERIFY2(e.peerRootDistance <= kDCurveRootTolerance, where.constData());
    }
}

QTEST_GUILESS_MAIN(TestReference)
#include "test_reference.moc"
