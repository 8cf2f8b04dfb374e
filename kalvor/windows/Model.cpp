/*
 * Runs one click of the gain-tuning window, from the regulator's values to the finished chart.
 * compute() prepares the caption position and a picture, then hands runOffThread a job. The job
 * calls computeSeries(), which tunes the gain m, integrates the loop closed with it and derives
 * the output, all into one ChartData. It then draws the chart from those arrays and adds a
 * sentence on stability to its description. The parts that computeSeries() begins are the ones
 * tuningPlan() gives costs for.
 */
#include "Model.h"

#include "BusyCursor.h"
#include "ChartData.h"
#include "Help.h"
#include "LibCall.h"
#include "NumberText.h"
#include "PaintBox.h"
#include "PictureInWork.h"
#include "SeriesMemory.h"
#include "StageTexts.h"
#include "Summary.h"
#include "Tuning.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <QLocale>

using kalvor::Ext;
using kalvor::hold;

namespace kalvor {

WorkPlan tuningPlan(std::int32_t N) {
    // Nanoseconds per step of each part, as the click's benchmark measured them (they set the
    // bar's pace, not any result).
    constexpr double kTuningPass = 300, kSeries = 117, kOutput = 22, kWords = 35, kChart = 105;
    // A count below 1 is costed as one step, so no part gets a zero or negative cost. At N = 1000
    // each pass costs 300000, and the three make 900000 of 1179000, about 76% of the whole.
    const double steps = N < 1 ? 1.0 : double(N);
    return {{WorkPart::TuningPass1, kTuningPass * steps},
            {WorkPart::TuningPass2, kTuningPass * steps},
            {WorkPart::TuningPass3, kTuningPass * steps},
            {WorkPart::Series, kSeries * steps},
            {WorkPart::Output, kOutput * steps},
            {WorkPart::ChartWords, kWords * steps},
            {WorkPart::Chart, kChart * steps}};
}

} // namespace kalvor

TModelForm::TModelForm(const TRegulatorData &data, kalvor::MessageSink &messages, QWidget *parent)
    : TSimulationForm(data, messages, parent, QStringLiteral("ModelForm"),
                      QStringLiteral("Моделирование оптимального процесса настройки коэффициента "
                                     "усиления регулятора"),
                      QRect(213, 231, 631, 480), kalvor::SimulationLayout{8, 520, true}) {
    pbox->setAccessibleTexts(QStringLiteral("Процесс настройки коэффициента усиления"),
                             kalvor::emptyChartDescription());
    kalvor::addHelpKey(*this, kalvor::HelpSection::TuningWindow);
}

std::shared_ptr<kalvor::ChartData> TModelForm::computeSeries(const TRegulatorData &data,
                                                             const kalvor::SimulationInputs &in,
                                                             kalvor::WorkStages &stages) const {
    using namespace kalvor;
    // The same start values x10 and x20 serve the tuning and the final integration, so m is tuned
    // for the transient that is drawn.
    const TuningStart start = tuningStart(data, in.y0, in.y1);
    // The arrays must fit before the tuning begins: a run that cannot end is refused at
    // once, not after three passes over N steps.
    checkSeriesMemory(5, in.N);
    const double m = tuneGain(
        data, start, in.tEnd, in.N, [&](int pass) { beginPart(stages, tuningPass(pass)); },
        &stages);
    // The coefficients depend on the tuned m, so they can be computed only after tuneGain() has
    // returned.
    const RegulatorCoefficients c = regulatorCoefficients(data, m);

    beginPart(stages, WorkPart::Series);
    auto series = std::make_shared<ChartData>(in.N);
    // compute() dereferences this gain without a check, so every path that returns a series must
    // set it.
    series->gain = m;
    // The lambda hands the library's return value to callLibraryStoppable. The stages pointer goes
    // through the library to reportLibraryProgress as its context.
    callLibraryStoppable([&] {
        return RK4WithProgress(in.N, start.x10, start.x20, kInitialControl, 0.0, data.a1, data.a2,
                               c.c0, c.c1, c.c2, in.tEnd, series->X1.data(), series->X2.data(),
                               series->U.data(), series->T.data(), reportLibraryProgress, &stages);
    });
    // The output is computed from X1, X2 and U, so the integration must have filled them. The
    // returned range gives compute() the chart's minimum and maximum.
    beginPart(stages, WorkPart::Output);
    series->range = tuningOutput(data, in.N, series->X1.data(), series->X2.data(), series->U.data(),
                                 series->Y.data(), &stages);
    return series;
}

namespace {

// Whether the loop closed with the final m is stable, a sentence after the chart's words.
QString finalGainVerdict(const TRegulatorData &data, double m, const QLocale &locale) {
    // Two cases differ here: no result at all means stability could not be computed, while a
    // computed list that does not contain m means the loop is unstable. Each sentence begins with
    // a space because it is appended to the description.
    const kalvor::Figure<std::vector<kalvor::GainInterval>> intervals =
        kalvor::stableGainIntervals(data.a1, data.a2, data.b0, data.b1, data.r0, data.r1);
    const QString value = kalvor::writeNumber(m, locale);
    if (!intervals)
        return QStringLiteral(" Устойчивость при итоговом m = %1 не вычисляется.").arg(value);
    return kalvor::inGainIntervals(*intervals, m)
               ? QStringLiteral(" Итоговое m = %1 лежит в области устойчивости: замкнутая "
                                "система устойчива.")
                     .arg(value)
               : QStringLiteral(" Итоговое m = %1 не лежит в области устойчивости: замкнутая "
                                "система неустойчива.")
                     .arg(value);
}

} // namespace

void TModelForm::compute(const kalvor::SimulationInputs &in) {
    using namespace kalvor;
    const BusyCursor busy;
    const TRegulatorData data = data_; // the regulator values of this click
    PictureInWork picture(*pbox, [this](std::shared_ptr<const KeptChart> chart,
                                        std::shared_ptr<const ChartSamples> samples) {
        keepChart(std::move(chart), std::move(samples));
    });
    // The final m under the plot, at (nearest(0.6·W), yB).
    const ChartFrame frame = chartFrame(picture.width, picture.height);
    // A picture 333 wide gives 199.8, so the caption stands at x = 200.
    const int captionX = static_cast<int>(nearest(Ext(0.6L) * picture.width));
    const QLocale locale;
    std::optional<QString> captionText;
    // The job captures locals of this function by reference, and captionText is read right after
    // the call, so runOffThread must not return before the job has ended.
    runOffThread(picture, tuningPlan(in.N), [&](WorkStages &stages) {
        const std::shared_ptr<const ChartData> series = computeSeries(data, in, stages);
        const double m = *series->gain;
        const ChartCaption caption{QStringLiteral("m = ") + writeNumber(m, locale), captionX,
                                   frame.yB};
        picture.drawChart(
            recorder_, data, in,
            chartSeries(series->X1.data(), series->X2.data(), series->Y.data(), series->U.data()),
            series->range.min, series->range.max, caption, m, &stages);
        // This follows drawChart() because the verdict is added to the description of the chart
        // just drawn.
        picture.addToDescription(finalGainVerdict(data, m, locale));
        // Set as the job's last step, so the text stays empty if the job ends before the chart and
        // its description are complete.
        captionText = caption.text;
    });
    resultCaption_ = captionText;
}
