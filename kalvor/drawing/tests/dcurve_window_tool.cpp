// Counts, for each set of the validation plants, how the D-partition window shows the plant's
// curve, with the scale that spans minU..U[0] alone (the picture before the real extent was
// taken into account) and with the picture as it is drawn now:
//     kalvor_dcurve_window_tool <plants.csv> <output.csv>
// A plant whose synthesis faults never reaches the window and is not counted. A curve is
// "whole" when the drawing ends without a fault and every point of both branches lies inside
// the plot frame, "clipped" when it ends without a fault but some point lies outside the frame
// (or beyond the canvas's coordinates; so is a curve whose branches near a pole of m(jω) the
// picture clips to the frame), and "fault" when the computation or the drawing faults;
// the faults of the computation (a1 = 0 or r0 = 0: 0/0 at ω = 0) are counted apart too.
#include "Canvas.h"
#include "DCurvePicture.h"
#include "DPartition.h"
#include "Synthesis.h"

#include <kalvor/Arith.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 593; // the window's box
constexpr int kHeight = 489;

enum class Shown { Whole, Clipped, Fault };

struct Counts {
    int plants = 0;
    int opened = 0;      // the synthesis reached its end
    int curveFaults = 0; // the computation of the curve faults (a1 = 0 or r0 = 0)
    int before[3] = {0, 0, 0};
    int after[3] = {0, 0, 0};
};

Shown shown(const kalvor::DCurve &curve) {
    kalvor::RecordingCanvas canvas;
    try {
        kalvor::DrawDCurve(canvas, kWidth, kHeight, curve);
    } catch (const kalvor::FpError &) {
        return Shown::Fault;
    }
    using Op = kalvor::RecordingCanvas::Op;
    // The frame of the box: 30..563 × 24..465.
    const int xL = 30, xR = 563, yT = 24, yB = 465;
    std::size_t at = 0;
    while (at < canvas.calls.size() && !(canvas.calls[at].op == Op::PenColor &&
                                         canvas.calls[at].color == kalvor::colors::green))
        ++at;
    std::size_t points = 0;
    for (++at; at < canvas.calls.size() && canvas.calls[at].op != Op::TextOut; ++at) {
        const auto &call = canvas.calls[at];
        if (call.a < xL || call.a > xR || call.b < yT || call.b > yB)
            return Shown::Clipped;
        ++points;
    }
    return points == 2 * curve.U.size() ? Shown::Whole : Shown::Clipped;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <plants.csv> <output.csv>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::string> order;
    std::map<std::string, Counts> bySet;
    // The columns by name: each number is read from its hexadecimal column where the file has
    // one (the exact double), else from its decimal one.
    const auto split = [](const std::string &text) {
        std::vector<std::string> fields;
        std::stringstream stream(text);
        for (std::string field; std::getline(stream, field, ',');)
            fields.push_back(field);
        return fields;
    };
    std::string line;
    std::map<std::string, std::size_t> column;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (column.empty()) {
            const std::vector<std::string> names = split(line);
            for (std::size_t i = 0; i < names.size(); ++i)
                column[names[i]] = i;
            continue;
        }
        const std::vector<std::string> fields = split(line);
        const auto number = [&](const std::string &name) {
            const auto hex = column.find(name + "_hex");
            return std::stod(fields.at(hex != column.end() ? hex->second : column.at(name)));
        };
        const std::string set = fields.at(column.at("set"));
        if (!bySet.count(set))
            order.push_back(set);
        Counts &counts = bySet[set];
        ++counts.plants;
        TRegulatorData data;
        try {
            data = kalvor::synthesize(number("q"), number("a1"), number("a2"), number("b0"),
                                      number("b1"));
        } catch (const kalvor::FpError &) {
            continue;
        }
        ++counts.opened;
        kalvor::DCurve curve;
        try {
            curve = kalvor::ComputeDCurve(data.a1, data.a2, data.b0, data.b1, data.r0, data.r1);
        } catch (const kalvor::FpError &) {
            ++counts.curveFaults;
            ++counts.before[int(Shown::Fault)];
            ++counts.after[int(Shown::Fault)];
            continue;
        }
        ++counts.after[int(shown(curve))];
        // A maxU not above U[0], and no pole, draws with the scale minU..U[0].
        curve.maxU = curve.U[0];
        curve.pole.reset();
        ++counts.before[int(shown(curve))];
    }

    FILE *out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "# How the D-partition window shows the curves of plants.csv "
                      "(kalvor_dcurve_window_tool)\n");
    std::fprintf(out, "set,plants,opened,curve_faults,whole_before,clipped_before,fault_before,"
                      "whole_after,clipped_after,fault_after\n");
    for (const std::string &set : order) {
        const Counts &c = bySet[set];
        std::fprintf(out, "%s,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", set.c_str(), c.plants, c.opened,
                     c.curveFaults, c.before[0], c.before[1], c.before[2], c.after[0], c.after[1],
                     c.after[2]);
    }
    std::fclose(out);
    return 0;
}
