#pragma once

#include "Canvas.h"
#include "MessageBoxes.h"
#include "RegulatorData.h"

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QHideEvent;
class QShowEvent;

namespace kalvor {

class PaintBox;

// The D-partition curve of the quasi-optimal regulator: U[i] = Re m(jω_i) and
// V[i] = Im m(jω_i) for ω_i = i·Δω, i = 0..2000, with the smallest U and the largest |V|.
struct DCurve {
    std::vector<double> U;
    std::vector<double> V;
    double minU = 0.0;
    double maxV = 0.0;
};

inline constexpr int kDCurveSteps = 2000;
inline constexpr double kDCurveOmegaRange = 200.0;

// Computes the curve of m(s) = B(s)/A(s) − 1/(r0 + r1·s), A(s) = s² + a2·s + a1,
// B(s) = b1·s + b0, over the frequencies 0..200. An arithmetic fault throws FpError
// (a1 = 0 or r0 = 0 is the invalid operation 0/0 at ω = 0).
DCurve ComputeDCurve(double a1, double a2, double b0, double b1, double r0, double r1);

// Draws the curve with its grid, axes and labels on a width × height box. The curve holds
// at least one point, and U and V have the same length. A coordinate beyond the 32-bit range is
// kept off the plot (drawLine, drawText, CurvePath); one beyond the 64-bit range cannot be
// rounded and is the invalid operation. An arithmetic fault throws FpError
// and leaves on the canvas what was drawn before it.
void DrawDCurve(Canvas &canvas, int width, int height, const DCurve &curve);

// The picture in words, for a screen reader: the frequencies, the range of the real part U
// and of the imaginary part V of the curve, its end points and the value U(0) as the
// picture writes it. The other values are rounded to four significant digits.
QString dCurveDescription(const DCurve &curve, const QLocale &locale);

// What the box says while it is empty, when a fault left it empty, and when a fault stopped
// the drawing of a computed curve (the picture then holds at most U(0) and the grid).
QString emptyDCurveDescription();
QString failedDCurveDescription(const QString &fault);
QString interruptedDCurveDescription(const DCurve &curve, const QString &fault,
                                     const QLocale &locale);

} // namespace kalvor

// The window of the second task. It has no controls but its paint box, whose paint
// handler computes the curve from the record as it stands and draws it at every paint.
class TDCurveForm : public QWidget {
    Q_OBJECT
public:
    TDCurveForm(const TRegulatorData &data, kalvor::MessageSink &messages,
                QWidget *parent = nullptr);

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The record's values that the curve depends on, bit for bit.
    using CurveInputs = std::array<std::uint64_t, 6>;

    void pboxPaint(kalvor::Canvas &canvas, int width, int height);
    void reportFault(const CurveInputs &inputs, const QString &message);

    const TRegulatorData &data_;
    kalvor::MessageSink &messages_;
    kalvor::PaintBox *pbox = nullptr;
    // The inputs whose fault has been reported: every repaint meets the same fault again,
    // and it is reported once, not after every paint.
    std::optional<CurveInputs> reportedInputs_;
    std::optional<QString> pendingReport_; // the fault box still to be shown
    QPointer<QWindow> watchedWindow_;      // whose exposes repaint the box
};
