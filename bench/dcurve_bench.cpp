// One paint of the D-partition window: the curve of the default synthesis computed and
// drawn (grid, axes, labels, 2 × 2000 segments) on an image of the window's box; and the
// drawing alone beside its floor, the same calls (lines, polylines, texts) replayed on one
// plain QPainter. Compare the two drawing medians interleaved:
//   --benchmark_filter=DCurveDraw --benchmark_repetitions=9
//   --benchmark_enable_random_interleaving=true
#include "Canvas.h"
#include "DCurvePicture.h"
#include "DPartition.h"
#include "Fonts.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kWidth = 593;
constexpr int kHeight = 489;

kalvor::DCurve defaultCurve() {
    return kalvor::ComputeDCurve(3.0, 2.5, 6.0, 0.1, -0.1356245652, -0.05010681319);
}

void BM_DCurvePaint(benchmark::State &state) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const QFont font = kalvor::windowFont();
    for (auto _ : state) {
        image.fill(Qt::transparent);
        kalvor::ImageCanvas canvas(image, font);
        const kalvor::DCurve curve = defaultCurve();
        kalvor::DrawDCurve(canvas, image.width(), image.height(), curve);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DCurvePaint)->Unit(benchmark::kMillisecond);

void BM_DCurveCompute(benchmark::State &state) {
    for (auto _ : state) {
        const kalvor::DCurve curve = defaultCurve();
        benchmark::DoNotOptimize(curve.U.data());
    }
}
BENCHMARK(BM_DCurveCompute)->Unit(benchmark::kMicrosecond);

// The drawing of a computed curve, as the window repaints it.
void BM_DCurveDraw(benchmark::State &state) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const QFont font = kalvor::windowFont();
    const kalvor::DCurve curve = defaultCurve();
    for (auto _ : state) {
        kalvor::ImageCanvas canvas(image, font);
        kalvor::DrawDCurve(canvas, image.width(), image.height(), curve);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DCurveDraw)->Unit(benchmark::kMicrosecond);

// The floor: the drawing's own calls, recorded once, replayed on one QPainter with no checks
// (a run of LineTo as one drawPolyline, a text with its opaque box), QPainter's pixel rule.
void BM_DCurveDrawPlainPainter(benchmark::State &state) {
    using Op = kalvor::RecordingCanvas::Op;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const QFont font = kalvor::windowFont();
    const kalvor::DCurve curve = defaultCurve();
    kalvor::RecordingCanvas recording;
    kalvor::DrawDCurve(recording, image.width(), image.height(), curve);

    // The calls as painter steps: colours, rectangles, polylines (from a MoveTo through its
    // LineTo run) and texts.
    struct Step {
        Op op;
        QColor color;
        QRect box;
        QPolygon line;
        QString text;
    };
    std::vector<Step> steps;
    for (const kalvor::RecordingCanvas::Call &call : recording.calls) {
        switch (call.op) {
        case Op::PenColor:
        case Op::BrushColor:
            steps.push_back({call.op, call.color, {}, {}, {}});
            break;
        case Op::FillRect:
            steps.push_back({call.op,
                             {},
                             QRect(QPoint(call.a, call.b), QPoint(call.c - 1, call.d - 1)),
                             {},
                             {}});
            break;
        case Op::MoveTo:
            steps.push_back({Op::LineTo, {}, {}, QPolygon{QPoint(call.a, call.b)}, {}});
            break;
        case Op::LineTo:
            steps.back().line << QPoint(call.a, call.b);
            break;
        case Op::TextOut:
            steps.push_back({call.op, {}, QRect(call.a, call.b, 0, 0), {}, call.text});
            break;
        case Op::Rectangle:
            break;
        }
    }
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        QColor brush = kalvor::colors::white;
        for (const Step &step : steps) {
            switch (step.op) {
            case Op::PenColor:
                painter.setPen(step.color);
                break;
            case Op::BrushColor:
                brush = step.color;
                break;
            case Op::FillRect:
                painter.fillRect(step.box, brush);
                break;
            case Op::LineTo:
                painter.drawPolyline(step.line);
                break;
            case Op::TextOut: {
                const QRect box(step.box.topLeft(),
                                QSize(metrics.horizontalAdvance(step.text), metrics.height()));
                painter.fillRect(box, brush);
                painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, step.text);
                break;
            }
            default:
                break;
            }
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DCurveDrawPlainPainter)
    ->Name("BM_DCurveDraw/plain-painter")
    ->Unit(benchmark::kMicrosecond);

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
