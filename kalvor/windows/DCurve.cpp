#include "DCurve.h"

#include "Appearance.h"
#include "DCurvePicture.h"
#include "DPartition.h"
#include "HandlerGuard.h"
#include "Help.h"
#include "LongWork.h"
#include "NumberText.h"
#include "PaintBox.h"
#include "PictureFiles.h"

#include <QAction>
#include <QHideEvent>
#include <QLocale>
#include <QMenu>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <cmath>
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
    auto *large = new QAction(QStringLiteral("Открыть в отдельном окне"), this);
    large->setObjectName(QStringLiteral("largeViewAction"));
    connect(large, &QAction::triggered, this, [this] {
        if (!kalvor::workInProgress())
            openLargeView();
    });
    pbox->addMenuAction(large);
    connect(pbox, &kalvor::PaintBox::menuAboutToShow, this,
            [this, large] { large->setVisible(!large_); });
    kalvor::addHelpKey(*this, kalvor::HelpSection::DCurveWindow);
    kalvor::hideByEscape(*this);
    pbox->setFileMessages(&messages_);
    pbox->setZoomHandler([this](const kalvor::PaintBox::ZoomRequest &request) { zoom(request); });
    // The picture's files draw the curve of the record as it stands, as the paint does; a
    // fault, which the paint has reported, ends that drawing at the same place.
    pbox->setPictureDrawing([this](kalvor::Canvas &canvas, int width, int height) {
        CapturedFault fault;
        kalvor::guardHandler(fault, [&] {
            const kalvor::DCurve curve =
                kalvor::ComputeDCurve(data_.a1, data_.a2, data_.b0, data_.b1, data_.r0, data_.r1);
            drawCurve(canvas, width, height, curve);
        });
    });
    // A window made without the marks is the window of before: its menu has no switch.
    if (marks_) {
        marksAction_ =
            pbox->contextMenu()->addAction(QStringLiteral("Показывать устойчивые интервалы"));
        marksAction_->setObjectName(QStringLiteral("stableIntervalsAction"));
        marksAction_->setCheckable(true);
        marksAction_->setChecked(true);
        connect(marksAction_, &QAction::toggled, this, &TDCurveForm::setMarksStableIntervals);
    }
}

void TDCurveForm::setMarksStableIntervals(bool mark) {
    marks_ = mark;
    if (marksAction_ && marksAction_->isChecked() != mark)
        marksAction_->setChecked(mark);
    pbox->update();
}

