#include "ChartFiles.h"

#include "SimulationForm.h"

#include <kalvor/Arith.h>

#include <new>

namespace kalvor {

std::shared_ptr<KeptChart> keepChart(double tEnd, std::int32_t N, const double *T, const double *X1,
                                     const double *X2, const double *Y, const double *U, double min,
                                     double max, const std::optional<ChartCaption> &caption) {
    if (N < 0 || !seriesFit(5, N, availableMemory()))
        return nullptr;
    // The copies are for the files only: when they cannot be had, the chart is drawn all the
    // same.
    try {
        auto chart = std::make_shared<KeptChart>();
        chart->tEnd = tEnd;
        chart->N = N;
        chart->min = min;
        chart->max = max;
        chart->caption = caption;
        const std::size_t samples = static_cast<std::size_t>(N) + 1;
        chart->T.assign(T, T + samples);
        chart->X1.assign(X1, X1 + samples);
        chart->X2.assign(X2, X2 + samples);
        chart->Y.assign(Y, Y + samples);
        chart->U.assign(U, U + samples);
        return chart;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

PictureDrawing chartDrawing(std::shared_ptr<const KeptChart> chart) {
    return [chart = std::move(chart)](Canvas &canvas, int width, int height) {
        try {
            DrawTimeHistory(
                canvas, width, height, chart->tEnd, chart->N,
                chartSeries(chart->X1.data(), chart->X2.data(), chart->Y.data(), chart->U.data()),
                chart->min, chart->max, chart->caption);
        } catch (const FpError &) {
            // The fault that ended the chart on the box, met again at the same place: the
            // drawing ends there too, as it did on the box, and was reported then.
        }
    };
}

std::vector<CsvColumn> optimalControlColumns(const KeptChart &chart) {
    return {{QStringLiteral("t"), chart.T.data()},
            {QStringLiteral("X1"), chart.X1.data()},
            {QStringLiteral("X2"), chart.X2.data()},
            {QStringLiteral("Y"), chart.Y.data()},
            {QStringLiteral("U"), chart.U.data()}};
}

std::vector<CsvColumn> tuningColumns(const KeptChart &chart) {
    const double m = chart.gain.value_or(0.0);
    return {{QStringLiteral("t"), chart.T.data()},
            {QStringLiteral("X1"), chart.X1.data()},
            {QStringLiteral("X2"), chart.X2.data()},
            {QStringLiteral("U"), chart.U.data()},
            {QStringLiteral("m"), m}};
}

} // namespace kalvor
