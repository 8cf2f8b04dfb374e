#pragma once

#include "Canvas.h"
#include "DCurvePicture.h"
#include "DPartition.h"
#include "MessageBoxes.h"
#include "PaintBox.h"
#include "RegulatorData.h"
#include "Summary.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QAction;
class QHideEvent;
class QShowEvent;

// The window of the second task. It has no controls but its paint box, whose paint
// handler computes the curve from the record as it stands and draws it at every paint.
class TDCurveForm : public QWidget {
    Q_OBJECT
public:
    TDCurveForm(const TRegulatorData &data, kalvor::MessageSink &messages,
                QWidget *parent = nullptr);

    // «Открыть в отдельном окне»: the curve in a resizable window of its own, whose picture
    // fills it and is drawn at its size by the same rules.
    void openLargeView();
    TDCurveForm *largeView() const { return largeView_; }
    // Whether the windows made from now on mark the stable stretches of m on the real axis
    // (on by default; the picture's menu switches each window's marks). Off, a window draws
    // the curve alone, pixel for pixel as before, and its menu has no switch.
    static void markStableIntervalsAtStart(bool mark) { marksAtStart_ = mark; }
    bool marksStableIntervals() const { return marks_; }
    void setMarksStableIntervals(bool mark);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The record's values that the curve depends on, bit for bit.
    using CurveInputs = std::array<std::uint64_t, 6>;

    void pboxPaint(kalvor::Canvas &canvas, int width, int height);
    // The points of the curve for the read-out: ω, U and V at each.
    static std::optional<kalvor::PaintBox::Reading>
    curveReading(const kalvor::DCurve &curve, int width, int height,
                 const std::optional<kalvor::DCurveView> &view);
    // Draws the curve, within the zoomed view where there is one.
    void drawCurve(kalvor::Canvas &canvas, int width, int height, const kalvor::DCurve &curve);
    // The stable stretches of the record's loop, when marked; a fault in them leaves the
    // curve unmarked.
    std::optional<std::vector<kalvor::GainInterval>> markedIntervals() const;
    // Zooms the view as the box asks.
    void zoom(const kalvor::PaintBox::ZoomRequest &request);
    // "Сохранить данные…": the curve of the record as it stands, as CSV i, ω, U, V.
    void saveCurveData();
    void reportFault(const CurveInputs &inputs, const QString &message);

    const TRegulatorData &data_;
    kalvor::MessageSink &messages_;
    kalvor::PaintBox *pbox = nullptr;
    // The inputs whose fault has been reported: every repaint meets the same fault again,
    // and it is reported once, not after every paint.
    std::optional<CurveInputs> reportedInputs_;
    std::optional<QString> pendingReport_;   // the fault box still to be shown
    QPointer<QWindow> watchedWindow_;        // whose exposes repaint the box
    std::optional<kalvor::DCurveView> view_; // the zoomed part of the plane, none for the whole
    bool large_ = false;                     // a large view: the picture fills the window
    QPointer<TDCurveForm> largeView_;
    static inline bool marksAtStart_ = true;
    bool marks_ = marksAtStart_;
    QAction *marksAction_ = nullptr;
};
