#pragma once

// Exploring a time-history chart: its zoomed views, the charts kept to compare with it, and
// its large view in a resizable window of its own.

#include "ChartFiles.h"
#include "ChartView.h"
#include "PaintBox.h"
#include "PictureFiles.h"
#include "RegulatorData.h"
#include "TimeHistory.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;

namespace kalvor {

// The most samples a chart keeps for its read-out, zoom and comparison (four copies of them).
constexpr std::int32_t kMostKeptSteps = 1'000'000;
// The most charts kept for comparison; keeping one more forgets the oldest.
constexpr std::size_t kMostComparedCharts = 4;

// The samples of a chart drawn whole, with what it was computed from.
struct ChartSamples {
    std::array<std::vector<double>, 4> values; // X1, X2, Y, U
    std::array<ChartSeries, 4> entries;        // their legends and colours, pointing into values
    double tEnd = 0.0;
    std::int32_t N = 0;
    double min = 0.0, max = 0.0;
    std::optional<ChartCaption> caption;
    TRegulatorData data;
    SimulationInputs inputs{};
};

// Copies the chart's samples; nullptr for a chart that cannot be read (N below 1 or above
// kMostKeptSteps, equal min and max, tEnd = 0).
std::shared_ptr<const ChartSamples> keepChartSamples(const TRegulatorData &data,
                                                     const SimulationInputs &inputs,
                                                     const std::array<ChartSeries, 4> &series,
                                                     double min, double max,
                                                     const std::optional<ChartCaption> &caption);

// The view that the whole chart shows: 0..tEnd, min..max.
ChartView wholeChartView(const ChartSamples &samples);

// The read-out of a chart on a W x H box within `view`: sample i at t = i·tEnd/N with its four
// values, on the cursor line at the sample's place, the circle on the curve Y.
PaintBox::Reading chartReading(std::shared_ptr<const ChartSamples> samples, int W, int H,
                               const ChartView &view);

// The legend line of a kept chart beside the chart shown: the inputs in which it differs
// (q, a1, a2, b0, b1, y(0), y'(0), tкон, N; at most two), or its q where none differs.
QString keptLegend(const ChartSamples &kept, const ChartSamples &shown);

// The chart a window shows and the charts kept to compare with it, shared by the window's
// picture and its large view.
class ChartRecord : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A new chart drawn whole (nullptr: none to explore); `wholeDrawing` draws it for a file,
    // `saveData` saves its numbers.
    void show(std::shared_ptr<const ChartSamples> samples, PictureDrawing wholeDrawing,
              std::function<void()> saveData);
    // Where the boxes of a failed save go.
    void setFileMessages(MessageSink *messages) { fileMessages_ = messages; }
    MessageSink *fileMessages() const { return fileMessages_; }
    const std::function<void()> &dataSaving() const { return saveData_; }
    void keepForComparison();
    void clearComparison();

    const std::shared_ptr<const ChartSamples> &samples() const { return samples_; }
    const std::vector<std::shared_ptr<const ChartSamples>> &kept() const { return kept_; }
    const PictureDrawing &wholeDrawing() const { return wholeDrawing_; }
    // The kept charts as the drawing takes them, the last kept first.
    std::vector<KeptCurves> keptCurves() const;

signals:
    // A new chart (views go back to the whole chart), or another set of kept charts.
    void chartChanged();
    void comparisonChanged();

private:
    std::shared_ptr<const ChartSamples> samples_;
    std::vector<std::shared_ptr<const ChartSamples>> kept_;
    PictureDrawing wholeDrawing_;
    std::function<void()> saveData_;
    MessageSink *fileMessages_ = nullptr;
};

// Zooms, pans and draws the record's chart on one paint box (without a paint handler), at the
// box's size: the whole chart, while nothing is zoomed or kept, exactly as the chart's drawing
// makes it; otherwise its view with the kept charts beneath. Gives the box its read-out, and
// the drawing of the view shown for its picture files. Its box's menu gets «Оставить для
// сравнения», «Убрать сравнение» and, for a window's own picture, «Открыть в отдельном окне».
class ChartExplorer : public QObject {
    Q_OBJECT
public:
    // `largeViewParent`, when given, is the window over which the large view opens.
    ChartExplorer(PaintBox &box, ChartRecord &record, QWidget *largeViewParent = nullptr);

    void zoom(const PaintBox::ZoomRequest &request);
    // The view shown: nullopt for the whole chart.
    const std::optional<ChartView> &view() const { return view_; }
    // The view drawn now (the zoomed one, the whole chart's or that of the comparison).
    std::optional<ChartView> shownView() const;
    // Draws the chart again at the box's size.
    void redraw();
    // Opens (or raises) the large view's window.
    void openLargeView();
    QWidget *largeView() const { return largeView_; }

private:
    void chartChanged();
    // Draws the chart when `draw` (else leaves the picture as it is), and gives the box the
    // view's read-out and the drawing of its files.
    void drawAndRead(bool draw);
    void updateReadingAndFiles();

    PaintBox &box_;
    ChartRecord &record_;
    QWidget *largeViewParent_;
    const bool largeBox_; // the box of a large view, which the explorer alone draws
    std::optional<ChartView> view_;
    QAction *clearAction_ = nullptr;
    QPointer<QWidget> largeView_;
};

// The large view: a resizable window whose picture fills it, drawn at its size by the same
// rules, with the same read-out, zoom and menu.
class LargeChartWindow : public QWidget {
    Q_OBJECT
public:
    LargeChartWindow(QWidget *parent, ChartRecord &record, const QString &title,
                     const QString &pictureName);
    PaintBox *box() const { return box_; }
    ChartExplorer *explorer() const { return explorer_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    PaintBox *box_;
    ChartExplorer *explorer_;
};

} // namespace kalvor
