// Kalvor's numbers against the exact reference for a set of 3,528 plants: the Riccati solution
// and its warning against every real symmetric solution of the equation, the rank test against
// exact ranks, the optimal transient, the tuning process and the D-partition curve against
// their exact values, and the step limit of the explicit schemes. The data files come from
// scripts/validate.sh (100-digit arithmetic, the same on every machine); the program's side is
// computed here, live.

#include "ReferenceData.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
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

constexpr double kEndTime = 5.0;

} // namespace

class TestReference : public QObject {
    Q_OBJECT

    Data data_;
    std::map<int, SynthesisCheck> synthesis_;
    std::map<int, std::string> setOf_;

private slots:
    void initTestCase();
    void outcomesPerPlantSet();
    void warningMarksTheResultsThatAreNotNearTheStabilisingSolution();
    void plantsThatCannotBeStabilisedHaveNoPositiveDefiniteSolution();
    void accuracyOfTheStabilisingResultsFallsWithTheWeight();
    void rankTestIsTheExactRank();
    void optimalTransientConvergesWithTheOrderOfTheScheme();
    void curvesWithinTheStepLimitAreTrusted();
    void tuningAgreesWithTheExactProcess();
    void dPartitionPointsHaveARootOnTheImaginaryAxis();
};

void TestReference::initTestCase() {
    data_ = readData(KALVOR_REFERENCE_DATA);
    QCOMPARE(data_.plants.size(), std::size_t{3528});
    QCOMPARE(data_.exact.size(), data_.plants.size());
    for (const Plant &plant : data_.plants) {
        // The decimal text a user types and the double the reference was computed from are
        // one number.
        QVERIFY2(plant.textIsTheDouble, qPrintable(QString::number(plant.id)));
        synthesis_[plant.id] = checkSynthesis(plant, data_.exact.at(plant.id));
        setOf_[plant.id] = plant.set;
    }
}

