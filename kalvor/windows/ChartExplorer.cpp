/*
 * Lets the user read, zoom, pan and compare a drawn chart, in its own window or a large one.
 * keepChartSamples copies a chart's samples, and ChartRecord holds that copy with the charts kept
 * for comparison and signals changes. Each ChartExplorer listens to the record it shares, works
 * out the view to show and redraws its paint box with a matching read-out. The zoomed view belongs
 * to the explorer, so two pictures of one record can show different views. Samples travel by
 * shared pointer, so a read-out can outlive the record's hold on them.
 */
#include "ChartExplorer.h"

#include "Appearance.h"
#include "HandlerGuard.h"
#include "LongWork.h"
#include "NumberText.h"

#include <QAction>
#include <QLocale>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace kalvor {

namespace {

// Takes the text of a fault of the drawing: the picture then says it was interrupted.
class CapturedFault final : public MessageSink {
public:
    // A later message replaces an earlier one. An empty optional means that nothing was reported,
    // which differs from a message with empty text.
    void show(MessageKind, const QString &message) override { text = message; }
    std::optional<QString> text;
};

} // namespace

// The copy lets the chart stay readable after the computation's own arrays are freed. At the limit
// of 1,000,000 steps the four copies take about 32 MB.
std::shared_ptr<const ChartSamples> keepChartSamples(const TRegulatorData &data,
                                                     const SimulationInputs &inputs,
                                                     const std::array<ChartSeries, 4> &series,
                                                     double min, double max,
                                                     const std::optional<ChartCaption> &caption) {
    const std::int32_t N = inputs.N;
    // Written as !(max > min) so that a NaN limit is refused too. The read-out later divides by
    // both N and tEnd, which is why neither may be zero.
    if (N < 1 || N > kMostKeptSteps || !(max > min) || inputs.tEnd == 0)
        return nullptr;
    auto kept = std::make_shared<ChartSamples>();
    for (std::size_t s = 0; s < 4; ++s) {
        // N steps have N + 1 samples, both ends included: N = 1000 copies 1001 values. The source
        // arrays must be at least that long.
        kept->values[s].assign(series[s].samples, series[s].samples + N + 1);
        kept->entries[s] = series[s];
        // Turns the entry from the caller's array to the copy made here. Copying a ChartSamples
        // would leave the new entries pointing into the old one's vectors, so it is passed around
        // by shared pointer.
        kept->entries[s].samples = kept->values[s].data();
    }
    kept->tEnd = inputs.tEnd;
    kept->N = N;
    kept->min = min;
    kept->max = max;
    kept->caption = caption;
    kept->data = data;
    kept->inputs = inputs;
    return kept;
}

ChartView wholeChartView(const ChartSamples &samples) {
    return {0.0, samples.tEnd, samples.min, samples.max};
}

// Both functions capture the samples by shared pointer and W, H and the view by value. The reading
// therefore fits one size and one view, and has to be made again after a resize or a zoom.
PaintBox::Reading chartReading(std::shared_ptr<const ChartSamples> samples, int W, int H,
                               const ChartView &view) {
    PaintBox::Reading reading;
    reading.count = std::int64_t{samples->N} + 1;
    reading.point = [samples, W, H, view](std::int64_t i) {
        const QLocale locale;
        const auto number = [&](double v) { return writeRoundedNumber(v, 6, locale); };
        const std::size_t at = static_cast<std::size_t>(i);
        // The step is taken in long double to keep rounding small at large i. With tEnd = 10 and N
        // = 1000, sample 250 is at t = 2.5.
        const double t =
            static_cast<double>(i * (static_cast<long double>(samples->tEnd) / samples->N));
        QStringList lines{QStringLiteral("t = ") + number(t)};
        for (std::size_t s = 0; s < 4; ++s)
            lines << samples->entries[s].legend + QStringLiteral(" = ") +
                         number(samples->values[s][at]);
        // Index 2 is Y in the order X1, X2, Y, U, so the mark follows Y while the lines list all
        // four values.
        return PaintBox::ReadingPoint{chartViewPlace(view, W, H, t, samples->values[2][at]), lines};
    };
    reading.nearest = [samples, W, view](QPointF at) {
        const double t = chartViewTime(view, W, at.x());
        // The inverse of the time formula above: with tEnd = 10 and N = 1000, t = 2.503 gives
        // 250.3 and so sample 250. Clamping comes before the cast, because a cursor outside the
        // curve could give an index below 0 or above N.
        const double i = t * samples->N / samples->tEnd;
        return static_cast<std::int64_t>(
            std::clamp(std::nearbyint(i), 0.0, static_cast<double>(samples->N)));
    };
    const ChartFrame frame = chartFrame(W, H);
    reading.lineTop = frame.yT;
    reading.lineBottom = frame.yB;
    return reading;
}

