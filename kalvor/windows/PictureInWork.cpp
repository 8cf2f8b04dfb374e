#include "PictureInWork.h"

#include "Appearance.h"
#include "NumberText.h"
#include "StageTexts.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kalvor {

namespace {

// The most samples a chart keeps for its read-out (four copies of them).
constexpr std::int32_t kMostReadSteps = 1'000'000;

// The read-out of a chart drawn whole: sample i at t = i·tEnd/N with its four values, on the
// cursor line at the sample's place px(i), the circle on the curve Y. A chart of more than
// kMostReadSteps steps has none.
std::optional<PaintBox::Reading> chartReading(double tEnd, std::int32_t N,
                                              const std::array<ChartSeries, 4> &series, double min,
                                              double max, int width, int height) {
    if (N < 1 || N > kMostReadSteps || !(max > min) || tEnd == 0)
        return std::nullopt;
    struct Samples {
        std::array<std::vector<double>, 4> values;
        std::array<QString, 4> legends;
        double tEnd, min, max;
        std::int32_t N;
        int width, height;
    };
    auto kept = std::make_shared<Samples>();
    for (std::size_t s = 0; s < 4; ++s) {
        kept->values[s].assign(series[s].samples, series[s].samples + N + 1);
        kept->legends[s] = series[s].legend;
    }
    kept->tEnd = tEnd;
    kept->min = min;
    kept->max = max;
    kept->N = N;
    kept->width = width;
    kept->height = height;
    PaintBox::Reading reading;
    reading.count = std::int64_t{N} + 1;
    reading.point = [kept](std::int64_t i) {
        const QLocale locale;
        const auto number = [&](double v) { return writeRoundedNumber(v, 6, locale); };
        const long double step = static_cast<long double>(kept->tEnd) / kept->N;
        const double x =
            static_cast<double>(0.05L * kept->width + i * 0.9L * kept->width / kept->N);
        const double y = static_cast<double>(
            0.95L * kept->height -
            (kept->values[2][static_cast<std::size_t>(i)] - kept->min) /
                ((static_cast<long double>(kept->max) - kept->min) / (0.9L * kept->height)));
        QStringList lines{QStringLiteral("t = ") + number(static_cast<double>(i * step))};
        for (std::size_t s = 0; s < 4; ++s)
            lines << kept->legends[s] + QStringLiteral(" = ") +
                         number(kept->values[s][static_cast<std::size_t>(i)]);
        return PaintBox::ReadingPoint{QPointF(x, y), lines};
    };
    reading.nearest = [kept](QPointF at) {
        const double i = (at.x() - 0.05 * kept->width) * kept->N / (0.9 * kept->width);
        return static_cast<std::int64_t>(std::clamp(std::nearbyint(i), 0.0, double(kept->N)));
    };
    const ChartFrame frame = chartFrame(width, height);
    reading.lineTop = frame.yT;
    reading.lineBottom = frame.yB;
    return reading;
}

} // namespace

PictureInWork::PictureInWork(PaintBox &box, KeepChart keep)
    : image(box.pictureToDrawOn()), font(kalvor::chartFont()), width(box.width()),
      height(box.height()), box_(box), keep_(std::move(keep)) {}

PictureInWork::~PictureInWork() {
    if (discarded_)
        return;
    box_.showPicture(std::move(image));
    box_.setReading(std::move(reading_));
    if (description_)
        box_.describePicture(*description_);
    if (drawn_ && keep_) {
        if (kept_ && kept_->drawing)
            kept_->drawing->finish(); // also after a fault: as far as it was drawn
        keep_(std::move(kept_));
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
    description_ = interruptedChartDescription();
    // The vector files' drawing is kept as the box's is drawn.
    std::optional<CanvasPair> withReduced;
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
    reading_ = chartReading(tEnd, N, series, min, max, width, height);
}

} // namespace kalvor