// Every plant falls in one outcome; the counts are those of the exact reference, so a change
// that moves a single plant from one outcome to another fails here.
void TestReference::outcomesPerPlantSet() {
    std::map<std::pair<std::string, Outcome>, int> counts;
    for (const Plant &plant : data_.plants)
        ++counts[{plant.set, synthesis_.at(plant.id).outcome}];
    const std::map<std::pair<std::string, Outcome>, int> expected = {
        {{"grid", Outcome::Agrees}, 468},
        {{"grid", Outcome::NewtonFails}, 54},
        {{"grid", Outcome::NoStabilisingFails}, 57},
        {{"grid", Outcome::NoStabilisingRoot}, 21},
        {{"grid", Outcome::OtherRoot}, 75},
        {{"map", Outcome::Agrees}, 557},
        {{"map", Outcome::NewtonFails}, 91},
        {{"map", Outcome::OtherRoot}, 136},
        {{"near-uncontrollable", Outcome::Agrees}, 69},
        {{"near-uncontrollable", Outcome::OtherRoot}, 50},
        {{"random", Outcome::Agrees}, 328},
        {{"random", Outcome::NewtonFails}, 53},
        {{"random", Outcome::OtherRoot}, 69},
        {{"undamped", Outcome::Agrees}, 277},
        {{"undamped", Outcome::Inaccurate}, 21},
        {{"undamped", Outcome::NewtonFails}, 2},
        {{"wide", Outcome::Agrees}, 699},
        {{"wide", Outcome::NewtonFails}, 55},
        {{"wide", Outcome::OtherRoot}, 446},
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

// A positive semi-definite solution makes F - B·K stable, since (F, √Q) is observable for
// q > 0 and y = x1: so the stabilising solution is the only positive definite one, and any
// other result fails the test and warns. A result that Newton left short of the stabilising
// solution lies close to a positive definite matrix and passes it: those results carry no
// warning although they are off by more than the tolerance.
void TestReference::warningMarksTheResultsThatAreNotNearTheStabilisingSolution() {
    int warned = 0, inaccurate = 0;
    for (const Plant &plant : data_.plants) {
        QVERIFY(plant.q > 0);
        const SynthesisCheck &check = synthesis_.at(plant.id);
        const QByteArray where = QByteArray::number(plant.id);
        QVERIFY2(check.outcome != Outcome::Fault, where.constData());
        if (check.outcome == Outcome::Inaccurate) {
            QVERIFY2(!check.warning, where.constData());
            ++inaccurate;
            continue;
        }
        if (check.warning != (check.outcome != Outcome::Agrees))
            QFAIL(qPrintable(QStringLiteral("plant %1: outcome %2, warning %3")
                                 .arg(plant.id)
                                 .arg(QString::fromLatin1(outcomeName(check.outcome)))
                                 .arg(check.warning)));
        warned += check.warning ? 1 : 0;
    }
    QCOMPARE(warned, 1109);
    QCOMPARE(inaccurate, 21);
}

// A plant with an uncontrollable mode at Re s ≥ 0 has no stabilising solution and so, by the
// argument above, no positive semi-definite one at all: whatever Newton returns, the warning
// shows.
void TestReference::plantsThatCannotBeStabilisedHaveNoPositiveDefiniteSolution() {
    int cannot = 0;
    for (const Plant &plant : data_.plants) {
        const ExactPlant &exact = data_.exact.at(plant.id);
        const int stabilising =
            static_cast<int>(std::count_if(exact.roots.begin(), exact.roots.end(),
                                           [](const ExactRoot &r) { return r.stabilising; }));
        const QByteArray where = QByteArray::number(plant.id);
        QCOMPARE(static_cast<int>(exact.roots.size()), exact.solutions);
        QVERIFY2(stabilising == (exact.stabilisable ? 1 : 0), where.constData());
        QVERIFY2(exact.positiveDefinite == stabilising, where.constData());
        if (!exact.stabilisable) {
            ++cannot;
            QVERIFY2(synthesis_.at(plant.id).warning, where.constData());
        }
    }
    QCOMPARE(cannot, 78);
}

// Where Newton reaches the stabilising solution it does so to about the last digits for
// q ≥ 1; with smaller weights the optimal loop can be nearly undamped, the step matrix is
// nearly singular at the solution, and the stop test on the absolute residuals ends the
// iteration farther away.
void TestReference::accuracyOfTheStabilisingResultsFallsWithTheWeight() {
    std::vector<double> solution, gains, polynomial, beta;
    int withoutOutputLaw = 0;
    double fromUnitWeight = 0, fromHundredth = 0, inaccurateWeight = 0;
    for (const Plant &plant : data_.plants) {
        const SynthesisCheck &check = synthesis_.at(plant.id);
        withoutOutputLaw += check.outputGainsFault ? 1 : 0;
        if (check.outcome == Outcome::Inaccurate)
            inaccurateWeight = std::max(inaccurateWeight, plant.q);
        if (check.outcome != Outcome::Agrees && check.outcome != Outcome::Inaccurate)
            continue;
        if (plant.q >= 1)
            fromUnitWeight = std::max(fromUnitWeight, check.solutionDiff);
        if (plant.q >= 1e-2)
            fromHundredth = std::max(fromHundredth, check.solutionDiff);
        if (check.outcome != Outcome::Agrees)
            continue;
        solution.push_back(check.solutionDiff);
        gains.push_back(check.gainDiff);
        polynomial.push_back(check.polyDiff);
        if (check.betaDiff >= 0)
            beta.push_back(check.betaDiff);
    }
    QCOMPARE(solution.size(), std::size_t{2398});
    QCOMPARE(withoutOutputLaw, 4);
    QCOMPARE(beta.size(), std::size_t{2356}); // b0 = b1 = 0 leaves no initial state to start from
    QVERIFY(median(solution) < 1e-13);
    QVERIFY(largest(solution) <= kSolutionTolerance);
    QVERIFY(median(gains) < 1e-13);
    QVERIFY(largest(gains) <= kSolutionTolerance);
    QVERIFY(median(polynomial) < 1e-13);
    QVERIFY(largest(polynomial) <= kSolutionTolerance);
    QVERIFY(fromUnitWeight < 1e-9);
    QVERIFY(fromHundredth < kSolutionTolerance);
    QVERIFY(inaccurateWeight < 2e-3); // the results off without a warning have q below this
    // The optimal loop's closed form beta0 = √(a1² + q·b0²), beta1 = √(a2² + q·b1² +
    // 2·(beta0 − a1)) is the exact stabilising loop to rounding.
    QVERIFY(largest(beta) < 1e-13);
}

// GetRank takes any non-zero determinant of [v, M·v] as rank 2; for the doubles the plants
// are, that is the exact rank of the matrix it forms, for every plant.
void TestReference::rankTestIsTheExactRank() {
    std::map<int, int> ranks; // rank of the controllability matrix, plants
    for (const Plant &plant : data_.plants) {
        const ExactPlant &exact = data_.exact.at(plant.id);
        const SynthesisCheck &check = synthesis_.at(plant.id);
        const QByteArray where = QByteArray::number(plant.id);
        QVERIFY2(check.rankCtrb == exact.rankCtrb, where.constData());
        QVERIFY2(check.rankObsv == exact.rankObsv, where.constData());
        ++ranks[exact.rankCtrb];
    }
    QVERIFY(ranks[1] > 0 && ranks[2] > 0);
}

// The transient of the optimal control window against the exact one: for the slow loops
// within the scheme's error bound at every N, and falling by the fourth power of N: from 100 to
// 1,000 steps by 10⁴, wherever the error at 1,000 steps stands well above rounding.
void TestReference::optimalTransientConvergesWithTheOrderOfTheScheme() {
    std::map<int, std::map<int, double>> errors; // plant, N
    for (const TransientError &e : checkTransients(data_, {20, 40, 100, 200, 400, 1000, 2000})) {
        if (setOf_.at(e.id) == "wide")
            continue; // the loops of the step-limit sweep
        if (!(e.error <= e.tolerance))
            QFAIL(qPrintable(QStringLiteral("plant %1, N %2: error %3 above %4")
                                 .arg(e.id)
                                 .arg(e.N)
                                 .arg(e.error)
                                 .arg(e.tolerance)));
        errors[e.id][e.N] = e.error;
    }
    QCOMPARE(errors.size(), std::size_t{30});
    std::vector<double> orders;
    for (const auto &[id, perN] : errors) {
        QCOMPARE(perN.size(), std::size_t{7});
        if (perN.at(1000) > 100 * kTransientRoundingFloor) {
            orders.push_back(std::log10(perN.at(100) / perN.at(1000)));
            QVERIFY2(orders.back() > 3.9 && orders.back() < 4.5, qPrintable(QString::number(id)));
        }
    }
    QVERIFY(orders.size() >= 15);
    QVERIFY(std::abs(median(orders) - 4) < 0.05);
}

// The step limit that the report states: wherever ρ·tEnd/N ≤ kStepLimit the curves of both
// windows lie within kTrustedError of the exact ones; past the scheme's stability bound
// (ρ·h ≈ 2.8) they run away.
void TestReference::curvesWithinTheStepLimitAreTrusted() {
    int trusted = 0;
    double runaway = 0;
    for (const TransientError &e : checkTransients(data_, {10, 20, 50, 100, 200, 500, 1000})) {
        const double step = e.radius * kEndTime / e.N;
        if (step <= kStepLimit) {
            QVERIFY2(e.error <= kTrustedError,
                     qPrintable(QStringLiteral("plant %1, N %2").arg(e.id).arg(e.N)));
            ++trusted;
        } else if (step > 3) {
            runaway = std::max(runaway, e.error);
        }
    }
    for (const std::int32_t N : {50, 100, 300})
        for (const TuningError &e : checkTuning(data_, N)) {
            const double step = e.radius * kEndTime / N;
            if (step <= kStepLimit) {
                QVERIFY2(e.criterionError <= kTrustedError && e.transientError <= kTrustedError,
                         qPrintable(QStringLiteral("plant %1, N %2").arg(e.id).arg(N)));
                ++trusted;
            } else if (step > 3) {
                runaway = std::max({runaway, e.criterionError, e.transientError});
            }
        }
    QVERIFY2(trusted > 200, qPrintable(QString::number(trusted)));
    QVERIFY(runaway > 1e10);
}

// RK8's criterion integral of each tuning pass and RK4's transient of the tuned loop against
// the exact ones; between 2,000 and 5,000 steps the error falls by the order's factor
// (2.5⁴ ≈ 39) where it stands above rounding.
void TestReference::tuningAgreesWithTheExactProcess() {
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

// At the sampled points of the curve, m = U + jV is the exact m(jω) to rounding, and the
// characteristic polynomial (1 + m·(r0 + r1·s))·A(s) − (r0 + r1·s)·B(s) has a root at jω.
void TestReference::dPartitionPointsHaveARootOnTheImaginaryAxis() {
    const std::vector<DCurveError> errors = checkDCurve(data_);
    QCOMPARE(errors.size(), std::size_t{30 * 12});
    for (const DCurveError &e : errors) {
        const QByteArray where = QStringLiteral("plant %1, point %2").arg(e.id).arg(e.i).toLatin1();
        QVERIFY2(e.mError <= kDCurveValueTolerance, where.constData());
        QVERIFY2(e.rootDistance <= kDCurveRootTolerance, where.constData());
    }
}

QTEST_GUILESS_MAIN(TestReference)
#include "test_reference.moc"
