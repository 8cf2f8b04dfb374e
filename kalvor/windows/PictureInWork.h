#pragma once

#include "ChartFiles.h"
#include "LongWork.h"
#include "PaintBox.h"
#include "RegulatorData.h"
#include "TimeHistory.h"

#include <QFont>
#include <QImage>
#include <QLocale>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace kalvor {

class Canvas;
struct ChartSamples;

// The picture of a paint box taken to be drawn on away from the box (on the thread that
// computes); it becomes the box's picture again when this goes out of scope, also when a
// fault ended the drawing, so what was drawn stays on the box. What was kept of a chart whose
// drawing began goes to `keep` then, for the box's files.
class PictureInWork {
public:
    using KeepChart = std::function<void(std::shared_ptr<const KeptChart> chart,
                                         std::shared_ptr<const ChartSamples> samples)>;
    explicit PictureInWork(PaintBox &box, KeepChart keep = {});
    ~PictureInWork();
    PictureInWork(const PictureInWork &) = delete;
    PictureInWork &operator=(const PictureInWork &) = delete;

    // Draws the chart on the picture (DrawTimeHistory) and keeps its words for the box, which
    // takes them with the picture: those of the chart once it is drawn whole, those of an
    // interrupted chart when a fault ends it. The chart is kept as the click's record `data`
    // and `inputs`, with its range, caption and, for the tuning, the tuned gain, from which
    // its files compute the series again. `progress`, when given, begins two parts of the
    // work under the drawing stage, the words (WorkPart::ChartWords) and then the chart
    // (WorkPart::Chart), and may stop either.
    void drawChart(Canvas *recorder, const TRegulatorData &data, const SimulationInputs &inputs,
                   const std::array<ChartSeries, 4> &series, double min, double max,
                   const std::optional<ChartCaption> &caption = std::nullopt,
                   std::optional<double> gain = std::nullopt, WorkStages *progress = nullptr);
    // Words said after the chart's description once the chart is drawn whole.
    void addToDescription(const QString &words) {
        if (description_ && drawnWhole_)
            *description_ += words;
    }

    // The box keeps the picture and the words it had before: the work was stopped, and
    // nothing of it is shown.
    void discard() { discarded_ = true; }

    QImage image;
    const QFont font;
    const int width, height; // of the box, in logical pixels

private:
    PaintBox &box_;
    const QLocale locale_;
    std::optional<QString> description_; // none while nothing was drawn
    bool drawnWhole_ = false;
    KeepChart keep_;
    bool drawn_ = false; // the drawing of a chart began
    std::shared_ptr<KeptChart> kept_;
    // The samples of a chart drawn whole, for the box's read-out, zoom and comparison.
    std::shared_ptr<const ChartSamples> samples_;
    bool discarded_ = false;
};

} // namespace kalvor
