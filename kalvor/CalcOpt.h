#pragma once

#include "MessageBoxes.h"
#include "RegulatorData.h"
#include "TimeHistory.h"

#include <QWidget>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kalvor {

// The optimal closed loop X1' = X2, X2' = −beta0·X1 − beta1·X2 of the record's plant and
// weight, and its initial state for the output y(0) and its derivative y'(0); each value
// evaluated in extended precision and held as a double.
struct OptimalLoop {
    double qb0, qb1, beta0, beta1, e, D, x10, x20;
};
OptimalLoop optimalLoop(const TRegulatorData &data, double y0, double y1);

// Fills Y[i] = b0·X1[i] + b1·X2[i] and U[i] = g1·X1[i] + g2·X2[i] (g1 = a1 − beta0,
// g2 = a2 − beta1, computed after Y[0]) for i = 0..N, and finds the range of X1, X2, Y, U,
// visited per instant in that order.
ValueRange optimalOutputAndControl(const TRegulatorData &data, const OptimalLoop &loop,
                                   std::int32_t N, const double *X1, const double *X2, double *Y,
                                   double *U);

} // namespace kalvor

// The optimal control window: the optimal transient and control of the closed loop from a
// typed y(0), y'(0) over 0..tкон in N steps, drawn as a time-history chart.
class TCalcOptForm : public QWidget {
    Q_OBJECT
public:
    TCalcOptForm(const TRegulatorData &data, kalvor::MessageSink &messages,
                 QWidget *parent = nullptr);

    void CalcButtonClick();
    void ExitButtonClick();

    // Every chart is drawn on this canvas too (tests); nullptr for none.
    void setRecorder(kalvor::Canvas *recorder) { recorder_ = recorder; }

private:
    void calculate();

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
