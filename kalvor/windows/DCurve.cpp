#include "DCurve.h"

#include "Appearance.h"
#include "DCurvePicture.h"
#include "DPartition.h"
#include "HandlerGuard.h"
#include "PaintBox.h"
#include "PictureFiles.h"

#include <QHideEvent>
#include <QLocale>
#include <QShowEvent>
#include <QTimer>

#include <bit>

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
    // On a screen too small for the designed window the picture gives up what the window lost:
    // its paint handler draws the curve at any size.
    const QSize designed(619 - kalvor::kFrameWidth, 527 - kalvor::kFrameHeight);
    const QSize client = kalvor::placeWindow(*this, 192, 107, 619, 527);
    pbox = new kalvor::PaintBox(this, 8, 8, 593 - (designed.width() - client.width()),
                                489 - (designed.height() - client.height()));
    pbox->setObjectName(QStringLiteral("pbox"));
    pbox->setAccessibleTexts(QStringLiteral("Кривая D-разбиения в плоскости m"),
                             kalvor::emptyDCurveDescription());
    pbox->setPaintHandler([this](kalvor::Canvas &canvas, int width, int height) {
        pboxPaint(canvas, width, height);
    });
    kalvor::hideByEscape(*this);
    pbox->setFileMessages(&messages_);
    // The picture's files draw the curve of the record as it stands, as the paint does; a
    // fault, which the paint has reported, ends that drawing at the same place.
    pbox->setPictureDrawing([this](kalvor::Canvas &canvas, int width, int height) {
        CapturedFault fault;
        kalvor::guardHandler(fault, [&] {
            const kalvor::DCurve curve =
                kalvor::ComputeDCurve(data_.a1, data_.a2, data_.b0, data_.b1, data_.r0, data_.r1);
            kalvor::DrawDCurve(canvas, width, height, curve);
        });
    });
}

void TDCurveForm::saveCurveData() {
    kalvor::guardHandler(messages_, [this] {
        const kalvor::DCurve curve =
            kalvor::ComputeDCurve(data_.a1, data_.a2, data_.b0, data_.b1, data_.r0, data_.r1);
        const std::vector<double> omegas = kalvor::dCurveFrequencies();
        kalvor::saveDataAs(this, QStringLiteral("kalvor-d-partition.csv"),
                           {{QStringLiteral("i"), kalvor::RowNumber{}},
                            {QStringLiteral("ω"), omegas.data()},
                            {QStringLiteral("U"), curve.U.data()},
                            {QStringLiteral("V"), curve.V.data()}},
                           static_cast<std::int64_t>(omegas.size()), nullptr, messages_);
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
    // Numbers to save only behind a curve drawn whole.
    if (fault.text)
        pbox->setDataSaving({});
    else
        pbox->setDataSaving([this] { saveCurveData(); });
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
