#pragma once

// What the drawing and window tests share: the record of the default synthesis and readers
// of recorded drawings.

#include "Canvas.h"
#include "RegulatorData.h"
#include "Synthesis.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

namespace charttest {

using Op = kalvor::RecordingCanvas::Op;
using Call = kalvor::RecordingCanvas::Call;

// The synthesis of the main window, solved by the library.
inline TRegulatorData synthesis(double q, double a1, double a2, double b0, double b1) {
    return kalvor::synthesize(q, a1, a2, b0, b1);
}

// The synthesis of the main window's default texts: q 0.15, a1 3, a2 2.5, b0 6, b1 0.1.
inline TRegulatorData defaultRecord() {
    return synthesis(0.15, 3, 2.5, 6, 0.1);
}

struct Text {
    int x, y;
    QString text;
    bool operator==(const Text &) const = default;
};

inline std::vector<Text> texts(const std::vector<Call> &calls) {
    std::vector<Text> out;
    for (const Call &c : calls)
        if (c.op == Op::TextOut)
            out.push_back({c.a, c.b, c.text});
    return out;
}

inline QStringList textsOnly(const std::vector<Text> &list) {
    QStringList out;
    for (const Text &t : list)
        out << t.text;
    return out;
}

inline qsizetype indexOf(const std::vector<Call> &calls, const Call &call) {
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == call)
            return static_cast<qsizetype>(i);
    return -1;
}

inline Call textOut(int x, int y, const QString &text) {
    return {Op::TextOut, x, y, 0, 0, {}, text};
}

inline Call moveTo(int x, int y) {
    return {Op::MoveTo, x, y, 0, 0, {}, {}};
}

inline Call lineTo(int x, int y) {
    return {Op::LineTo, x, y, 0, 0, {}, {}};
}

inline Call pen(const QColor &color) {
    return {Op::PenColor, 0, 0, 0, 0, color, {}};
}

inline Call brush(const QColor &color) {
    return {Op::BrushColor, 0, 0, 0, 0, color, {}};
}

inline Call rectangle(int l, int t, int r, int b) {
    return {Op::Rectangle, l, t, r, b, {}, {}};
}

inline Call fillRect(int l, int t, int r, int b) {
    return {Op::FillRect, l, t, r, b, {}, {}};
}

} // namespace charttest
