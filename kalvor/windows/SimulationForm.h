#pragma once

#include "ChartExplorer.h"
#include "ChartFiles.h"
#include "LongWork.h"
#include "MemoryBound.h"
#include "MessageBoxes.h"
#include "OptimalControl.h"
#include "PaintBox.h"
#include "RegulatorData.h"
#include "TimeHistory.h"

#include <QString>
#include <QWidget>

#include <QImage>
#include <QLocale>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kalvor {

class Canvas;
class ProgressPanel;

// The stages of a computation, as its progress indicator names them.
QString tuningStage(int pass); // the tuning pass `pass` (1 to 3) of three
QString simulationStage();
QString drawingStage();

// Where the controls of a simulation window stand: both windows have the same row of
// controls, shifted by `shift` pixels, with the button pair at `buttonLeft`.
struct SimulationLayout {
    int shift;
    int buttonLeft;
    bool calcBeforeN; // "Рассчитать" comes before the N box in the tab sequence
};

// Throws std::bad_alloc unless `count` arrays of N+1 doubles fit in the available memory.
// Linux promises memory that it may not have, so an array that is too large would not fail
// when obtained but get the process killed when written: the bound is checked first.
void checkSeriesMemory(int count, std::int32_t N);

// A sample series of N+1 doubles (one, element 0, for a negative N), owned by the handler
// that obtained it and freed when it goes out of scope. Freed series of up to a click's size
// at N of about 10^6 are kept for the next click, whose pages are then already the process's
// own; a larger one is given back to the system on a thread of its own: unmapping gigabytes
// takes a good part of a second, which a stopped click does not wait for.
class SeriesArray {
public:
    explicit SeriesArray(std::int32_t N);
    ~SeriesArray();
    SeriesArray(const SeriesArray &) = delete;
    SeriesArray &operator=(const SeriesArray &) = delete;

    double *data() { return data_.get(); }
    const double *data() const { return data_.get(); }
    double &operator[](std::int64_t i) { return data_[static_cast<std::size_t>(i)]; }

    // How many series were obtained since the start, how many are alive now and how many
    // elements of freed series are kept for the next ones (tests).
    static std::int64_t obtained();
    static std::int64_t alive();
    static std::size_t kept();

private:
    std::unique_ptr<double[]> data_;
    std::size_t size_ = 0; // elements obtained, at least N+1
};

// The series of one computation of a chart, T, X1, X2, Y and U, with their range and, for the
// tuning, the gain found; freed together when the last holder lets go of them.
struct ChartData {
    explicit ChartData(std::int32_t N) : T(N), X1(N), X2(N), Y(N), U(N) {}
    SeriesArray T, X1, X2, Y, U;
    ValueRange range{0.0, 0.0};
    std::optional<double> gain;
};

// The busy cursor while a handler computes; restored when it goes out of scope, before the
// handler's fault box is shown.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The picture of a paint box taken to be drawn on away from the box (on the thread that
// computes); it becomes the box's picture again when this goes out of scope, also when a
// fault ended the drawing, so what was drawn stays on the box. What was kept of a chart whose
// drawing began goes to `keep` then, for the box's files.
class PictureInWork {
public:
    using KeepChart = std::function<void(std::shared_ptr<const KeptChart> chart,
                                         std::shared_ptr<const ChartSamples> samples)>;
    explicit PictureInWork(PaintBox &box, KeepChart keep = {});
    ~PictureInWork();
    PictureInWork(const PictureInWork &) = delete;
    PictureInWork &operator=(const PictureInWork &) = delete;

    // Draws the chart on the picture (DrawTimeHistory) and keeps its words for the box, which
    // takes them with the picture: those of the chart once it is drawn whole, those of an
    // interrupted chart when a fault ends it. The chart is kept as the click's record `data`
    // and `inputs`, with its range, caption and, for the tuning, the tuned gain, from which
    // its files compute the series again. `progress`, when given, begins two parts of the
    // work under the drawing stage, the words and then the chart, and may stop either.
    void drawChart(Canvas *recorder, const TRegulatorData &data, const SimulationInputs &inputs,
                   const std::array<ChartSeries, 4> &series, double min, double max,
                   const std::optional<ChartCaption> &caption = std::nullopt,
                   std::optional<double> gain = std::nullopt, WorkStages *progress = nullptr);

    // The box keeps the picture and the words it had before: the work was stopped, and
    // nothing of it is shown.
    void discard() { discarded_ = true; }

    QImage image;
    const QFont font;
    const int width, height; // of the box, in logical pixels

private:
    PaintBox &box_;
    const QLocale locale_;
    std::optional<QString> description_; // none while nothing was drawn
    KeepChart keep_;
    bool drawn_ = false; // the drawing of a chart began
    std::shared_ptr<KeptChart> kept_;
    // The samples of a chart drawn whole, for the box's read-out, zoom and comparison.
    std::shared_ptr<const ChartSamples> samples_;
    bool discarded_ = false;
};

} // namespace kalvor

