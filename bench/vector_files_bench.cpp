// The vector files of a chart at N = 10^7: painted from every sample, as a file was made
// before the lines were kept reduced, and from the reduced lines that the click keeps, for SVG
// and PDF (the file's bytes as a counter); what keeping them adds to the chart of a click; and
// the whole save of the optimal control's picture through the window, painted on the
// interface thread and off it behind the progress panel, beside what that save cost before the
// lines were kept: the series computed again and painted from every sample. Run by hand:
//   build/bench/vector_files_bench --benchmark_min_time=1
#include "Appearance.h"
#include "CalcOpt.h"
#include "Canvas.h"
#include "CountedMessages.h"
#include "FileDialogs.h"
#include "LibCall.h"
#include "OptimalControl.h"
#include "PaintBox.h"
#include "Synthesis.h"
#include "TimeHistory.h"
#include "VectorPicture.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <kalvorlib.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 593;
constexpr int kHeight = 377;

// Four series that wind across the whole plot.
struct Series {
    explicit Series(std::int32_t N) : values(4, std::vector<double>(std::size_t(N) + 1)) {
        for (std::int32_t i = 0; i <= N; ++i) {
            const double t = 5.0 * i / N;
            values[0][std::size_t(i)] = 10 * std::exp(-0.5 * t) * std::cos(7 * t);
            values[1][std::size_t(i)] = 6 * std::sin(3 * t);
            values[2][std::size_t(i)] = 10 - 2 * t;
            values[3][std::size_t(i)] = -1.5 * std::cos(4000 * t);
        }
    }
    std::array<kalvor::ChartSeries, 4> chart() const {
        return kalvor::chartSeries(values[0].data(), values[1].data(), values[2].data(),
                                   values[3].data());
    }
    std::vector<std::vector<double>> values;
};

void draw(kalvor::Canvas &canvas, const Series &series, std::int32_t N) {
    kalvor::DrawTimeHistory(canvas, kWidth, kHeight, 5.0, N, series.chart(), -10, 10);
}

bool writeFile(bool pdf, QIODevice &device, const kalvor::PictureDrawing &drawing) {
    const QFont font = kalvor::chartFont();
    return pdf ? kalvor::writePdf(device, kWidth, kHeight, font, Qt::white, "chart", drawing)
               : kalvor::writeSvg(device, kWidth, kHeight, font, Qt::white, "chart", drawing);
}

void vectorFile(benchmark::State &state, bool reduced) {
    const bool pdf = state.range(0) == 1;
    const std::int32_t N = 10'000'000;
    const Series series(N);
    auto kept = std::make_shared<kalvor::ReducedDrawing>();
    draw(*kept, series, N);
    kept->finish();
    const kalvor::PictureDrawing drawing =
        reduced ? kalvor::reducedPicture(kept)
                : kalvor::PictureDrawing(
                      [&](kalvor::Canvas &canvas, int, int) { draw(canvas, series, N); });
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray file;
        QBuffer buffer(&file);
        buffer.open(QIODevice::WriteOnly);
        if (!writeFile(pdf, buffer, drawing))
            state.SkipWithError("not written");
        bytes = file.size();
    }
    state.counters["bytes"] = double(bytes);
    state.counters["points"] = double(kept->pointCount());
}

void BM_VectorFileFromEverySample(benchmark::State &state) {
    vectorFile(state, false);
}
BENCHMARK(BM_VectorFileFromEverySample)
    ->ArgName("pdf")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_VectorFileFromReducedLines(benchmark::State &state) {
    vectorFile(state, true);
}
BENCHMARK(BM_VectorFileFromReducedLines)
    ->ArgName("pdf")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The chart on the box's image alone (0) and with its reduced lines kept beside (1).
void BM_ChartKeepingReducedLines(benchmark::State &state) {
    const std::int32_t N = 10'000'000;
    const Series series(N);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const QFont font = kalvor::windowFont();
    for (auto _ : state) {
        kalvor::ImageCanvas canvas(image, font);
        if (state.range(0) == 1) {
            kalvor::ReducedDrawing kept;
            kalvor::CanvasPair both(canvas, kept);
            draw(both, series, N);
            kept.finish();
        } else {
            draw(canvas, series, N);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ChartKeepingReducedLines)
    ->ArgName("kept")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

class FixedDialogs final : public kalvor::FileDialogs {
public:
    QString path;
    kalvor::FileAnswer openFile(QWidget *, const kalvor::FileQuestion &) override { return {}; }
    kalvor::FileAnswer saveFile(QWidget *, const kalvor::FileQuestion &q) override {
        return {path, q.selectedFilter};
    }
    bool replaceFile(QWidget *, const QString &) override { return true; }
};

// "Сохранить рисунок…" of the optimal control at N = 10^7 as SVG or PDF: painted on the
// interface thread (off 0) or off it with the panel (off 1), the wall time of the handler.
void BM_SavePictureOfTheWindow(benchmark::State &state) {
    const bool pdf = state.range(0) == 1;
    const TRegulatorData data = kalvor::synthesize(0.15, 3, 2.5, 6, 0.1);
    CountedMessages messages;
    TCalcOptForm form(data, messages);
    form.findChild<QLineEdit *>("NEdit")->setText(QStringLiteral("10000000"));
    form.show();
    form.CalcButtonClick();
    auto *box = form.findChild<kalvor::PaintBox *>("pbox");
    if (state.range(1) == 0)
        box->setFileWork(nullptr, {});
    QTemporaryDir dir;
    FixedDialogs dialogs;
    kalvor::setFileDialogs(&dialogs);
    dialogs.path = dir.filePath(pdf ? QStringLiteral("chart.pdf") : QStringLiteral("chart.svg"));
    for (auto _ : state)
        box->savePicture();
    kalvor::setFileDialogs(nullptr);
    state.counters["bytes"] = double(QFileInfo(dialogs.path).size());
    if (messages.count != 0)
        state.SkipWithError(qPrintable(messages.last));
}
BENCHMARK(BM_SavePictureOfTheWindow)
    ->ArgNames({"pdf", "off"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same file as a save made it before: the optimal control's series at N = 10^7 computed
// again (RK2, the output and the control) and the chart painted from every sample.
void BM_SavePictureByComputingAgain(benchmark::State &state) {
    const bool pdf = state.range(0) == 1;
    const TRegulatorData data = kalvor::synthesize(0.15, 3, 2.5, 6, 0.1);
    const std::int32_t N = 10'000'000;
    qint64 bytes = 0;
    for (auto _ : state) {
        std::vector<double> T(N + 1), X1(N + 1), X2(N + 1), Y(N + 1), U(N + 1);
        const kalvor::OptimalLoop loop = kalvor::optimalLoop(data, 10, 3);
        kalvor::callLibrary([&] {
            RK2(N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, 5, T.data(), X1.data(), X2.data());
        });
        const kalvor::ValueRange range = kalvor::optimalOutputAndControl(
            data, loop, N, X1.data(), X2.data(), Y.data(), U.data());
        QByteArray file;
        QBuffer buffer(&file);
        buffer.open(QIODevice::WriteOnly);
        const kalvor::PictureDrawing drawing = [&](kalvor::Canvas &canvas, int, int) {
            kalvor::DrawTimeHistory(canvas, kWidth, kHeight, 5, N,
                                    kalvor::chartSeries(X1.data(), X2.data(), Y.data(), U.data()),
                                    range.min, range.max);
        };
        if (!writeFile(pdf, buffer, drawing))
            state.SkipWithError("not written");
        bytes = file.size();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SavePictureByComputingAgain)
    ->ArgName("pdf")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
