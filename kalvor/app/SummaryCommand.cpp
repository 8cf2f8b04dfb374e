/*
 * Reads a design file and gives its results without windows, either as JSON on standard output or
 * as a report file. Both commands start from readDesign, which parses the boxes, solves the
 * Riccati equation and then computes the gains, noting each failure as a text in SummaryProblems
 * instead of stopping. An empty text there means that the step succeeded. The JSON path puts such
 * a text in place of each part that depends on the failed step, while the report path leaves out
 * what could not be obtained. Only a file that cannot be read, lack of memory or a failed write
 * gives exit code 1.
 */
#include "SummaryCommand.h"

#include "DesignFile.h"
#include "NumberText.h"
#include "Report.h"
#include "SafeFile.h"
#include "SeriesCsv.h"
#include "SeriesMemory.h"
#include "SimulationForm.h"
#include "Synthesis.h"

#include <QLocale>

#include <cstdio>
#include <new>
#include <optional>

namespace kalvor {

namespace {

std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            // Without the cast, a byte of 0x80 or more would be negative where char is signed and
            // would be escaped as a control character.
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // An escape takes six characters and the closing zero, so eight bytes are enough.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string number(double value) {
    return shortestText(value).toStdString();
}

// Takes the place of a whole part, so the summary stays well-formed JSON and a reader can tell a
// failed part by its "error" member.
std::string error(const std::string &text) {
    return "{\"error\": " + quoted(text) + "}";
}

std::string boolean(bool value) {
    return value ? "true" : "false";
}

// The members of an object, one a line at the indent of a part's contents.
std::string object(std::initializer_list<std::pair<const char *, std::string>> members) {
    // Values are inserted as they stand and must already be JSON; only the keys are quoted here.
    // The pairs {"a", "1"} and {"b", "null"} give {"a": 1, "b": null}.
    std::string out = "{";
    bool first = true;
    for (const auto &[key, value] : members) {
        out += first ? "" : ", ";
        out += quoted(key) + ": " + value;
        first = false;
    }
    return out + "}";
}

std::string riccatiPart(const DesignSummary &s) {
    const TRegulatorData &d = s.data;
    return object({{"A11", number(d.A11)},
                   {"A12", number(d.A12)},
                   {"A22", number(d.A22)},
                   {"positive_definite", boolean(s.positiveDefinite)},
                   {"stabilising", boolean(s.stabilising)}});
}

// No stabilising solution: the figures that need one are null, not errors.
bool noStabilisingSolution(Absence absence) {
    return absence == Absence::NotStabilisable || absence == Absence::PoleOnImaginaryAxis;
}

std::string stabilisingPart(const DesignSummary &s) {
    const Figure<RiccatiSolution> &p = s.stabilisingSolution;
    if (p)
        return object({{"A11", number(p->A11)}, {"A12", number(p->A12)}, {"A22", number(p->A22)}});
    // A plant without such a solution is a valid result and gives null; another reason for the
    // absence is reported as an error.
    if (noStabilisingSolution(p.absence))
        return "null";
    return error(p.absenceText());
}

std::string gainsPart(const DesignSummary &s) {
    const TRegulatorData &d = s.data;
    return object(
        {{"k1", number(d.k1)}, {"k2", number(d.k2)}, {"r0", number(d.r0)}, {"r1", number(d.r1)}});
}

std::string optimalLoopPart(const DesignSummary &s) {
    // The loop and its poles can be absent separately, and both are checked before either is read.
    // One missing figure turns the whole part into an error.
    if (!s.optimalLoop)
        return error(s.optimalLoop.absenceText());
    if (!s.optimalPoles)
        return error(s.optimalPoles.absenceText());
    std::string poles = "[";
    for (std::size_t k = 0; k < s.optimalPoles->size(); ++k) {
        const std::complex<double> pole = s.optimalPoles->at(k);
        // A pole is written as a pair of real and imaginary part, so two poles give [[re, im],
        // [re, im]].
        poles += (k ? ", [" : "[") + number(pole.real()) + ", " + number(pole.imag()) + "]";
    }
    poles += "]";
    return object({{"beta0", number(s.optimalLoop->c0)},
                   {"beta1", number(s.optimalLoop->c1)},
                   {"poles", poles}});
}

std::string stableMPart(const DesignSummary &s) {
    if (!s.stableM)
        return error(s.stableM.absenceText());
    std::string out = "[";
    for (std::size_t k = 0; k < s.stableM->size(); ++k) {
        const GainInterval &interval = s.stableM->at(k);
        // A missing bound is an open end and becomes null: an interval with only a lower end of 2
        // is written [2, null]. No intervals at all give an empty list.
        out += (k ? ", [" : "[") + (interval.low ? number(*interval.low) : "null") + ", " +
               (interval.high ? number(*interval.high) : "null") + "]";
    }
    return out + "]";
}

std::string criterionPart(const DesignSummary &s) {
    const TransientFigures &t = s.transient;
    if (!t.simulatedCriterion)
        return error(t.simulatedCriterion.absenceText());
    // The theoretical value may be missing because no stabilising solution exists; it is then null
    // beside the simulated one. With another cause the whole part is an error.
    if (!t.theoreticalCriterion && !noStabilisingSolution(t.theoreticalCriterion.absence))
        return error(t.theoreticalCriterion.absenceText());
    return object({{"theory", t.theoreticalCriterion ? number(*t.theoreticalCriterion) : "null"},
                   {"simulated", number(*t.simulatedCriterion)}});
}

std::string tuningPart(const DesignSummary &s) {
    const TuningFigures &t = s.tuning;
    if (!t.finalM)
        return error(t.finalM.absenceText());
    if (!t.finalMStable)
        return error(t.finalMStable.absenceText());
    std::string m = "[", J = "[";
    for (std::size_t k = 0; k < t.passes.size(); ++k) {
        // The final m is appended after the loop, so the list of m is one longer than that of J:
        // two passes give three values of m and two of J. This is also why the comma follows each
        // m but precedes each J.
        m += number(t.passes[k].m) + ", ";
        J += (k ? ", " : "") + number(t.passes[k].J);
    }
    m += number(*t.finalM) + "]";
    J += "]";
    return object({{"m", m}, {"J", J}, {"final_m_stable", boolean(*t.finalMStable)}});
}

// A box's text as a number: in the user's locale, or else with the other decimal separator
// (a design typed where the separator is a comma, read where it is a full stop, or the other
// way round). A number beyond the double range is a problem as well.
std::optional<double> readDesignNumber(const QString &text, std::string &problem, const char *box) {
    try {
        const QLocale user = QLocale::system();
        // The user's locale is tried first and wins when both readings would succeed. The problem
        // text is written only on failure, because an empty one later counts as success.
        if (const auto value = readNumber(text, user))
            return value;
        const QLocale other = user.decimalPoint() == QLatin1String(",")
                                  ? QLocale::c()
                                  : QLocale(QLocale::Russian, QLocale::Russia);
        if (const auto value = readNumber(text, other))
            return value;
    } catch (const FpError &fault) {
        problem = std::string(box) + ": " + faultMessage(fault.fault()) + ".";
        return std::nullopt;
    }
    problem = std::string(box) + ": '" + text.toStdString() + "' is not a number.";
    return std::nullopt;
}

// The numbers of the boxes of one window of the design, or a problem.
std::optional<std::vector<double>> readBoxes(const Design &design, const char *window,
                                             std::initializer_list<const char *> boxes,
                                             std::string &problem) {
    const auto &texts = design.at(QString::fromLatin1(window));
    std::vector<double> values;
    for (const char *box : boxes) {
        // Reading stops at the first bad box, so one problem is reported per window. The values
        // come back in the order of the names given, and callers pick them by position.
        const auto value = readDesignNumber(texts.at(QString::fromLatin1(box)), problem, box);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

std::optional<ClickInputs> readClick(const Design &design, const char *window,
                                     std::string &problem) {
    const auto values = readBoxes(design, window, {"y0Edit", "y1Edit", "t1Edit"}, problem);
    if (!values)
        return std::nullopt;
    const QString steps = design.at(QString::fromLatin1(window)).at(QStringLiteral("NEdit"));
    // N is read apart from the other boxes because it must be a whole 32-bit number. It comes
    // last, so a bad y0, y1 or t1 is reported before it.
    const auto N = readInteger(steps);
    if (!N) {
        problem = "NEdit: '" + steps.toStdString() + "' is not a 32-bit integer.";
        return std::nullopt;
    }
    return ClickInputs{(*values)[0], (*values)[1], (*values)[2], *N};
}

} // namespace

std::string summaryJson(const DesignSummary &s, const SummaryProblems &problems) {
    // The first problem that the part depends on, or its value.
    const auto part = [](std::initializer_list<const std::string *> needs, auto &&make) {
        // The order of the needs matters: the earliest failed step is named, since later ones may
        // only follow from it. The maker runs only when all the texts are empty, so figures
        // resting on missing input are never printed.
        for (const std::string *problem : needs)
            if (!problem->empty())
                return error(*problem);
        return make();
    };
    const std::string *plant = &problems.plant, *solver = &problems.solver,
                      *gains = &problems.gains;
    std::string out = "{\n";
    out += "  \"riccati\": " + part({plant, solver}, [&] { return riccatiPart(s); }) + ",\n";
    // This part and the optimal loop depend on the plant alone, so they are still given when the
    // solver or the gains failed. A gains fault, for example, replaces gains, stable_m and tuning
    // but leaves riccati in place.
    out +=
        "  \"stabilising_solution\": " + part({plant}, [&] { return stabilisingPart(s); }) + ",\n";
    out += "  \"gains\": " + part({plant, solver, gains}, [&] { return gainsPart(s); }) + ",\n";
    out += "  \"optimal_loop\": " + part({plant}, [&] { return optimalLoopPart(s); }) + ",\n";
    out +=
        "  \"stable_m\": " + part({plant, solver, gains}, [&] { return stableMPart(s); }) + ",\n";
    out +=
        "  \"criterion\": " + part({plant, &problems.optimal}, [&] { return criterionPart(s); }) +
        ",\n";
    out += "  \"tuning\": " +
           part({plant, solver, gains, &problems.tuning}, [&] { return tuningPart(s); }) + "\n";
    return out + "}\n";
}

namespace {

// The record of the design's synthesis and the inputs of its two clicks, as read from the
// file, with what could not be read or computed.
struct ReadDesign {
    TRegulatorData data;
    // True once the five plant boxes were read, even if the solver failed afterwards.
    bool plant = false;
    std::optional<ClickInputs> optimal, tuning;
    SummaryProblems problems;
};

// Gives nothing only when the file itself cannot be read, after printing the reason. Bad boxes and
// arithmetic faults still give a record, with their texts in its problems.
std::optional<ReadDesign> readDesign(const QString &path) {
    const DesignReading reading = readDesignFile(path);
    if (!reading.design) {
        std::fprintf(stderr, "kalvor: %s\n",
                     openFailureText(path, reading.problem).toLocal8Bit().constData());
        return std::nullopt;
    }
    const Design &design = *reading.design;
    ReadDesign r;
    SummaryProblems &problems = r.problems;
    TRegulatorData &data = r.data;
    const auto plant = readBoxes(design, "MainForm",
                                 {"qEdit", "a1Edit", "a2Edit", "b0Edit", "b1Edit"}, problems.plant);
    if (plant) {
        r.plant = true;
        const std::vector<double> &p = *plant;
        // The coefficients are stored before solving: if the solver throws, its result is not
        // assigned and the record keeps these inputs for the parts that need only the plant.
        data.q = p[0], data.a1 = p[1], data.a2 = p[2], data.b0 = p[3], data.b1 = p[4];
        try {
            data = solveRiccati(data.q, data.a1, data.a2, data.b0, data.b1);
            // The inner block keeps a gains fault apart from a solver fault, so the Riccati
            // solution already stored remains usable.
            try {
                computeGains(data);
            } catch (const FpError &fault) {
                problems.gains = std::string("gains: ") + faultMessage(fault.fault()) + ".";
            }
        } catch (const FpError &fault) {
            problems.solver = std::string("GetRoots: ") + faultMessage(fault.fault()) + ".";
        }
    }
    // The clicks are read even when the plant failed, each with its own problem text.
    r.optimal = readClick(design, "CalcOptForm", problems.optimal);
    r.tuning = readClick(design, "ModelForm", problems.tuning);
    return r;
}

} // namespace

int printDesignSummary(const QString &path) {
    const std::optional<ReadDesign> read = readDesign(path);
    if (!read)
        return 1;
    DesignSummary summary;
    try {
        // Default inputs fill in for a click that could not be read. Its problem text is then not
        // empty, so summaryJson prints the error and not the figures computed from them. The
        // memory check is handed in and throws bad_alloc, caught below.
        summary = summarizeDesign(read->data, read->optimal.value_or(ClickInputs{}),
                                  read->tuning.value_or(ClickInputs{}), checkSeriesMemory);
    } catch (const std::bad_alloc &) {
        std::fputs("kalvor: Out of memory.\n", stderr);
        return 1;
    }
    const std::string text = summaryJson(summary, read->problems);
    std::fputs(text.c_str(), stdout);
    // Output is buffered, so a full disk or a closed pipe may show only at the flush. Parts that
    // hold errors do not change the exit code.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int writeDesignReport(const QString &path, const QString &output) {
    const std::optional<ReadDesign> read = readDesign(path);
    if (!read)
        return 1;
    // What the windows would hold after a synthesis and a click of each computing window.
    SummaryState state;
    // All three steps must have succeeded. Otherwise the state stays empty, clicks included, and
    // the report is made from that.
    const bool synthesized =
        read->plant && read->problems.solver.empty() && read->problems.gains.empty();
    if (synthesized) {
        state.synthesis = read->data;
        const auto inputs = [](const ClickInputs &c) {
            return SimulationInputs{c.y0, c.y1, c.tEnd, c.N};
        };
        // A click that could not be read is left unset; the other one is still filled in.
        if (read->optimal)
            state.optimal.emplace(read->data, inputs(*read->optimal));
        if (read->tuning)
            state.tuning.emplace(read->data, inputs(*read->tuning));
    }
    const ReportFormat format = reportFormatOf(output);
    QByteArray bytes;
    try {
        bytes = reportBytes(designReport(state, QLocale()), format);
    } catch (const std::bad_alloc &) {
        std::fputs("kalvor: Out of memory.\n", stderr);
        return 1;
    }
    // An empty byte array means that the report could not be made, and nothing is saved then. Both
    // cases end in one text, where empty means success, so the check below serves them alike.
    const WriteProblem problem =
        bytes.isEmpty() ? WriteProblem(format == ReportFormat::Html
                                           ? QStringLiteral("the HTML could not be made")
                                           : QStringLiteral("the PDF could not be made"))
                        : saveBytes(output, bytes);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "kalvor: %s\n",
                     saveFailureText(output, problem).toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

} // namespace kalvor
