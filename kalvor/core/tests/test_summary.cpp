// The design summary's figures against the exact reference of scripts/validation/
// summary_exact.py (100-digit solutions, loops, integrals, stable intervals, crossings and tuning
// integrals in data/summary_plants.csv and data/summary_roots.csv), and the series figures
// against series whose answers follow from their form.
#include "Summary.h"
#include "Synthesis.h"

#include <QFile>
#include <QTest>

#include <cmath>
#include <map>
#include <vector>

using namespace kalvor;

namespace {

using Row = std::map<QString, QString>;

// Blank lines and lines starting with '#' are skipped wherever they stand, and the first line left
// is the header. Fields are split at plain commas with no quoting, so a plant's name must not
// contain one. A file that cannot be opened ends the whole test run, since no figure could be
// checked without it.
std::vector<Row> readTable(const QString &name) {
    QFile file(QStringLiteral(KALVOR_REFERENCE_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    QStringList header;
    std::vector<Row> rows;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList fields = line.split(',');
        if (header.isEmpty()) {
            header = fields;
            continue;
        }
        Row row;
        // A row shorter than the header gets empty strings for the missing columns, which has()
        // reads as "no value". Fields beyond the header are dropped.
        for (qsizetype k = 0; k < header.size(); ++k)
            row[header[k]] = fields.value(k);
        rows.push_back(row);
    }
    return rows;
}

// Read once, at the first call, and then shared. A plant's position in this table is its identity:
// plants_data hands it to the tests as `index`, and rootsOf looks it up in the "id" column. Rows
// of the two tables therefore have to keep the same numbering, counted from 0.
const std::vector<Row> &plants() {
    static const std::vector<Row> table = readTable(QStringLiteral("summary_plants.csv"));
    return table;
}

std::vector<Row> rootsOf(int id) {
    static const std::vector<Row> table = readTable(QStringLiteral("summary_roots.csv"));
    std::vector<Row> out;
    // A plant can have several rows, one for each root in the reference, and an id without rows
    // gives an empty vector.
    for (const Row &row : table)
        if (row.at(QStringLiteral("id")).toInt() == id)
            out.push_back(row);
    return out;
}

// An empty or malformed cell is fatal here, so for columns that some plants leave empty the caller
// asks has() first. A column missing from the header makes at() throw.
double number(const Row &row, const char *key) {
    bool ok = false;
    const double value = row.at(QString::fromLatin1(key)).toDouble(&ok);
    if (!ok)
        qFatal("no number in column %s", key);
    return value;
}

// An empty cell is how the reference says that a figure does not exist for this plant. Several
// tests choose between checking a value and expecting its absence by this alone.
bool has(const Row &row, const char *key) {
    return !row.at(QString::fromLatin1(key)).isEmpty();
}

// |x − exact| within `relative` of the scale (at least 1).
bool near(double x, double exact, double relative, double scale = 0.0) {
    // With the floor of 1 the tolerance is absolute for small values and relative for large ones:
    // at 1e-9, an exact 0.05 allows 1e-9 and an exact 200 allows 2e-7. A NaN in `x` compares false
    // and so fails the test.
    return std::fabs(x - exact) <= relative * std::max({1.0, std::fabs(exact), scale});
}

// Fills in the plant and the weight only. Gains and Riccati entries are left to the caller or to
// the solver.
TRegulatorData plantRecord(const Row &row) {
    TRegulatorData d;
    d.q = number(row, "q");
    d.a1 = number(row, "a1");
    d.a2 = number(row, "a2");
    d.b0 = number(row, "b0");
    d.b1 = number(row, "b1");
    return d;
}

// What Newton reaches from its fixed start on each plant of the table.
enum class Newton { Stabilising, OtherRoot, Fails };

// The keys have to equal the names in summary_plants.csv. foundSolution looks them up with at(),
// so a plant added to the table without an entry here throws instead of passing unnoticed.
const std::map<QString, Newton> &newtonOutcomes() {
    static const std::map<QString, Newton> outcomes = {
        {QStringLiteral("stable"), Newton::Stabilising},
        {QStringLiteral("unstable"), Newton::Stabilising},
        {QStringLiteral("non-minimum-phase"), Newton::Stabilising},
        {QStringLiteral("b1 = 0"), Newton::Stabilising},
        {QStringLiteral("b0 = 0"), Newton::Stabilising},
        {QStringLiteral("Newton on the other root"), Newton::OtherRoot},
        {QStringLiteral("Newton failing"), Newton::Fails},
        {QStringLiteral("not stabilisable"), Newton::OtherRoot},
        {QStringLiteral("undamped without a zero"), Newton::Stabilising},
    };
    return outcomes;
}

// "(low:high];…" of the reference.
struct ExactInterval {
    std::optional<double> low, high;
    bool lowIncluded, highIncluded;
};

std::vector<ExactInterval> parseIntervals(const QString &text) {
    std::vector<ExactInterval> out;
    for (const QString &part : text.split(';', Qt::SkipEmptyParts)) {
        // The brackets are cut off and the rest is split at the colon: "(-inf:0]" leaves "-inf:0",
        // that is the ends "-inf" and "0". The brackets are read from the uncut part just below.
        const QStringList ends = part.mid(1, part.size() - 2).split(':');
        ExactInterval interval{};
        interval.lowIncluded = part.startsWith('[');
        interval.highIncluded = part.endsWith(']');
        // An infinite end stays an empty optional, the same form in which GainInterval gives an
        // unbounded side, so dPartition can compare has_value() directly.
        if (ends[0] != QLatin1String("-inf"))
            interval.low = ends[0].toDouble();
        if (ends[1] != QLatin1String("inf"))
            interval.high = ends[1].toDouble();
        out.push_back(interval);
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in turn and calls the slot of the same name ending in _data first
// to fill the rows. The forwarding _data slots run each of these tests on every plant of the
// table; plants_data is not run as a test itself because of its own ending.
class TestSummary : public QObject {
    Q_OBJECT
private slots:
    void plants_data();
    void foundSolution();
    void foundSolution_data() { plants_data(); }
    void stabilisingSolution();
    void stabilisingSolution_data() { plants_data(); }
    void optimalLoop();
    void optimalLoop_data() { plants_data(); }
    void transient();
    void transient_data() { plants_data(); }
    void dPartition();
    void dPartition_data() { plants_data(); }
    void tuning();
    void tuning_data() { plants_data(); }
    void undampedPlantHasNoFalseEnd();
    void uncontrollableStableMode();
    void trapezoidOnQuadratic();
    void settling_data();
    void settling();
    void summaryOfFailedSolver();
    void progressStopsAndKeepsTheBits();
    void extremeRecordsGiveFiguresOrReasons_data();
    void extremeRecordsGiveFiguresOrReasons();
};

void TestSummary::plants_data() {
    QTest::addColumn<int>("index");
    // The row carries only the index. The plant's name becomes the row's tag, so a failure is
    // reported by name.
    for (std::size_t k = 0; k < plants().size(); ++k)
        QTest::newRow(qPrintable(plants()[k].at(QStringLiteral("name")))) << int(k);
}

// Runs the two halves of the synthesis apart, the solver and then the gains, and compares the
// result with whichever exact root Newton landed on, not necessarily the stabilising one.
void TestSummary::foundSolution() {
    QFETCH(int, index);
    const Row &plant = plants()[index];
    const Newton expected = newtonOutcomes().at(plant.at(QStringLiteral("name")));
    const TRegulatorData start = plantRecord(plant);
    TRegulatorData d = solveRiccati(start.q, start.a1, start.a2, start.b0, start.b1);
    // Gains that divide by b1·k2 + 1 = 0 end the synthesis with k1 and k2 stored.
    bool outputGains = true;
    try {
        // computeGains works on the record in place, so after a fault `d` still holds the solution
        // and the gains stored before it. synthesize would throw and hand back no record to
        // inspect.
        computeGains(d);
    } catch (const FpError &fault) {
        QCOMPARE(fault.fault(), FpFault::DivisionByZero);
        outputGains = false;
    }
    QCOMPARE(solverSucceeded(d), expected != Newton::Fails);
    QCOMPARE(foundSolutionStabilises(d), expected == Newton::Stabilising);
    // A failed solve has no root to compare with, so the test ends here, once it is clear that the
    // failure value does not pass the constraint test either.
    if (expected == Newton::Fails) {
        QVERIFY(!constraintsHold(d));
        return;
    }
    // The exact root that Newton reached, and its figures.
    const std::vector<Row> roots = rootsOf(index);
    QVERIFY(!roots.empty());
    const Row *root = nullptr;
    // The nearest root is taken by the sum of the absolute differences of the three entries. Being
    // nearest proves nothing by itself, so the distance is then held to 1e-9 of the root's own
    // size.
    double best = INFINITY;
    for (const Row &r : roots) {
        const double distance = std::fabs(d.A11 - number(r, "A11")) +
                                std::fabs(d.A12 - number(r, "A12")) +
                                std::fabs(d.A22 - number(r, "A22"));
        if (distance < best)
            best = distance, root = &r;
    }
    const double scale = std::fabs(number(*root, "A11")) + std::fabs(number(*root, "A12")) +
                         std::fabs(number(*root, "A22"));
    QVERIFY2(best <= 1e-9 * std::max(1.0, scale), qPrintable(QString::number(best)));
    QCOMPARE(constraintsHold(d), number(*root, "positive_definite") == 1);
    QCOMPARE(foundSolutionStabilises(d), number(*root, "stabilising") == 1);
    // The reference leaves r0 empty for a root where b1·k2 + 1 is zero, so the fault has to occur
    // on exactly those roots.
    QCOMPARE(outputGains, has(*root, "r0"));
    for (const char *gain : {"k1", "k2", "r0", "r1"}) {
        // After the division fault r0 and r1 were not computed, while k1 and k2 are still checked.
        if (gain[0] == 'r' && !outputGains)
            continue;
        const double value =
            gain[0] == 'k' ? (gain[1] == '1' ? d.k1 : d.k2) : (gain[1] == '0' ? d.r0 : d.r1);
        QVERIFY2(near(value, number(*root, gain), 1e-9), gain);
    }
    // The loop is closed through the state gains k1 and k2, so it is expected even where r0 and r1
    // do not exist.
    const Figure<LoopPolynomial> loop = gainLoop(d);
    QVERIFY(loop);
    QVERIFY(near(loop->c1, number(*root, "c1"), 1e-9));
    QVERIFY(near(loop->c0, number(*root, "c0"), 1e-9));
    const Figure<Poles> poles = loopPoles(*loop);
    QVERIFY(poles);
    // The order of the poles is checked too: the first must match pole1, the second pole2. The
    // tolerance is wider than for the coefficients because two roots lying close together move
    // more than the coefficients do.
    QVERIFY(near(poles->at(0).real(), number(*root, "pole1_re"), 1e-8));
    QVERIFY(near(poles->at(0).imag(), number(*root, "pole1_im"), 1e-8));
    QVERIFY(near(poles->at(1).real(), number(*root, "pole2_re"), 1e-8));
    QVERIFY(near(poles->at(1).imag(), number(*root, "pole2_im"), 1e-8));
}

void TestSummary::stabilisingSolution() {
    QFETCH(int, index);
    const Row &plant = plants()[index];
    const TRegulatorData p = plantRecord(plant);
    // The namespace has to be written out: inside the class the bare name would find this test
    // slot instead of the function under test.
    const Figure<RiccatiSolution> s = kalvor::stabilisingSolution(p.q, p.a1, p.a2, p.b0, p.b1);
    // An empty A11 marks a plant without a stabilising solution. Such a plant must be refused with
    // that reason and not answered with some other root.
    if (!has(plant, "A11")) {
        QCOMPARE(number(plant, "stabilisable"), 0.0);
        QVERIFY(!s);
        QCOMPARE(s.absence, Absence::NotStabilisable);
        return;
    }
    QVERIFY2(s, qPrintable(QString::fromStdString(s.absenceText())));
    // The entries are measured against their common size, so a small entry beside large ones is
    // not held to a precision that the large ones do not allow.
    const double scale = std::fabs(number(plant, "A11")) + std::fabs(number(plant, "A12")) +
                         std::fabs(number(plant, "A22"));
    QVERIFY(near(s->A11, number(plant, "A11"), 1e-13, scale));
    QVERIFY(near(s->A12, number(plant, "A12"), 1e-13, scale));
    QVERIFY(near(s->A22, number(plant, "A22"), 1e-13, scale));
    // Its gains close the optimal loop.
    TRegulatorData withGains = p;
    // Only k1 and k2 are added to the plant. The loop they close must be s² + beta1·s + beta0,
    // which ties the Riccati solution to the factorisation that optimalLoop checks independently.
    withGains.k1 = s->k1;
    withGains.k2 = s->k2;
    const Figure<LoopPolynomial> loop = gainLoop(withGains);
    QVERIFY(loop);
    QVERIFY(near(loop->c1, number(plant, "beta1"), 1e-13));
    QVERIFY(near(loop->c0, number(plant, "beta0"), 1e-13));
}

void TestSummary::optimalLoop() {
    QFETCH(int, index);
    const Row &plant = plants()[index];
    const TRegulatorData p = plantRecord(plant);
    // beta0 and beta1 follow from the plant and the weight without the Riccati solution, so every
    // plant must give a polynomial, the one that cannot be stabilised included.
    const Figure<LoopPolynomial> loop = optimalLoopPolynomial(p);
    QVERIFY(loop);
    // The optimal control window's own bits.
    const OptimalLoop window = kalvor::optimalLoop(p, 0.0, 0.0);
    QCOMPARE(loop->c0, window.beta0);
    QCOMPARE(loop->c1, window.beta1);
    // One unit in the last place of a double is 1.1e-16 to 2.2e-16 of its value. For coefficients
    // of 1 and more this lets c0 miss the rounded reference by one unit at most, and c1 by three.
    QVERIFY(near(loop->c0, number(plant, "beta0"), 2e-16));
    QVERIFY(near(loop->c1, number(plant, "beta1"), 4e-16));
    const Figure<Poles> poles = loopPoles(*loop);
    QVERIFY(poles);
    QVERIFY(near(poles->at(0).real(), number(plant, "pole1_re"), 1e-14));
    QVERIFY(near(poles->at(0).imag(), number(plant, "pole1_im"), 1e-14));
    QVERIFY(near(poles->at(1).real(), number(plant, "pole2_re"), 1e-14));
    QVERIFY(near(poles->at(1).imag(), number(plant, "pole2_im"), 1e-14));
    // For s² + c1·s + c0 the natural frequency is √c0 and the damping ratio c1 / (2·√c0). The
    // worked example's c0 = 3.7947 and c1 = 2.8002 give about 1.95 and 0.72.
    const Figure<double> damping = dampingRatio(*loop), frequency = naturalFrequency(*loop);
    QVERIFY(damping && frequency);
    QVERIFY(near(*damping, number(plant, "damping"), 1e-15));
    QVERIFY(near(*frequency, number(plant, "natural_frequency"), 1e-15));
}

void TestSummary::transient() {
    QFETCH(int, index);
    const Row &plant = plants()[index];
    const TRegulatorData p = plantRecord(plant);
    // Without a stabilising solution there is no theoretical criterion, and the figure must say so
    // and not show a number.
    if (!has(plant, "theory")) {
        const TransientFigures f = optimalTransientFigures(p, {});
        QVERIFY(!f.theoreticalCriterion);
        QCOMPARE(f.theoreticalCriterion.absence, Absence::NotStabilisable);
        return;
    }
    // Fine steps: the series' integral meets the exact one over 0..5.
    const TransientFigures fine = optimalTransientFigures(p, {10.0, 3.0, 5.0, 20000});
    QVERIFY(fine.theoreticalCriterion && fine.simulatedCriterion);
    // The theoretical value carries no step error and is held to 1e-12. The simulated one is
    // summed over samples 5/20000 = 2.5e-4 apart and keeps a small error from that step, hence
    // 1e-7.
    QVERIFY(near(*fine.theoreticalCriterion, number(plant, "theory"), 1e-12));
    QVERIFY2(near(*fine.simulatedCriterion, number(plant, "integral"), 1e-7),
             qPrintable(QString::number(*fine.simulatedCriterion, 'g', 17)));
    // The window's default steps: the figures over the samples at i·5/50.
    const TransientFigures f = optimalTransientFigures(p, {});
    QVERIFY(f.peakOutput && f.peakControl);
    QVERIFY(near(*f.peakOutput, number(plant, "peak_y"), 1e-4));
    QVERIFY(near(*f.peakControl, number(plant, "peak_u"), 1e-4));
    // Settling is decided sample by sample, so near the edge of the band a rounding difference
    // could move the instant by a whole step of 0.1. Plants whose margin is 1e-2 or less are left
    // out of this comparison.
    if (number(plant, "settling_margin") > 1e-2) {
        QCOMPARE(bool(f.settling), has(plant, "settling"));
        if (f.settling)
            QVERIFY(near(*f.settling, number(plant, "settling"), 1e-15));
    }
}

void TestSummary::dPartition() {
    QFETCH(int, index);
    const Row &plant = plants()[index];
    if (!has(plant, "r0"))
        QSKIP("no stabilising gains");
    const TRegulatorData p = plantRecord(plant);
    // The gains come from the reference and not from the synthesis, so an error of Newton's cannot
    // show up here as an error in the intervals.
    const double r0 = number(plant, "r0"), r1 = number(plant, "r1");
    const Figure<std::vector<GainInterval>> intervals =
        stableGainIntervals(p.a1, p.a2, p.b0, p.b1, r0, r1);
    QVERIFY(intervals);
    const std::vector<ExactInterval> exact = parseIntervals(plant.at(QStringLiteral("stable_m")));
    // A failed QCOMPARE leaves the test, so this guards the indexing below, just as the
    // has_value() comparisons guard the dereferences of the exact ends.
    QCOMPARE(intervals->size(), exact.size());
    for (std::size_t k = 0; k < exact.size(); ++k) {
        const GainInterval &got = (*intervals)[k];
        QCOMPARE(got.low.has_value(), exact[k].low.has_value());
        QCOMPARE(got.high.has_value(), exact[k].high.has_value());
        if (got.low)
            QVERIFY(near(*got.low, *exact[k].low, 1e-13));
        if (got.high)
            QVERIFY(near(*got.high, *exact[k].high, 1e-13));
        QCOMPARE(got.lowIncluded, exact[k].lowIncluded);
        QCOMPARE(got.highIncluded, exact[k].highIncluded);
    }
    const Figure<std::vector<AxisCrossing>> crossings =
        realAxisCrossings(p.a1, p.a2, p.b0, p.b1, r0, r1);
    QVERIFY(crossings);
    const QStringList expected =
        plant.at(QStringLiteral("crossings")).split(';', Qt::SkipEmptyParts);
    // Each expected entry reads "omega:m". The crossings have to come in the reference's order as
    // well as in its number.
    QCOMPARE(qsizetype(crossings->size()), expected.size());
    for (qsizetype k = 0; k < expected.size(); ++k) {
        const QStringList pair = expected[k].split(':');
        QVERIFY(near((*crossings)[k].omega, pair[0].toDouble(), 1e-13));
        QVERIFY(near((*crossings)[k].m, pair[1].toDouble(), 1e-12));
    }
}

void TestSummary::tuning() {
    QFETCH(int, index);
    const Row &plant = plants()[index];
    if (!has(plant, "J1"))
        QSKIP("no well-posed tuning");
    TRegulatorData p = plantRecord(plant);
    p.r0 = number(plant, "r0");
    p.r1 = number(plant, "r1");
    const TuningFigures f = tuningFigures(p, {10.0, 3.0, 5.0, 20000});
    QCOMPARE(f.passes.size(), std::size_t(3));
    const char *js[] = {"J1", "J2", "J3"};
    for (int k = 0; k < 3; ++k) {
        // Each pass takes three quarters of the gain before: -20, -15, -11.25. The gain after the
        // third is -20·0.75³ = -8.4375, which a double holds exactly.
        QCOMPARE(f.passes[k].m, -20.0 * std::pow(0.75, k));
        QVERIFY(near(f.passes[k].J, number(plant, js[k]), 1e-8));
    }
    QVERIFY(f.finalM && f.finalMStable && f.finalCriterion);
    QCOMPARE(*f.finalM, -8.4375);
    bool stable = false;
    // The expected verdict is formed from the reference intervals, an empty end counting as
    // unbounded. With "(-inf:0];(33.35:inf)" the gain -8.4375 lies in the first interval and
    // counts as stable.
    for (const ExactInterval &interval : parseIntervals(plant.at(QStringLiteral("stable_m"))))
        stable = stable || ((!interval.low || *f.finalM > *interval.low) &&
                            (!interval.high || *f.finalM < *interval.high));
    QCOMPARE(*f.finalMStable, stable);
    QVERIFY(near(*f.finalCriterion, number(plant, "tuned_integral"), 1e-7));
}

void TestSummary::undampedPlantHasNoFalseEnd() {
    // q = 0.01, a1 = 0.5, a2 = 0, b0 = 6, b1 = 0 with the synthesis's gains: the m² term of the
    // Hurwitz determinant is exactly zero, and formed from rounded products it left a residue
    // that put a false end near 1.1e20. Exact (mpmath, 100 digits): m ≤ 0 and m > 33.35….
    const Figure<std::vector<GainInterval>> intervals =
        stableGainIntervals(0.5, 0.0, 6.0, 0.0, -0.04683749459844424, -0.1249499864910095);
    QVERIFY(intervals);
    // A false end would cut the upper ray in two or close it. The count of two, together with the
    // missing upper end checked below, rules that out.
    QCOMPARE(intervals->size(), std::size_t(2));
    const GainInterval &below = (*intervals)[0], &above = (*intervals)[1];
    QVERIFY(!below.low && below.high && *below.high == 0.0 && below.highIncluded);
    QVERIFY(above.low && !above.high && !above.lowIncluded);
    QVERIFY(near(*above.low, 33.3504161265110910872995947802, 1e-13));
}

void TestSummary::uncontrollableStableMode() {
    // (s + 1) / ((s + 1)(s + 2)): the stable mode at −1 is out of the control's reach.
    const Figure<RiccatiSolution> s = kalvor::stabilisingSolution(1.0, 2.0, 3.0, 1.0, 1.0);
    // A shared factor is refused in either case, but the reason depends on where its root lies: a
    // stable mode out of reach is UncontrollableMode, an unstable one NotStabilisable.
    QVERIFY(!s);
    QCOMPARE(s.absence, Absence::UncontrollableMode);
    // The same cancellation at +1 cannot be stabilised.
    const Figure<RiccatiSolution> u = kalvor::stabilisingSolution(1.0, -1.0, 0.0, -1.0, 1.0);
    // Here the denominator is s² - 1 = (s - 1)(s + 1) and the numerator s - 1, so the control
    // cannot reach the growing mode.
    QCOMPARE(u.absence, Absence::NotStabilisable);
}

void TestSummary::trapezoidOnQuadratic() {
    // y = t, u = 0 over 0..1: the trapezoid rule gives q·(1/3 + h²/6) for ∫ q·t² dt.
    for (std::int32_t N : {1, 4, 1000}) {
        // N steps need N + 1 samples, both ends included. With U zero only the output's term is
        // left in the criterion.
        std::vector<double> Y(N + 1), U(N + 1, 0.0);
        for (std::int32_t i = 0; i <= N; ++i)
            Y[i] = double(i) / N;
        const double h = 1.0 / N, q = 3.0;
        const Figure<double> J = seriesCriterion(q, 1.0, N, Y.data(), U.data());
        QVERIFY(J);
        // The h² term is the rule's own error and is expected in full: for N = 1 the answer is
        // 3·(1/3 + 1/6) = 1.5, not 1. An implementation closer to the true integral would fail
        // here.
        QVERIFY(near(*J, q * (1.0 / 3 + h * h / 6), 1e-14));
    }
    const double one = 1.0;
    QCOMPARE(seriesCriterion(1.0, 1.0, 0, &one, &one).absence, Absence::TooFewSteps);
}

// In "decay" the largest |y| is 10 and the band 0.5. The samples -10, 6 and 0.6 lie outside, so
// sample 3 is the first of the settled ones. Expected values are sample numbers, not times.
void TestSummary::settling_data() {
    QTest::addColumn<QList<double>>("y");
    QTest::addColumn<double>("expected"); // −1: not settled
    // The band is 5 % of the largest |y|; the settling instant follows the last sample outside.
    QTest::newRow("decay") << QList<double>{-10, 6, 0.6, 0.4, 0.1} << 3.0;
    // The band has zero width here, yet a sample equal to it is not outside, so the answer is 0
    // and not a failure.
    QTest::newRow("inside from the start") << QList<double>{0, 0, 0, 0, 0} << 0.0;
    // The last sample, 0.6, is outside the band of 0.5, so no later sample exists at which the
    // series could have settled.
    QTest::newRow("overshoot late") << QList<double>{10, 0.1, 0.2, 0.1, 0.6} << -1.0;
    // 0.5 is exactly 5 % of 10: a sample on the edge counts as inside.
    QTest::newRow("on the band") << QList<double>{10, 0.5, 0.5, 0.5, 0.5} << 1.0;
}

void TestSummary::settling() {
    QFETCH(QList<double>, y);
    QFETCH(double, expected);
    const std::int32_t N = std::int32_t(y.size()) - 1;
    const Figure<double> t = settlingTime(8.0, N, y.data()); // samples 2 apart
    if (expected < 0) {
        QCOMPARE(t.absence, Absence::NotSettled);
        return;
    }
    QVERIFY(t);
    // Five samples make N = 4 steps over 8.0, so a sample number becomes a time by the factor 2.
    QCOMPARE(*t, expected * 2.0);
}

void TestSummary::summaryOfFailedSolver() {
    // Newton fails at its start; the summary still gives the stabilising solution and every
    // figure that does not need Newton's root, and says which have no value.
    const TRegulatorData d = synthesize(5.0, -0.5, 1.0, 1.0, 0.0);
    const DesignSummary s = summarizeDesign(d, {}, {});
    QVERIFY(!s.solved && !s.positiveDefinite && !s.stabilising);
    QVERIFY(s.stabilisingSolution);
    QVERIFY(s.optimalLoop && s.optimalPoles && s.damping && s.naturalFrequency);
    QVERIFY(s.transient.theoreticalCriterion && s.transient.simulatedCriterion);
    QVERIFY(s.stableM);
    // The gains of −1 three times close a loop of their own.
    QVERIFY(s.foundLoop && s.foundPoles);
}

namespace {

// Counts the reports and asks to stop at the `stopAt`-th (never with 0).
class CountingProgress final : public WorkProgress {
public:
    explicit CountingProgress(int stopAt) : stopAt_(stopAt) {}
    // Returning true asks the work to stop. The count is raised before the comparison, so the
    // first report is number 1 and a stopAt of 0 is not met.
    bool advance(std::int64_t, std::int64_t) noexcept override { return ++reports == stopAt_; }
    int reports = 0;

private:
    int stopAt_;
};

} // namespace

void TestSummary::progressStopsAndKeepsTheBits() {
    const TRegulatorData d = synthesize(0.15, 3, 2.5, 6, 0.1);
    const ClickInputs in{10, 3, 5, 200000};
    // Told how far it is, the same figures to the bit.
    CountingProgress told(0);
    const TransientFigures plain = optimalTransientFigures(d, in);
    const TransientFigures reported = optimalTransientFigures(d, in, {}, &told);
    // Without at least one report the comparisons below would show nothing about the effect of
    // reporting.
    QVERIFY(told.reports > 0);
    QCOMPARE(*reported.simulatedCriterion, *plain.simulatedCriterion);
    QCOMPARE(*reported.settling, *plain.settling);
    CountingProgress toldTuning(0);
    const TuningFigures tuned = tuningFigures(d, in, {}, &toldTuning);
    QVERIFY(toldTuning.reports > 0);
    QCOMPARE(*tuned.finalCriterion, *tuningFigures(d, in).finalCriterion);
    // Asked to stop, it stops.
    CountingProgress stop(1);
    // The stop must leave as an exception, so that no figures of a half-finished series are
    // returned.
    QVERIFY_THROWS_EXCEPTION(WorkStopped, optimalTransientFigures(d, in, {}, &stop));
    CountingProgress stopTuning(1);
    QVERIFY_THROWS_EXCEPTION(WorkStopped, tuningFigures(d, in, {}, &stopTuning));
}

void TestSummary::extremeRecordsGiveFiguresOrReasons_data() {
    QTest::addColumn<QList<double>>("record"); // q, a1, a2, b0, b1, then r0, r1 or none
    QTest::newRow("all zero") << QList<double>{0, 0, 0, 0, 0, 0, 0};
    // Squares of 1e300 exceed the largest double, about 1.8e308, and in the next row squares of
    // 1e-300 vanish to zero.
    QTest::newRow("huge plant") << QList<double>{1e300, 1e300, -1e300, 1e300, 1e300};
    QTest::newRow("tiny plant") << QList<double>{1e-300, 1e-300, 1e-300, 1e-300, 1e-300};
    QTest::newRow("negative weight") << QList<double>{-5, 1, 1, 1, 0.5};
    // a1² + q·b0² = 0.01 - 5 is negative, so beta0 has no real square root.
    QTest::newRow("negative weight, no real factor") << QList<double>{-5, 0.1, 0, 1, 0};
    QTest::newRow("undamped, no input") << QList<double>{1, 4, 0, 0, 0};
    QTest::newRow("gains without derivative") << QList<double>{1, 2, 3, 1, 0.5, 1.5, 0};
    QTest::newRow("huge gains") << QList<double>{1, 2, 3, 1, 0.5, 1e300, -1e300};
    // s² + 4 has its poles at ±2i, on the imaginary axis, before any control is applied.
    QTest::newRow("pole on the axis") << QList<double>{1, 4, 0, 1, 0.5, -0.3, -0.1};
}

// Whatever the record, every figure is a finite number or says why it has none: no NaN, no
// infinity, nothing thrown.
void TestSummary::extremeRecordsGiveFiguresOrReasons() {
    QFETCH(QList<double>, record);
    TRegulatorData d;
    d.q = record[0], d.a1 = record[1], d.a2 = record[2], d.b0 = record[3], d.b1 = record[4];
    // Five numbers go through the synthesis, which may fault. Seven bring r0 and r1 with them and
    // bypass it, so gains can be tried that the solver need not produce.
    if (record.size() == 5) {
        // The synthesis as far as it goes: a fault of the solver leaves the plant alone.
        try {
            d = solveRiccati(record[0], record[1], record[2], record[3], record[4]);
            // A fault here keeps the solution and the gains stored so far, so the summary also has
            // to cope with a record that is only partly filled.
            computeGains(d);
        } catch (const FpError &) {
        }
    } else {
        d.r0 = record[5], d.r1 = record[6];
    }
    const DesignSummary s = summarizeDesign(d, {10, 3, 5, 40}, {10, 3, 5, 40});
    // Faulty figures are collected by name and reported together at the end, so one run shows all
    // of them for a record.
    QStringList bad;
    // Takes a figure of any type: the reason is demanded of every absent one, the finiteness test
    // compiled only for doubles. Poles, loops and intervals are therefore examined part by part
    // below.
    const auto check = [&](const char *name, const auto &figure) {
        if (figure) {
            using T = std::decay_t<decltype(*figure)>;
            if constexpr (std::is_same_v<T, double>)
                if (!std::isfinite(*figure))
                    bad << QString::fromLatin1(name);
        } else if (figure.absenceText().empty()) {
            bad << QString::fromLatin1(name) + QLatin1String(" without a reason");
        }
    };
    check("damping", s.damping);
    check("natural frequency", s.naturalFrequency);
    check("simulated", s.transient.simulatedCriterion);
    check("theory", s.transient.theoreticalCriterion);
    check("peak y", s.transient.peakOutput);
    check("settling", s.transient.settling);
    check("peak u", s.transient.peakControl);
    check("final m", s.tuning.finalM);
    check("tuned criterion", s.tuning.finalCriterion);
    const auto finite = [](double v) { return std::isfinite(v); };
    for (const Figure<Poles> *poles : {&s.optimalPoles, &s.foundPoles})
        if (*poles)
            for (const std::complex<double> &p : **poles)
                if (!finite(p.real()) || !finite(p.imag()))
                    bad << QStringLiteral("pole");
    for (const Figure<LoopPolynomial> *loop : {&s.optimalLoop, &s.foundLoop})
        if (*loop && (!finite((*loop)->c0) || !finite((*loop)->c1)))
            bad << QStringLiteral("loop");
    if (s.stabilisingSolution) {
        const RiccatiSolution &p = *s.stabilisingSolution;
        for (double v : {p.A11, p.A12, p.A22, p.k1, p.k2})
            if (!finite(v))
                bad << QStringLiteral("stabilising solution");
    }
    if (s.stableM)
        for (const GainInterval &interval : *s.stableM) {
            // An unbounded side has to be an empty optional; an infinity stored as an end counts
            // as bad.
            if ((interval.low && !finite(*interval.low)) ||
                (interval.high && !finite(*interval.high)))
                bad << QStringLiteral("interval end");
            // Equal ends pass, since an interval may shrink to a single point.
            if (interval.low && interval.high && *interval.low > *interval.high)
                bad << QStringLiteral("interval order");
        }
    if (s.crossings)
        for (const AxisCrossing &c : *s.crossings)
            if (!finite(c.omega) || !finite(c.m))
                bad << QStringLiteral("crossing");
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QStringLiteral(", "))));
}

// Supplies main() without creating an application object. The moc file is included after it
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_APPLESS_MAIN(TestSummary)
#include "test_summary.moc"
