#include "DCurve.h"

#include "Appearance.h"
#include "HandlerGuard.h"
#include "NumberText.h"
#include "PaintBox.h"

#include <kalvor/Arith.h>

#include <QHideEvent>
#include <QLocale>
#include <QShowEvent>
#include <QTimer>

#include <bit>
#include <cmath>
#include <cstddef>

namespace kalvor {

namespace {

Ext sq(Ext x) {
    return x * x;
}

} // namespace

DCurve ComputeDCurve(double a1, double a2, double b0, double b1, double r0, double r1) {
    DCurve curve;
    curve.U.resize(kDCurveSteps + 1);
    curve.V.resize(kDCurveSteps + 1);
    const double dw = hold(Ext(kDCurveOmegaRange) / kDCurveSteps);

    // The coefficients of both numerators in powers of ω, in the grouping of the formulas.
    // They are products of at most four doubles, far inside the extended range, so they
    // cannot fault: computing them once gives the same values, and the same first fault,
    // as computing them at every frequency.
    const Ext r0sq = sq(r0);
    const Ext r1sq = sq(r1);
    const Ext a1sq = sq(a1);
    const Ext g = Ext(b1) * a2 - b0;    // b1·a2 − b0
    const Ext c = sq(a2) - Ext(2) * a1; // a2² − 2·a1
    const Ext u4 = r1sq * g - r0;
    const Ext u2 = r0sq * g + r1sq * b0 * a1 - c * r0;
    const Ext u0 = (Ext(b0) * a1 * r0 - a1sq) * r0;
    const Ext v4 = Ext(r1) - r1sq * b1;
    const Ext v2 = r1sq * (Ext(b1) * a1 - Ext(a2) * b0) - r0sq * b1 + c * r1;
    const Ext v0 = r0sq * (Ext(b1) * a1 - Ext(b0) * a2) + a1sq * r1;

    double omega = 0.0;
    for (int i = 0; i <= kDCurveSteps; ++i) {
        if (i > 0)
            omega = hold(Ext(omega) + dw);
        const Ext w = omega;
        const Ext w2 = w * w;
        const Ext w4 = w2 * w2;
        // Held first: its overflow comes before anything U or V could meet, and U's
        // division comes before V's.
        const double den = hold((sq(Ext(r1) * w) + r0sq) * (sq(Ext(a1) - w2) + sq(Ext(a2) * w)));
        curve.U[i] = hold((w4 * u4 + w2 * u2 + u0) / den);
        curve.V[i] = hold(w * (w4 * v4 + w2 * v2 + v0) / den);
    }

    curve.minU = curve.U[0];
    curve.maxV = std::fabs(curve.V[0]);
    for (int i = 1; i <= kDCurveSteps; ++i) {
        if (std::fabs(curve.V[i]) > curve.maxV)
            curve.maxV = std::fabs(curve.V[i]);
        if (curve.U[i] < curve.minU)
            curve.minU = curve.U[i];
    }
    return curve;
}

void DrawDCurve(Canvas &canvas, int width, int height, const DCurve &curve) {
    const Ext W = width;
    const Ext H = height;
    const double U0 = curve.U[0];
    const double minU = curve.minU;
    const double maxV = curve.maxV;
    const QLocale locale; // the program's number locale
    const auto txt = [&](Ext value) { return writeNumber(value.value(), locale); };

    // 1. Scales: minU..U[0] fills 90 % of the width, −maxV..maxV 90 % of the height.
    const double kx = hold((Ext(U0) - minU) / (Ext(0.9L) * W));
    const double ky = hold(Ext(2) * maxV / (Ext(0.9L) * H));

    const Ext left = Ext(0.05L) * W;
    const Ext middle = Ext(0.5L) * H;
    const auto X = [&](Ext u) { return nearest(left + (u - minU) / kx); };
    const auto Y = [&](Ext v) { return nearest(middle - v / ky); };
    const int xL = low32(nearest(left));
    const int xR = low32(nearest(Ext(0.95L) * W));
    const int yT = low32(nearest(Ext(0.05L) * H));
    const int yB = low32(nearest(Ext(0.95L) * H));
    const std::int64_t yM = nearest(middle);

    // 2. Clearing.
    canvas.setPenColor(colors::black);
    canvas.setBrushColor(colors::white);
    canvas.FillRect(0, 0, width, height);

    // 3. The value of U at ω = 0.
    canvas.TextOut(low32(nearest(Ext(0.7L) * W)), low32(nearest(Ext(0.05L) * H + 10)),
                   QStringLiteral("U(0) = ") + txt(U0));

    // 4. Grid steps: about U[0]/10 and maxV/5.
    canvas.setPenColor(colors::silver);
    const double stepx = hold(Ext(nearest(Ext(20) * U0)) / 200);
    const double stepy = hold(Ext(nearest(Ext(20) * maxV)) / 100);

    // 5. Vertical grid at the real parts 0, stepx, ..., 10·stepx.
    for (int i = 0; i <= 10; ++i) {
        const std::int64_t x = X(Ext(i) * stepx);
        drawLine(canvas, x, yT, x, yB);
    }

    // 6. Horizontal grid, above and below the middle (the middle line twice).
    const auto horizontalLine = [&](Ext v) {
        const std::int64_t y = Y(v);
        drawLine(canvas, xL, y, xR, y);
    };
    for (int j = 0; j <= 5; ++j) {
        horizontalLine(Ext(j) * stepy);
        horizontalLine(Ext(-j) * stepy);
    }

    // 7. Axes: the vertical one at the real part 0, the horizontal one through the middle.
    canvas.setPenColor(colors::black);
    const std::int64_t x0 = nearest(left - Ext(minU) / kx);
    drawLine(canvas, x0, yT, x0, yB);
    drawLine(canvas, xL, yM, xR, yM);

    // 8. The branch of positive frequencies, then its mirror image.
    canvas.setPenColor(colors::green);
    const std::size_t points = curve.U.size();
    const auto branch = [&](bool mirror) {
        CurvePath path(canvas);
        for (std::size_t i = 0; i < points; ++i) {
            const Ext v = mirror ? -Ext(curve.V[i]) : Ext(curve.V[i]);
            const std::int64_t x = X(curve.U[i]);
            path.to(x, Y(v));
        }
    };
    branch(false);
    branch(true);

    // 9. Labels of the real axis, under each vertical grid line.
    const std::int64_t yLabel = yM + 10;
    for (int i = 0; i <= 10; ++i) {
        const Ext u = Ext(i) * stepx;
        drawText(canvas, X(u), yLabel, txt(u));
    }

    // 10. Labels of the imaginary axis at the left edge, each one's top on its grid line.
    const auto label = [&](Ext v) { drawText(canvas, 2, Y(v), txt(v)); };
    for (int j = 0; j <= 5; ++j) {
        label(Ext(j) * stepy);
        label(Ext(-j) * stepy);
    }
}

QString dCurveDescription(const DCurve &curve, const QLocale &locale) {
    const auto number = [&](double v) { return writeRoundedNumber(v, 4, locale); };
    const std::size_t last = curve.U.size() - 1;
    double maxU = curve.U[0];
    for (const double u : curve.U)
        maxU = std::fmax(maxU, u);
    return QStringLiteral("Зелёная кривая D-разбиения для частот от 0 до %1 и её зеркальное "
                          "отражение для отрицательных частот. По горизонтали действительная "
                          "часть U от %2 до %3, по вертикали мнимая часть V от %4 до %5. "
                          "При частоте 0 кривая проходит через точку U = %6, V = %7, при частоте "
                          "%1 через точки U = %8, V = ±%9. U(0) = %10.")
        .arg(writeNumber(kDCurveOmegaRange, locale), number(curve.minU), number(maxU),
             number(-curve.maxV), number(curve.maxV), number(curve.U[0]), number(curve.V[0]),
             number(curve.U[last]), number(std::fabs(curve.V[last])))
        .arg(writeNumber(curve.U[0], locale));
}

QString emptyDCurveDescription() {
    return QStringLiteral("Рисунок пуст.");
}

QString failedDCurveDescription(const QString &fault) {
    return QStringLiteral("Рисунок пуст: кривая не построена, ошибка: %1").arg(fault);
}

QString interruptedDCurveDescription(const DCurve &curve, const QString &fault,
                                     const QLocale &locale) {
    return QStringLiteral("Рисунок не закончен: построение кривой прервано ошибкой: %1 "
                          "U(0) = %2.")
        .arg(fault, writeNumber(curve.U[0], locale));
}

} // namespace kalvor