QString keptLegend(const ChartSamples &kept, const ChartSamples &shown) {
    const QLocale locale;
    const auto number = [&](double v) { return writeRoundedNumber(v, 4, locale); };
    struct Input {
        const char *name;
        double kept, shown;
    };
    const Input inputs[] = {
        {"q", kept.data.q, shown.data.q},
        {"a1", kept.data.a1, shown.data.a1},
        {"a2", kept.data.a2, shown.data.a2},
        {"b0", kept.data.b0, shown.data.b0},
        {"b1", kept.data.b1, shown.data.b1},
        {"y(0)", kept.inputs.y0, shown.inputs.y0},
        {"y'(0)", kept.inputs.y1, shown.inputs.y1},
        {"tкон", kept.inputs.tEnd, shown.inputs.tEnd},
        {"N", static_cast<double>(kept.inputs.N), static_cast<double>(shown.inputs.N)},
    };
    QStringList differing;
    // The order of the table decides which two differences are named, and the values are those of
    // the kept chart. Kept q = 1, b0 = 3, N = 500 beside shown q = 2, b0 = 4, N = 1000 reads "q =
    // 1, b0 = 3".
    for (const Input &input : inputs)
        if (input.kept != input.shown && differing.size() < 2)
            differing << QString::fromUtf8(input.name) + QStringLiteral(" = ") + number(input.kept);
    if (differing.isEmpty())
        differing << QStringLiteral("q = ") + number(kept.data.q);
    return differing.join(QStringLiteral(", "));
}

// Leaves the kept charts alone, so a comparison carries over to the next chart. The members are
// set before the signal because the explorers read them while handling it.
void ChartRecord::show(std::shared_ptr<const ChartSamples> samples, PictureDrawing wholeDrawing,
                       std::function<void()> saveData) {
    samples_ = std::move(samples);
    wholeDrawing_ = std::move(wholeDrawing);
    saveData_ = samples_ ? std::move(saveData) : std::function<void()>();
    emit chartChanged();
}

void ChartRecord::keepForComparison() {
    if (!samples_)
        return;
    // Newest first, so pop_back drops the oldest: keeping a fifth chart removes the first one
    // kept. The samples are shared with the shown chart, not copied.
    kept_.insert(kept_.begin(), samples_);
    if (kept_.size() > kMostComparedCharts)
        kept_.pop_back();
    emit comparisonChanged();
}

void ChartRecord::clearComparison() {
    if (kept_.empty())
        return;
    kept_.clear();
    emit comparisonChanged();
}

// The entries carry pointers into the kept samples, so the curves are usable only while those
// samples live. Legends depend on the chart shown now and are made anew at each call.
std::vector<KeptCurves> ChartRecord::keptCurves() const {
    std::vector<KeptCurves> curves;
    for (const auto &kept : kept_)
        curves.push_back({kept->tEnd, kept->N, kept->entries,
                          samples_ ? keptLegend(*kept, *samples_) : QString()});
    return curves;
}

// The explorer is a child of its box and goes with it. Without a largeViewParent it takes the box
// to be a large view's, which it then clears and describes itself, and offers no action to open
// another.
ChartExplorer::ChartExplorer(PaintBox &box, ChartRecord &record, QWidget *largeViewParent)
    : QObject(&box), box_(box), record_(record), largeViewParent_(largeViewParent),
      largeBox_(largeViewParent == nullptr) {
    box_.setZoomHandler([this](const PaintBox::ZoomRequest &request) { zoom(request); });
    auto *keep = new QAction(QStringLiteral("Оставить для сравнения"), this);
    keep->setObjectName(QStringLiteral("keepForComparisonAction"));
    connect(keep, &QAction::triggered, this, [this] {
        if (!workInProgress())
            record_.keepForComparison();
    });
    box_.addMenuAction(keep);
    clearAction_ = new QAction(QStringLiteral("Убрать сравнение"), this);
    clearAction_->setObjectName(QStringLiteral("clearComparisonAction"));
    clearAction_->setVisible(false);
    connect(clearAction_, &QAction::triggered, this, [this] {
        if (!workInProgress())
            record_.clearComparison();
    });
    box_.addMenuAction(clearAction_);
    if (largeViewParent_) {
        auto *large = new QAction(QStringLiteral("Открыть в отдельном окне"), this);
        large->setObjectName(QStringLiteral("largeViewAction"));
        connect(large, &QAction::triggered, this, [this] {
            if (!workInProgress())
                openLargeView();
        });
        box_.addMenuAction(large);
    }
    // Visibility is settled each time the menu opens, since the record may have changed through
    // the other picture.
    connect(&box_, &PaintBox::menuAboutToShow, this, [this, keep] {
        keep->setVisible(record_.samples() != nullptr);
        clearAction_->setVisible(!record_.kept().empty());
    });
    connect(&record_, &ChartRecord::chartChanged, this, &ChartExplorer::chartChanged);
    connect(&record_, &ChartRecord::comparisonChanged, this, &ChartExplorer::redraw);
    // The window closed: its picture is gone, and with it the chart to explore.
    if (largeViewParent_)
        connect(&box_, &PaintBox::cleared, this, [this] {
            // Showing no chart also empties a large view open on the same record. The test avoids
            // a second signal when there is already nothing to show.
            if (record_.samples())
                record_.show(nullptr, {}, {});
        });
}

