#include "DCurve.h"

#include "Appearance.h"
#include "DCurvePicture.h"
#include "DPartition.h"
#include "HandlerGuard.h"
#include "Help.h"
#include "NumberText.h"
#include "PaintBox.h"
#include "PictureFiles.h"

#include <QHideEvent>
#include <QLocale>
#include <QShowEvent>
#include <QTimer>

#include <bit>
#include <limits>
#include <memory>
#include <vector>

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
    kalvor::addHelpKey(*this, kalvor::HelpSection::DCurveWindow);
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

std::optional<kalvor::PaintBox::Reading> TDCurveForm::curveReading(const kalvor::DCurve &curve,
                                                                   int width, int height) {
    using kalvor::PaintBox;
    // The points in the order of growing ω from −200 to 200: the mirror branch (negative
    // frequencies) from its far end to U(0), then the branch of positive frequencies.
    struct Points {
        std::vector<double> omega, U, V;
        std::vector<QPointF> places;
        std::int64_t steps; // points of one branch but U(0)
    };
    auto points = std::make_shared<Points>();
    points->omega = kalvor::dCurveFrequencies();
    points->U = curve.U;
    points->V = curve.V;
    points->places = kalvor::dCurvePlaces(curve, width, height);
    if (points->places.size() != curve.U.size() || points->omega.size() != curve.U.size())
        return std::nullopt;
    points->steps = static_cast<std::int64_t>(curve.U.size()) - 1;
    // Point k: sample |k − steps| of the mirror branch for k < steps, of the positive one else.
    const auto sample = [points](std::int64_t k) {
        return static_cast<std::size_t>(k < points->steps ? points->steps - k : k - points->steps);
    };
    const auto mirrored = [points](std::int64_t k) { return k < points->steps; };
    PaintBox::Reading reading;
    reading.count = 2 * points->steps + 1;
    const double boxHeight = height;
    reading.point = [points, sample, mirrored, boxHeight](std::int64_t k) {
        const std::size_t i = sample(k);
        const bool mirror = mirrored(k);
        const QLocale locale;
        const auto number = [&](double v) { return kalvor::writeRoundedNumber(v, 6, locale); };
        const double v = mirror ? -points->V[i] : points->V[i];
        QPointF place = points->places[i];
        if (mirror)
            place.setY(boxHeight - place.y());
        return PaintBox::ReadingPoint{
            place,
            {QStringLiteral("ω = %1").arg(number(mirror ? -points->omega[i] : points->omega[i])),
             QStringLiteral("U = %1").arg(number(points->U[i])),
             QStringLiteral("V = %1").arg(number(v))}};
    };
    reading.nearest = [points, boxHeight](QPointF at) {
        std::int64_t best = points->steps;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::int64_t k = 0; k <= 2 * points->steps; ++k) {
            const bool mirror = k < points->steps;
            const std::size_t i =
                static_cast<std::size_t>(mirror ? points->steps - k : k - points->steps);
            QPointF place = points->places[i];
            if (mirror)
                place.setY(boxHeight - place.y());
            const double dx = place.x() - at.x();
            const double dy = place.y() - at.y();
            const double distance = dx * dx + dy * dy;
            if (distance < bestDistance) { // NaN places never are
                bestDistance = distance;
                best = k;
            }
        }
        return best;
    };
    reading.lineTop = kalvor::low32(kalvor::nearest(kalvor::Ext(0.05L) * height));
    reading.lineBottom = kalvor::low32(kalvor::nearest(kalvor::Ext(0.95L) * height));
    return reading;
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
    // Values to read off only a curve drawn whole.
    pbox->setReading(fault.text ? std::nullopt : curveReading(*curve, width, height));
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
