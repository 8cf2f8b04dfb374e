#pragma once

#include "ChartExplorer.h"
#include "ChartFiles.h"
#include "LongWork.h"
#include "MessageBoxes.h"
#include "RegulatorData.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kalvor {

class Canvas;
struct ChartData;
class PaintBox;
class PictureInWork;
class ProgressPanel;

// Where the controls of a simulation window stand: both windows have the same row of
// controls, shifted by `shift` pixels, with the button pair at `buttonLeft`.
struct SimulationLayout {
    int shift;
    int buttonLeft;
    bool calcBeforeN; // "Рассчитать" comes before the N box in the tab sequence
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
    // the parts of clickPlan(N) before the chart's on `stages`; throws a fault, std::bad_alloc when
    // the series do not fit, WorkStopped when stopped.
    virtual std::shared_ptr<kalvor::ChartData> computeSeries(const TRegulatorData &data,
                                                             const kalvor::SimulationInputs &inputs,
                                                             kalvor::WorkStages &stages) const = 0;
    // The parts of a click at N steps: those of computeSeries, then the chart's words and the
    // chart (WorkPart::ChartWords, WorkPart::Chart).
    virtual kalvor::WorkPlan clickPlan(std::int32_t N) const = 0;

    // The caption drawn under the chart by the last computation, said with it.
    std::optional<QString> resultCaption_;

    // The columns of the data file of a chart drawn whole, and the name proposed for it.
    virtual std::vector<kalvor::CsvColumn> dataColumns(const kalvor::KeptChart &chart,
                                                       const kalvor::ChartData &series) const = 0;
    virtual QString dataFileName() const = 0;
    // How many columns dataColumns() gives.
    virtual int columnCount() const = 0;
    // Gives the box what it saves of the chart now on it (nullptr: only its pixels), and the
    // chart's samples (nullptr: none kept) to read, zoom and compare.
    void keepChart(std::shared_ptr<const kalvor::KeptChart> chart,
                   std::shared_ptr<const kalvor::ChartSamples> samples);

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
