#pragma once

#include "MessageBoxes.h"
#include "RegulatorData.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The synthesis of the regulator without any window, step by step as the click runs it.
namespace kalvor {

// The plant's coefficients and the weight, with the Riccati solution of GetRoots (or -1
// three times when the solver fails). The gains are still zero. A fault inside the
// solver throws FpError.
TRegulatorData solveRiccati(double q, double a1, double a2, double b0, double b1);

// Whether the quadratic form A11·x1² + A12·x1·x2 + A22·x2² is positive definite.
bool constraintsHold(const TRegulatorData &data);

// Fills k1, k2 and then r0, r1 from the coefficients and the solution; throws FpError on
// a fault (b1·k2 + 1 = 0 divides by zero), leaving r0 and r1 as they were.
void computeGains(TRegulatorData &data);

// The whole computation: the solution, then the gains (whatever the constraint test says).
TRegulatorData synthesize(double q, double a1, double a2, double b0, double b1);

} // namespace kalvor

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(kalvor::MessageSink &messages, QWidget *parent = nullptr);

    const TRegulatorData &regulatorData() const { return data_; }

    // The three task windows that "Решить" shows; they live as long as this window. The
    // D-partition window, which draws from the record, repaints whenever it changes.
    void setTaskWindows(QWidget *calcOpt, QWidget *dCurve, QWidget *model);

signals:
    // A synthesis has reached its end and filled the record anew.
    void recordChanged();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void RankButtonClick();
    void GetCoefButtonClick();
    void GoButtonClick();
    void QuitButtonClick();

    kalvor::MessageSink &messages_;
    TRegulatorData data_;
    QWidget *calcOptForm_ = nullptr;
    QWidget *dCurveForm_ = nullptr;
    QWidget *modelForm_ = nullptr;

    QLineEdit *kx11Edit = nullptr;
    QLineEdit *kx21Edit = nullptr;
    QLineEdit *kx12Edit = nullptr;
    QLineEdit *kx22Edit = nullptr;
    QLineEdit *ku1Edit = nullptr;
    QLineEdit *ku2Edit = nullptr;
    QLineEdit *ky1Edit = nullptr;
    QLineEdit *ky2Edit = nullptr;
    QPushButton *RankButton = nullptr;
    QLineEdit *RankUEdit = nullptr;
    QLineEdit *RankYEdit = nullptr;
    QLineEdit *qEdit = nullptr;
    QLineEdit *a1Edit = nullptr;
    QLineEdit *a2Edit = nullptr;
    QLineEdit *b0Edit = nullptr;
    QLineEdit *b1Edit = nullptr;
    QLineEdit *A11Edit = nullptr;
    QPushButton *GetCoefButton = nullptr;
    QLineEdit *A12Edit = nullptr;
    QLineEdit *A22Edit = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *GoButton = nullptr;
    QPushButton *QuitButton = nullptr;
};