namespace {

// Takes the text of the fault box that the handler guard would show, so that the paint
// handler can report it after the paint event instead of opening a modal box inside it.
class CapturedFault final : public kalvor::MessageSink {
public:
    void show(kalvor::MessageKind, const QString &message) override { text = message; }
    std::optional<QString> text;
};

} // namespace

TDCurveForm::TDCurveForm(const TRegulatorData &data, kalvor::MessageSink &messages, QWidget *parent)
    : QWidget(parent, Qt::Window), data_(data), messages_(messages) {
    setWindowTitle(
        QStringLiteral("Кривая D-разбиения в плоскости параметра m квазиоптимального регулятора"));
    setFont(kalvor::windowFont());
    kalvor::placeWindow(*this, 192, 107, 619, 527);

    pbox = new kalvor::PaintBox(this, 8, 8, 593, 489);
    pbox->setObjectName(QStringLiteral("pbox"));
    pbox->setAccessibleTexts(QStringLiteral("Кривая D-разбиения в плоскости m"),
                             kalvor::emptyDCurveDescription());
    pbox->setPaintHandler([this](kalvor::Canvas &canvas, int width, int height) {
        pboxPaint(canvas, width, height);
    });
}

void TDCurveForm::pboxPaint(kalvor::Canvas &canvas, int width, int height) {
    const double a1 = data_.a1;
    const double a2 = data_.a2;
    const double b0 = data_.b0;
    const double b1 = data_.b1;
    const double r0 = data_.r0;
    const double r1 = data_.r1;
    const CurveInputs inputs{std::bit_cast<std::uint64_t>(a1), std::bit_cast<std::uint64_t>(a2),
                             std::bit_cast<std::uint64_t>(b0), std::bit_cast<std::uint64_t>(b1),
                             std::bit_cast<std::uint64_t>(r0), std::bit_cast<std::uint64_t>(r1)};

    CapturedFault fault;
    // The curve lives for this paint only; it is released on every way out.
    std::optional<kalvor::DCurve> curve;
    kalvor::guardHandler(fault, [&] {
        curve = kalvor::ComputeDCurve(a1, a2, b0, b1, r0, r1);
        kalvor::DrawDCurve(canvas, width, height, *curve);
    });
    const QLocale locale;
    if (fault.text) {
        reportFault(inputs, *fault.text);
        pbox->describePicture(
            curve ? kalvor::interruptedDCurveDescription(*curve, *fault.text, locale)
                  : kalvor::failedDCurveDescription(*fault.text));
    } else {
        reportedInputs_.reset();
        pbox->describePicture(kalvor::dCurveDescription(*curve, locale));
    }
}