std::optional<std::vector<kalvor::GainInterval>> TDCurveForm::markedIntervals() const {
    if (!marks_)
        return std::nullopt;
    const kalvor::Figure<std::vector<kalvor::GainInterval>> intervals =
        kalvor::stableGainIntervals(data_.a1, data_.a2, data_.b0, data_.b1, data_.r0, data_.r1);
    if (!intervals)
        return std::nullopt;
    return *intervals;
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

std::optional<kalvor::PaintBox::Reading>
TDCurveForm::curveReading(const kalvor::DCurve &curve, int width, int height,
                          const std::optional<kalvor::DCurveView> &view) {
    using kalvor::PaintBox;
    // The points in the order of growing ω from −200 to 200: the mirror branch (negative
    // frequencies) from its far end to U(0), then the branch of positive frequencies.
    struct Points {
        std::vector<double> omega, U, V;
        std::vector<QPointF> places, mirrorPlaces;
        std::int64_t steps; // points of one branch but U(0)
    };
    auto points = std::make_shared<Points>();
    points->omega = kalvor::dCurveFrequencies();
    points->U = curve.U;
    points->V = curve.V;
    const std::optional<kalvor::DCurveMapping> mapping =
        kalvor::dCurveMapping(curve, width, height, view);
    if (!mapping || points->omega.size() != curve.U.size())
        return std::nullopt;
    for (std::size_t i = 0; i < curve.U.size(); ++i) {
        points->places.push_back(mapping->place(curve.U[i], curve.V[i]));
        points->mirrorPlaces.push_back(mapping->place(curve.U[i], -curve.V[i]));
    }
    points->steps = static_cast<std::int64_t>(curve.U.size()) - 1;
    // Point k: sample |k − steps| of the mirror branch for k < steps, of the positive one else.
    const auto sample = [points](std::int64_t k) {
        return static_cast<std::size_t>(k < points->steps ? points->steps - k : k - points->steps);
    };
    const auto mirrored = [points](std::int64_t k) { return k < points->steps; };
    PaintBox::Reading reading;
    reading.count = 2 * points->steps + 1;
    reading.point = [points, sample, mirrored](std::int64_t k) {
        const std::size_t i = sample(k);
        const bool mirror = mirrored(k);
        const QLocale locale;
        const auto number = [&](double v) { return kalvor::writeRoundedNumber(v, 6, locale); };
        const double v = mirror ? -points->V[i] : points->V[i];
        const QPointF place = mirror ? points->mirrorPlaces[i] : points->places[i];
        return PaintBox::ReadingPoint{
            place,
            {QStringLiteral("ω = %1").arg(number(mirror ? -points->omega[i] : points->omega[i])),
             QStringLiteral("U = %1").arg(number(points->U[i])),
             QStringLiteral("V = %1").arg(number(v))}};
    };
    reading.nearest = [points](QPointF at) {
        std::int64_t best = points->steps;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::int64_t k = 0; k <= 2 * points->steps; ++k) {
            const bool mirror = k < points->steps;
            const std::size_t i =
                static_cast<std::size_t>(mirror ? points->steps - k : k - points->steps);
            const QPointF place = mirror ? points->mirrorPlaces[i] : points->places[i];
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

void TDCurveForm::drawCurve(kalvor::Canvas &canvas, int width, int height,
                            const kalvor::DCurve &curve) {
    if (view_)
        kalvor::DrawDCurveView(canvas, width, height, curve, *view_);
    else
        kalvor::DrawDCurve(canvas, width, height, curve);
    // The marks through the same mapping as the curve, so a zoomed view places them right.
    if (const auto intervals = markedIntervals())
        kalvor::DrawStableIntervals(canvas, width, height, curve, *intervals, view_);
}

void TDCurveForm::zoom(const kalvor::PaintBox::ZoomRequest &request) {
    using Kind = kalvor::PaintBox::ZoomRequest::Kind;
    if (request.kind == Kind::Whole) {
        view_.reset();
        pbox->update();
        return;
    }
    // The view now shown: the zoomed one, or the whole picture of the record as it stands.
    std::optional<kalvor::DCurveView> shown = view_;
    if (!shown) {
        CapturedFault fault;
        kalvor::guardHandler(fault, [&] {
            shown = kalvor::dCurveWholeView(
                kalvor::ComputeDCurve(data_.a1, data_.a2, data_.b0, data_.b1, data_.r0, data_.r1));
        });
        if (!shown)
            return; // no curve to zoom
    }
    const double W = pbox->width();
    const double H = pbox->height();
    const double du = (shown->maxU - shown->minU) / (0.9 * W); // per pixel
    const double dv = (shown->maxV - shown->minV) / (0.9 * H);
    const auto u = [&](double x) { return shown->minU + (x - 0.05 * W) * du; };
    const auto v = [&](double y) { return shown->minV + (0.95 * H - y) * dv; };
    kalvor::DCurveView next = *shown;
    switch (request.kind) {
    case Kind::About: {
        const double u0 = u(request.at.x());
        const double v0 = v(request.at.y());
        const double f = request.factor;
        next = {u0 + (shown->minU - u0) * f, u0 + (shown->maxU - u0) * f,
                v0 + (shown->minV - v0) * f, v0 + (shown->maxV - v0) * f};
        break;
    }
    case Kind::Rectangle:
        next = {u(request.rectangle.left()), u(request.rectangle.right()),
                v(request.rectangle.bottom()), v(request.rectangle.top())};
        break;
    case Kind::Pan: {
        const double shiftU = request.shift.x() * (shown->maxU - shown->minU);
        const double shiftV = request.shift.y() * (shown->maxV - shown->minV);
        next = {shown->minU + shiftU, shown->maxU + shiftU, shown->minV + shiftV,
                shown->maxV + shiftV};
        break;
    }
    case Kind::Whole:
        break;
    }
    // A view whose extent the doubles can no longer tell apart, or beyond them, is refused.
    const auto sound = [](double low, double high) {
        const double extent = high - low;
        return std::isfinite(low) && std::isfinite(high) && std::isfinite(extent) &&
               extent > 1e-9 * std::max(std::fabs(low), std::fabs(high)) && extent > 1e-300 &&
               extent < 1e300;
    };
    if (!sound(next.minU, next.maxU) || !sound(next.minV, next.maxV))
        return;
    view_ = next;
    pbox->update();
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
        drawCurve(canvas, width, height, *curve);
    });
    const QLocale locale;
    // Numbers to save only behind a curve drawn whole.
    if (fault.text)
        pbox->setDataSaving({});
    else
        pbox->setDataSaving([this] { saveCurveData(); });
    // Values to read off only a curve drawn whole.
    pbox->setReading(fault.text ? std::nullopt : curveReading(*curve, width, height, view_));
    if (fault.text) {
        reportFault(inputs, *fault.text);
        pbox->describePicture(
            curve ? kalvor::interruptedDCurveDescription(*curve, *fault.text, locale)
                  : kalvor::failedDCurveDescription(*fault.text));
    } else {
        reportedInputs_.reset();
        QString description = kalvor::dCurveDescription(*curve, locale);
        if (const auto intervals = markedIntervals())
            description += kalvor::stableIntervalsDescription(*intervals, locale);
        pbox->describePicture(description);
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

void TDCurveForm::openLargeView() {
    if (large_)
        return;
    if (!largeView_) {
        largeView_ = new TDCurveForm(data_, messages_, this);
        largeView_->setObjectName(QStringLiteral("LargeDCurveForm"));
        largeView_->setAttribute(Qt::WA_DeleteOnClose);
        largeView_->large_ = true;
        largeView_->setMinimumSize(120, 90);
        largeView_->setMarksStableIntervals(marks_); // the same picture, larger
    }
    largeView_->show();
    largeView_->raise();
    largeView_->activateWindow();
}

void TDCurveForm::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The large view's picture fills the window but for the margin that holds its focus ring.
    if (large_)
        pbox->setFixedSize(std::max(1, width() - 16), std::max(1, height() - 16));
}

void TDCurveForm::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Closed: the next opening reports its fault again, and shows the whole picture.
    if (!event->spontaneous()) {
        reportedInputs_.reset();
        view_.reset();
    }
}
