#pragma once

#include "ChartFiles.h"
#include "MessageBoxes.h"
#include "RegulatorData.h"
#include "Summary.h"
#include "SummaryTexts.h"

#include <QLocale>
#include <QString>
#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QPushButton;
class TMainForm;
class TSimulationForm;
class TSummaryForm;

namespace kalvor {

class ProgressPanel;

// Gives the main window "Сводка проекта" (Ctrl+I, and an item of its menu), which shows the
// summary window, and has the summary follow every synthesis and every click of the two
// computing windows.
void attachSummary(TSummaryForm &summary, TMainForm &mainForm, TSimulationForm &optimal,
                   TSimulationForm &tuning);

} // namespace kalvor

// The summary window ("Сводка проекта"): the design's figures in one text, computed anew
// after each synthesis and each click of a task window while it shows (or when it is shown
// next), with "Копировать сводку" to take the text to the clipboard and "Сохранить отчёт…" to
// save it with the three pictures as a PDF.
class TSummaryForm : public QWidget {
    Q_OBJECT
public:
    TSummaryForm(const TRegulatorData &data, kalvor::MessageSink &messages,
                 QWidget *parent = nullptr);

    // A synthesis has filled the record anew.
    void synthesisDone();
    // A click of the optimal control window, or of the tuning window, computed with `inputs`.
    void optimalComputed(const kalvor::SimulationInputs &inputs);
    void tuningComputed(const kalvor::SimulationInputs &inputs);

    QString text() const;
    void CopyButtonClick();
    // "Сохранить отчёт…": the summary with the three pictures as a PDF or HTML (Report.h).
    void SaveReportButtonClick();
    // "Печать…": the report through the print dialog (Printing.h).
    void PrintButtonClick();
    const kalvor::SummaryState &state() const { return state_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Computes and shows the figures now when the window shows, else when it is shown.
    void refreshSoon();
    void refresh();

    const TRegulatorData &data_;
    kalvor::MessageSink &messages_;
    kalvor::SummaryState state_;
    bool stale_ = true;
    bool refreshQueued_ = false;

    QPlainTextEdit *SummaryText;
    QPushButton *CopyButton;
    QPushButton *SaveReportButton;
    QPushButton *PrintButton;
    QPushButton *CloseButton;
    kalvor::ProgressPanel *progress;
};