void ChartExplorer::chartChanged() {
    // Comes before any drawing, since shownView prefers a zoomed view and would apply the old
    // chart's limits to the new one.
    view_.reset();
    // The window's own box shows the whole chart as its click drew it; only a comparison
    // draws it again.
    if (largeBox_ || !record_.kept().empty())
        redraw();
    else
        updateReadingAndFiles();
}

// A zoomed view comes first, then the whole chart, and with kept charts the view that
// comparisonView makes from all of them.
std::optional<ChartView> ChartExplorer::shownView() const {
    const std::shared_ptr<const ChartSamples> &samples = record_.samples();
    if (!samples)
        return std::nullopt;
    if (view_)
        return view_;
    if (record_.kept().empty())
        return wholeChartView(*samples);
    return comparisonView(samples->tEnd, samples->min, samples->max, record_.keptCurves());
}

void ChartExplorer::redraw() {
    drawAndRead(true);
}

void ChartExplorer::updateReadingAndFiles() {
    drawAndRead(false);
}

void ChartExplorer::drawAndRead(bool draw) {
    // Holds its own share of the samples, so they stay alive through the drawing whatever happens
    // to the record.
    const std::shared_ptr<const ChartSamples> samples = record_.samples();
    if (!samples) {
        box_.setReading(std::nullopt);
        if (largeBox_)
            box_.clear(); // the window's own box keeps what its last click drew
        return;
    }
    const int W = box_.width();
    const int H = box_.height();
    const std::vector<KeptCurves> kept = record_.keptCurves();
    // The value is present, because shownView is empty only when the record has no samples.
    const ChartView view = *shownView();
    const bool whole = !view_ && kept.empty();
    CapturedFault fault;
    if (draw) {
        // The drawing object lives in this block alone, so it is gone before the read-out and the
        // descriptions are set.
        PaintBox::Drawing drawing = box_.beginDrawing();
        guardHandler(fault, [&] {
            if (whole)
                DrawTimeHistory(drawing.canvas(), W, H, samples->tEnd, samples->N, samples->entries,
                                samples->min, samples->max, samples->caption);
            else
                DrawTimeHistoryView(drawing.canvas(), W, H, samples->tEnd, samples->N,
                                    samples->entries, view, samples->caption, kept);
        });
    }
    box_.setReading(chartReading(samples, W, H, view));
    if (largeBox_) {
        box_.setDataSaving(record_.dataSaving());
        box_.setFileMessages(record_.fileMessages());
        if (fault.text)
            box_.describePicture(interruptedChartDescription());
        else
            box_.describePicture(chartDescription(samples->tEnd, samples->N, samples->entries,
                                                  samples->caption, QLocale()));
    }
    // The picture's files: the whole chart as its own drawing makes it, a view as shown.
    if (whole) {
        box_.setPictureDrawing(record_.wholeDrawing());
    } else {
        box_.setPictureDrawing([samples, view, kept](Canvas &canvas, int width, int height) {
            DrawTimeHistoryView(canvas, width, height, samples->tEnd, samples->N, samples->entries,
                                view, samples->caption, kept);
        });
    }
}

