#pragma once

#include "MessageBoxes.h"
#include "RegulatorData.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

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
