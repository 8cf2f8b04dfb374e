/*
 * Hands a kept chart to the file writers in two forms: a function that replays its reduced
 * drawing, and named columns that point into the given series, which must outlive them.
 */
#include "ChartFiles.h"

#include "ChartData.h"

namespace kalvor {

PictureDrawing chartDrawing(std::shared_ptr<const KeptChart> chart) {
    if (chart->drawing && chart->drawing->givenUp())
        return {}; // kept as pixels only
    // Shares ownership, so the chart lives as long as the function; the size asked for is ignored.
    return [chart = std::move(chart)](Canvas &canvas, int, int) {
        if (chart->drawing)
            chart->drawing->replay(canvas);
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
    // A chart without a gain writes 0.
    const double m = chart.gain.value_or(0.0);
    return {{QStringLiteral("t"), series.T.data()},   {QStringLiteral("X1"), series.X1.data()},
            {QStringLiteral("X2"), series.X2.data()}, {QStringLiteral("Y"), series.Y.data()},
            {QStringLiteral("U"), series.U.data()},   {QStringLiteral("m"), m}};
}

} // namespace kalvor
