#pragma once

#include "MessageBoxes.h"
#include "RegulatorData.h"
#include "TimeHistory.h"

#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kalvor {

class Canvas;
class PaintBox;

// The optimal closed loop X1' = X2, X2' = −beta0·X1 − beta1·X2 of the record's plant and
// weight, and the plant state at t = 0 that gives the output y(0) and its derivative y'(0);
// each value evaluated in extended precision and held as a double.
struct LoopStart {
    double qb0, qb1, beta0, beta1, e, D, x10, x20;
};

// How D = b0·e + (b1·b1)·beta0 is evaluated: whole in extended precision, or with
// (b1·b1)·beta0 held as a double on its own before the sum.
enum class DeterminantGrouping { Extended, ProductHeld };

LoopStart loopStart(const TRegulatorData &data, double y0, double y1, DeterminantGrouping grouping);

// The four numbers typed in a simulation window.
struct SimulationInputs {
    double y0, y1, tEnd;
    std::int32_t N;
};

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

    // Every chart is drawn on this canvas too (tests); nullptr for none.
    void setRecorder(kalvor::Canvas *recorder) { recorder_ = recorder; }

protected:
    TSimulationForm(const TRegulatorData &data, kalvor::MessageSink &messages, QWidget *parent,
                    const QString &objectName, const QString &caption, QRect outerGeometry,
                    const kalvor::SimulationLayout &layout);

    // The computation of one click, after the four inputs have converted. Ends by a fault, or
    // by drawing the chart completely.
    virtual void compute(const kalvor::SimulationInputs &inputs) = 0;

    // Whether a negative N is refused with the input message.
    virtual bool refusesNegativeN() const = 0;

    const TRegulatorData &data_;
    kalvor::MessageSink &messages_;
    kalvor::Canvas *recorder_ = nullptr;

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
};