void TDCurveForm::reportFault(const CurveInputs &inputs, const QString &message) {
    if (reportedInputs_ == inputs)
        return;
    reportedInputs_ = inputs;
    // Reported after the paint event: a modal box inside it would paint the window again
    // from its own event loop. A report still waiting takes the newer message.
    const bool queued = pendingReport_.has_value();
    pendingReport_ = message;
    if (queued)
        return;
    QTimer::singleShot(0, this, [this] {
        const QString text = pendingReport_.value_or(QString());
        pendingReport_.reset();
        messages_.fault(text);
    });
}

void TDCurveForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // An uncovered window is shown again from its backing store, without a paint: the box
    // is made to paint at every expose, so it never shows a curve of an earlier record.
    QWindow *window = windowHandle();
    if (window && window != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        window->installEventFilter(this);
        watchedWindow_ = window;
    }
    pbox->update();
}

void TDCurveForm::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        pbox->update(); // restored after minimising
}

bool TDCurveForm::eventFilter(QObject *watched, QEvent *event) {
    // Marked before the window handles the expose, which then paints the box anew.
    if (watched == watchedWindow_ && event->type() == QEvent::Expose)
        pbox->update();
    return QWidget::eventFilter(watched, event);
}

void TDCurveForm::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Closed: the next opening reports its fault again.
    if (!event->spontaneous())
        reportedInputs_.reset();
}
