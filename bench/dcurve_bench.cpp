// One paint of the D-partition window: the curve of the default synthesis computed and
// drawn (grid, axes, labels, 2 × 2000 segments) on an image of the window's box.
#include "Canvas.h"
#include "DCurvePicture.h"
#include "DPartition.h"
#include "Fonts.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

void BM_DCurvePaint(benchmark::State &state) {
    QImage image(593, 489, QImage::Format_ARGB32_Premultiplied);
    const QFont font = kalvor::windowFont();
    for (auto _ : state) {
        image.fill(Qt::transparent);
        kalvor::ImageCanvas canvas(image, font);
        const kalvor::DCurve curve =
            kalvor::ComputeDCurve(3.0, 2.5, 6.0, 0.1, -0.1356245652, -0.05010681319);
        kalvor::DrawDCurve(canvas, image.width(), image.height(), curve);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DCurvePaint)->Unit(benchmark::kMillisecond);

void BM_DCurveCompute(benchmark::State &state) {
    for (auto _ : state) {
        const kalvor::DCurve curve =
            kalvor::ComputeDCurve(3.0, 2.5, 6.0, 0.1, -0.1356245652, -0.05010681319);
        benchmark::DoNotOptimize(curve.U.data());
    }
}
BENCHMARK(BM_DCurveCompute)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    // Text needs a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