// Turns a request in box pixels into limits of time and value. It starts from the view shown now,
// so zooming also works from a comparison's view. Nothing here keeps the new view within the
// chart's own range.
void ChartExplorer::zoom(const PaintBox::ZoomRequest &request) {
    using Kind = PaintBox::ZoomRequest::Kind;
    const std::optional<ChartView> shown = shownView();
    if (!shown)
        return; // no chart to zoom
    if (request.kind == Kind::Whole) {
        if (view_) {
            view_.reset();
            redraw();
        }
        return;
    }
    const double W = box_.width();
    const double H = box_.height();
    // The plot covers the middle 90% of the box, with margins of 5%. For W = 600 and times 0..10
    // it runs from x = 30 to 570, and x = 300 gives t = 5. Values grow upwards while y grows
    // downwards, hence 0.95 * H - y.
    const double dt = (shown->tMax - shown->tMin) / (0.9 * W); // per pixel
    const double dv = (shown->vMax - shown->vMin) / (0.9 * H);
    const auto t = [&](double x) { return shown->tMin + (x - 0.05 * W) * dt; };
    const auto v = [&](double y) { return shown->vMin + (0.95 * H - y) * dv; };
    ChartView next = *shown;
    switch (request.kind) {
    case Kind::About: {
        const double t0 = t(request.at.x());
        const double v0 = v(request.at.y());
        const double f = request.factor;
        // Scales the distances from the point under the cursor, which stays in place. A factor of
        // 0.5 about t = 4 turns 0..10 into 2..7; a factor above 1 widens the view.
        next = {t0 + (shown->tMin - t0) * f, t0 + (shown->tMax - t0) * f,
                v0 + (shown->vMin - v0) * f, v0 + (shown->vMax - v0) * f};
        break;
    }
    case Kind::Rectangle:
        // The rectangle's bottom edge gives the lowest value, as y grows downwards.
        next = {t(request.rectangle.left()), t(request.rectangle.right()),
                v(request.rectangle.bottom()), v(request.rectangle.top())};
        break;
    case Kind::Pan: {
        // The shift is a fraction of the view, not pixels: 0.25 moves 0..10 to 2.5..12.5.
        const double shiftT = request.shift.x() * (shown->tMax - shown->tMin);
        const double shiftV = request.shift.y() * (shown->vMax - shown->vMin);
        next = {shown->tMin + shiftT, shown->tMax + shiftT, shown->vMin + shiftV,
                shown->vMax + shiftV};
        break;
    }
    case Kind::Whole:
        break;
    }
    // A view the doubles can no longer tell apart, or one beyond them, is refused.
    if (!isDrawableView(next))
        return;
    // Set only after the check, so a refused request leaves both the view and the picture as they
    // were.
    view_ = next;
    redraw();
}

void ChartExplorer::openLargeView() {
    if (!record_.samples())
        return;
    // The window deletes itself on closing, which empties the QPointer, and the next call builds a
    // new one. While it is open, it is only raised.
    if (!largeView_) {
        auto *window = new LargeChartWindow(largeViewParent_, record_,
                                            largeViewParent_->windowTitle(), box_.accessibleName());
        window->setAttribute(Qt::WA_DeleteOnClose);
        largeView_ = window;
    }
    largeView_->show();
    largeView_->raise();
    largeView_->activateWindow();
}

LargeChartWindow::LargeChartWindow(QWidget *parent, ChartRecord &record, const QString &title,
                                   const QString &pictureName)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("LargeChartWindow"));
    setWindowTitle(title);
    setFont(windowFont());
    // The margin holds the picture's focus ring.
    box_ = new PaintBox(this, kFocusRingWidth + 2, kFocusRingWidth + 2, 593, 377);
    box_->setObjectName(QStringLiteral("largePbox"));
    box_->setAccessibleTexts(pictureName, emptyChartDescription());
    // Made before the first resize event can arrive, since resizeEvent uses it. That event, sent
    // when the window is first shown, draws the picture.
    explorer_ = new ChartExplorer(*box_, record);
    resize(593 + 2 * (kFocusRingWidth + 2), 377 + 2 * (kFocusRingWidth + 2));
    box_->setFocus(Qt::OtherFocusReason);
}

void LargeChartWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int margin = kFocusRingWidth + 2;
    // The box keeps at least 60 x 40 pixels however small the window gets, so the drawing has a
    // positive size to scale to.
    const QSize size(std::max(60, event->size().width() - 2 * margin),
                     std::max(40, event->size().height() - 2 * margin));
    if (box_->size() != size)
        box_->setFixedSize(size);
    // Follows the box's resize, because the explorer reads the width and height from the box.
    explorer_->redraw();
}

} // namespace kalvor
