#include "ChartFiles.h"

#include "ChartData.h"

#include <kalvor/Arith.h>

namespace kalvor {

PictureDrawing chartDrawing(std::shared_ptr<const KeptChart> chart,
                            std::shared_ptr<const ChartData> series) {
    return [chart = std::move(chart), series = std::move(series)](Canvas &canvas, int width,
                                                                  int height) {
        try {
            DrawTimeHistory(canvas, width, height, chart->inputs.tEnd, chart->inputs.N,
                            chartSeries(series->X1.data(), series->X2.data(), series->Y.data(),
                                        series->U.data()),
                            chart->min, chart->max, chart->caption);
        } catch (const FpError &) {
            // The fault that ended the chart on the box, met again at the same place: the
            // drawing ends there too, as it did on the box, and was reported then.
        }
    };
}

std::vector<CsvColumn> optimalControlColumns(const KeptChart &, const ChartData &series) {
    return {{QStringLiteral("t"), series.T.data()},
            {QStringLiteral("X1"), series.X1.data()},
            {QStringLiteral("X2"), series.X2.data()},
            {QStringLiteral("Y"), series.Y.data()},
            {QStringLiteral("U"), series.U.data()}};
}

std::vector<CsvColumn> tuningColumns(const KeptChart &chart, const ChartData &series) {
    const double m = chart.gain.value_or(0.0);
    return {{QStringLiteral("t"), series.T.data()},   {QStringLiteral("X1"), series.X1.data()},
            {QStringLiteral("X2"), series.X2.data()}, {QStringLiteral("Y"), series.Y.data()},
            {QStringLiteral("U"), series.U.data()},   {QStringLiteral("m"), m}};
}

} // namespace kalvor
