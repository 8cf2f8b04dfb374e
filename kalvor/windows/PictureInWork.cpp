/*
 * Draws a chart on an image taken from a paint box and gives the image back on destruction, with
 * its description and the record kept for the box's files. drawChart moves its state forward step
 * by step, so that the destructor can tell from it how far the drawing came, even after an
 * exception.
 */
#include "PictureInWork.h"

#include "Appearance.h"
#include "ChartExplorer.h"
#include "NumberText.h"
#include "StageTexts.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kalvor {

PictureInWork::PictureInWork(PaintBox &box, KeepChart keep)
    : image(box.pictureToDrawOn()), font(kalvor::chartFont()), width(box.width()),
      height(box.height()), box_(box), keep_(std::move(keep)) {}

// Uses the box by reference, so the box must outlive this object. After a fault `keep_` gets a
// chart not marked complete and null samples, if it broke off before they were made.
PictureInWork::~PictureInWork() {
    if (discarded_)
        return;
    box_.showPicture(std::move(image));
    if (description_)
        box_.describePicture(*description_);
    if (drawn_ && keep_) {
        if (kept_ && kept_->drawing)
            kept_->drawing->finish(); // also after a fault: as far as it was drawn
        keep_(std::move(kept_), std::move(samples_));
    }
}

void PictureInWork::drawChart(Canvas *recorder, const TRegulatorData &data,
                              const SimulationInputs &inputs,
                              const std::array<ChartSeries, 4> &series, double min, double max,
                              const std::optional<ChartCaption> &caption,
                              std::optional<double> gain, WorkStages *progress) {
    const double tEnd = inputs.tEnd;
    const std::int32_t N = inputs.N;
    if (progress)
        beginPart(*progress, WorkPart::ChartWords);
    const QString words = chartDescription(tEnd, N, series, caption, locale_, progress);
    // Stands in until the drawing succeeds; if DrawTimeHistory throws, these are the words the box
    // gets.
    description_ = interruptedChartDescription();
    // The vector files' drawing is kept as the box's is drawn.
    std::optional<CanvasPair> withReduced;
    // `withReduced` is declared outside this block because `recorder` may point into it until
    // DrawTimeHistory returns.
    if (keep_) {
        kept_ = std::make_shared<KeptChart>(
            KeptChart{data, inputs, min, max, caption, false, gain, nullptr});
        kept_->drawing = std::make_shared<ReducedDrawing>();
        if (recorder)
            recorder = &withReduced.emplace(*recorder, *kept_->drawing);
        else
            recorder = kept_->drawing.get();
    }
    drawn_ = true;
    if (progress)
        beginPart(*progress, WorkPart::Chart);
    DrawTimeHistory(image, font, width, height, recorder, tEnd, N, series, min, max, caption,
                    progress);
    description_ = words;
    drawnWhole_ = true;
    if (kept_)
        kept_->complete = true;
    // Comes last: if this throws, the chart is already marked whole and only its samples are
    // lacking.
    samples_ = keepChartSamples(data, inputs, series, min, max, caption);
}

} // namespace kalvor
