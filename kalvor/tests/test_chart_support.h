#pragma once

// What the chart and window tests share: the record of the default synthesis and readers
// of recorded drawings.

#include "Appearance.h"
#include "Canvas.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "NumberText.h"
#include "PaintBox.h"
#include "RegulatorData.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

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

// The widgets of a window in its tab sequence, starting at `first`.
inline QStringList tabSequence(QWidget *first) {
    QStringList names;
    QWidget *w = first;
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            names << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    return names;
}

// Whether no pixel of the box's kept picture was drawn.
inline bool isEmpty(const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// A simulation window shown with a record of its own, its boxes and its drawings recorded,
// and readers of its controls.
template <class Form, class Messages = kalvor::RecordedMessages> struct SimulationWindow {
    TRegulatorData data = defaultRecord();
    Messages messages;
    kalvor::RecordingCanvas recorder;
    Form form{data, messages};

    SimulationWindow() {
        form.setRecorder(&recorder);
        form.show();
    }
    QLineEdit *edit(const char *name) { return form.template findChild<QLineEdit *>(name); }
    QPushButton *button(const char *name) { return form.template findChild<QPushButton *>(name); }
    kalvor::PaintBox *pbox() { return form.template findChild<kalvor::PaintBox *>("pbox"); }
    bool ready() {
        return button("CalcButton")->isVisibleTo(&form) &&
               !button("ExitButton")->isVisibleTo(&form);
    }
    bool done() {
        return !button("CalcButton")->isVisibleTo(&form) &&
               button("ExitButton")->isVisibleTo(&form);
    }
    void calculate() { QTest::mouseClick(button("CalcButton"), Qt::LeftButton); }
};

} // namespace charttest

namespace kalvor {
// Readable boxes in the failure report of a comparison.
inline char *toString(const RecordedMessages::Box &box) {
    return QTest::toString(
        QStringLiteral("%1 \"%2\": %3").arg(int(box.kind)).arg(box.caption, box.text));
}
} // namespace kalvor