// What the two simulation windows share: the row of inputs y(0), y'(0), tкон and N, the pair
// of buttons "Рассчитать" and "Выход" in one place, and the paint box of the chart.
// "Рассчитать" reads the four inputs and hands them to the window's computation; a
// computation that draws its chart completely swaps the buttons (the done state), and
// "Выход" swaps them back and closes the window. Closing from the title bar changes nothing.
class TSimulationForm : public QWidget {
    Q_OBJECT
public:
    void CalcButtonClick();
    void ExitButtonClick();
    // Back to the window's state at start, for another design: closed, its picture gone,
    // "Рассчитать" shown; the input boxes keep their texts.
    void startAfresh();
    // F5 and the picture's "Рассчитать заново": computes again with the boxes as they are,
    // whichever button of the pair shows.
    void recompute();

    // Every chart is drawn on this canvas too (tests); nullptr for none. It is drawn on by
    // the thread that computes.
    void setRecorder(kalvor::Canvas *recorder) { recorder_ = recorder; }

    // Told each stage of a computation as it begins, on the thread that computes (tests).
    void setStageObserver(std::function<void(const QString &)> observer) {
        stageObserver_ = std::move(observer);
    }

signals:
    // A click has drawn its chart completely with these inputs (the summary's figures follow).
    void computed(const kalvor::SimulationInputs &inputs);

protected:
    TSimulationForm(const TRegulatorData &data, kalvor::MessageSink &messages, QWidget *parent,
                    const QString &objectName, const QString &caption, QRect outerGeometry,
                    const kalvor::SimulationLayout &layout);

    // The computation of one click, after the four inputs have converted. Ends by a fault, or
    // by drawing the chart completely.
    virtual void compute(const kalvor::SimulationInputs &inputs) = 0;

    // Runs the long part of a computation off the user-interface thread while the handler
    // waits (kalvor::runOffThread), with this window's progress indicator and the parts of
    // `plan`. Work that is stopped leaves `picture` as it was before the click.
    void runOffThread(kalvor::PictureInWork &picture, const kalvor::WorkPlan &plan,
                      const std::function<void(kalvor::WorkStages &)> &work);

    // Whether a negative N is refused with the input message.
    virtual bool refusesNegativeN() const = 0;

    // The series of the window's chart for the record `data` and `inputs`: the one sequence
    // of computations that both a click and a save of the chart's files run, so the files
    // hold the bits of the chart on the screen. Runs off the user-interface thread and begins
    // the first parts of clickPlan(N) on `stages`; throws a fault, std::bad_alloc when the
    // series do not fit, WorkStopped when stopped.
    virtual std::shared_ptr<kalvor::ChartData> computeSeries(const TRegulatorData &data,
                                                             const kalvor::SimulationInputs &inputs,
                                                             kalvor::WorkStages &stages) const = 0;
    // The parts of a click at N steps: those of computeSeries, then the chart's words and the
    // chart.
    virtual kalvor::WorkPlan clickPlan(std::int32_t N) const = 0;

    // The caption drawn under the chart by the last computation, said with it.
    std::optional<QString> resultCaption_;

    // The columns of the data file of a chart drawn whole, and the name proposed for it.
    virtual std::vector<kalvor::CsvColumn> dataColumns(const kalvor::KeptChart &chart,
                                                       const kalvor::ChartData &series) const = 0;
    virtual QString dataFileName() const = 0;
    // Gives the box what it saves of the chart now on it (nullptr: only its pixels), and the
    // chart's samples (nullptr: none kept) to read, zoom and compare.
    void keepChart(std::shared_ptr<const kalvor::KeptChart> chart,
                   std::shared_ptr<const kalvor::ChartSamples> samples);

private:
    // The series of a kept chart computed again for one of its files, behind the progress
    // panel; nullptr when stopped or when a fault, whose box has been shown, ended it.
    std::shared_ptr<const kalvor::ChartData> seriesOf(const kalvor::KeptChart &chart);

protected:
    const TRegulatorData &data_;
    kalvor::MessageSink &messages_;
    kalvor::Canvas *recorder_ = nullptr;
    std::function<void(const QString &)> stageObserver_;

    static void swapButtons(QPushButton &shown, QPushButton &hidden);

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label6;
    QLineEdit *y0Edit;
    QLineEdit *y1Edit;
    QLineEdit *t1Edit;
    QLineEdit *NEdit;
    QPushButton *CalcButton;
    QPushButton *ExitButton;
    kalvor::PaintBox *pbox;
    kalvor::ProgressPanel *progress;
    kalvor::ChartRecord *chartRecord_;
};
