#pragma once

// What the window tests share: the drawing tests' readers of recorded drawings, the tab
// sequence, and a simulation window shown with a record of its own.

#include "Appearance.h"
#include "Canvas.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "NumberText.h"
#include "PaintBox.h"
#include "RegulatorData.h"
#include "test_drawing_support.h"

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
