/*
 * Builds the summary window and keeps its text in step with the design. Signals from the main
 * window and the two simulation windows copy the record, and for a click its inputs, into state_.
 * refreshSoon() then marks the text stale and queues refresh(), which computes the figures and
 * fills the text box. Saving and printing build a report from a copy of state_ rather than from
 * the shown text. The button handlers return at once while other work runs, because waiting for a
 * computation keeps an event loop going that can deliver further clicks.
 */
#include "SummaryForm.h"

#include "Accessibility.h"
#include "Appearance.h"
#include "FileDialogs.h"
#include "HandlerGuard.h"
#include "Help.h"
#include "LongWork.h"
#include "Main.h"
#include "Printing.h"
#include "Report.h"
#include "SafeFile.h"
#include "SeriesMemory.h"
#include "SimulationForm.h"
#include "SummaryTexts.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QStringList>
#include <QTimer>

namespace kalvor {

namespace {

// The main window's status bar after a synthesis: its verdict, said with the solution's
// elements (one notice, so that the elements said just before are not cut off). A record
// cleared (a new design) clears the line.
void showSynthesisVerdict(TMainForm &mainForm) {
    // Reads an edit box by its object name. A box that does not exist reads as empty, like a
    // cleared one.
    const auto box = [&mainForm](const char *name) {
        const QLineEdit *edit = mainForm.findChild<QLineEdit *>(QLatin1String(name));
        return edit ? edit->text() : QString();
    };
    // An empty A11 box is the sign of a cleared record. The bar is looked up with findChild,
    // because statusBar() would create one just to clear it.
    if (box("A11Edit").isEmpty()) {
        if (auto *bar = mainForm.findChild<QStatusBar *>())
            bar->clearMessage();
        return;
    }
    const QString verdict = synthesisVerdict(mainForm.regulatorData(), QLocale());
    mainForm.statusBar()->showMessage(verdict);
    // The four texts go in through one arg() call, so a percent sign inside one of them is not
    // taken for a placeholder.
    announce(mainForm, QStringLiteral("A11 = %1, A12 = %2, A22 = %3. %4")
                           .arg(box("A11Edit"), box("A12Edit"), box("A22Edit"), verdict));
}

} // namespace

void attachSummary(TSummaryForm &summary, TMainForm &mainForm, TSimulationForm &optimal,
                   TSimulationForm &tuning) {
    auto *action = new QAction(QStringLiteral("Сводка проекта"), &mainForm);
    action->setObjectName(QStringLiteral("summaryAction"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    action->setShortcutContext(Qt::WindowShortcut);
    // With the summary as context, the connection ends when that window is destroyed, so the
    // captured reference is not used after it.
    QObject::connect(action, &QAction::triggered, &summary, [&summary] {
        if (workInProgress())
            return;
        // show() alone would leave a minimized window minimized.
        if (summary.isMinimized())
            summary.showNormal();
        else
            summary.show();
        summary.raise();
        summary.activateWindow();
    });
    mainForm.addAction(action);
    mainForm.designMenu()->addAction(action);
    // One signal drives two receivers. Direct connections run in the order they were made, so the
    // summary takes its copy of the record before the verdict is shown.
    QObject::connect(&mainForm, &TMainForm::recordChanged, &summary, &TSummaryForm::synthesisDone);
    QObject::connect(&mainForm, &TMainForm::recordChanged, &mainForm,
                     [&mainForm] { showSynthesisVerdict(mainForm); });
    QObject::connect(&optimal, &TSimulationForm::computed, &summary,
                     &TSummaryForm::optimalComputed);
    QObject::connect(&tuning, &TSimulationForm::computed, &summary, &TSummaryForm::tuningComputed);
}

} // namespace kalvor

// Keeps references to the record and the message sink, so both must outlive the window. The
// progress panel is created before the closing refresh(), which uses it when there are series to
// compute. On the first call state_ is empty, so the text is filled at once without a worker.
TSummaryForm::TSummaryForm(const TRegulatorData &data, kalvor::MessageSink &messages,
                           QWidget *parent)
    : QWidget(parent, Qt::Window), data_(data), messages_(messages) {
    setObjectName(QStringLiteral("SummaryForm"));
    setWindowTitle(QStringLiteral("Сводка проекта"));
    setFont(kalvor::windowFont());
    const QSize client = kalvor::placeWindow(*this, 220, 120, 640, 560);
    SummaryText = new QPlainTextEdit(this);
    SummaryText->setObjectName(QStringLiteral("SummaryText"));
    SummaryText->setReadOnly(true);
    SummaryText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    SummaryText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Leaves 8 pixels at the top and sides and 41 below for the buttons. With a client height of
    // 560 the text is 511 high and ends at 519, and the buttons start at 527.
    SummaryText->setGeometry(8, 8, client.width() - 16, client.height() - 8 - 41);
    kalvor::nameControl(*SummaryText, QStringLiteral("Сводка проекта"),
                        QStringLiteral("Величины синтеза и расчётов, по строке на величину"));
    SummaryText->viewport()->setAccessibleName(QStringLiteral("Текст сводки"));
    SummaryText->verticalScrollBar()->setAccessibleName(QStringLiteral("Прокрутка по вертикали"));
    SummaryText->horizontalScrollBar()->setAccessibleName(
        QStringLiteral("Прокрутка по горизонтали"));
    // The scroll area's holders of its two scroll bars.
    for (QWidget *holder : SummaryText->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Qt itself gives the holders these object names. A holder with another name is left as it
        // is.
        if (holder->objectName() == QLatin1String("qt_scrollarea_vcontainer"))
            holder->setAccessibleName(QStringLiteral("Полоса прокрутки по вертикали"));
        else if (holder->objectName() == QLatin1String("qt_scrollarea_hcontainer"))
            holder->setAccessibleName(QStringLiteral("Полоса прокрутки по горизонтали"));
    }
    const int buttonTop = client.height() - 33;
    CopyButton = kalvor::addButton(*this, "CopyButton", 8, buttonTop, 150,
                                   QStringLiteral("Копировать сводку"));
    SaveReportButton = kalvor::addButton(*this, "SaveReportButton", 166, buttonTop, 150,
                                         QStringLiteral("Сохранить отчёт…"));
    PrintButton =
        kalvor::addButton(*this, "PrintButton", 324, buttonTop, 100, QStringLiteral("Печать…"));
    CloseButton = kalvor::addButton(*this, "CloseButton", client.width() - 83, buttonTop, 75,
                                    QStringLiteral("Закрыть"));
    progress = new kalvor::ProgressPanel(*this, *SummaryText);
    connect(CopyButton, &QPushButton::clicked, this, &TSummaryForm::CopyButtonClick);
    connect(SaveReportButton, &QPushButton::clicked, this, &TSummaryForm::SaveReportButtonClick);
    connect(PrintButton, &QPushButton::clicked, this, &TSummaryForm::PrintButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    kalvor::addHelpKey(*this, kalvor::HelpSection::SummaryWindow);
    kalvor::hideByEscape(*this);
    // An open summary window does not keep the program running once the other windows are closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    refresh();
}

// Stores a copy, so the summary goes on stating this record until the next signal, whatever
// happens to data_ in between.
void TSummaryForm::synthesisDone() {
    state_.synthesis = data_;
    refreshSoon();
}

// Replaces the previous click. The record is kept beside the inputs because the figures may be
// computed much later, when data_ can already hold another design.
void TSummaryForm::optimalComputed(const kalvor::SimulationInputs &inputs) {
    state_.optimal.emplace(data_, inputs);
    refreshSoon();
}

void TSummaryForm::tuningComputed(const kalvor::SimulationInputs &inputs) {
    state_.tuning.emplace(data_, inputs);
    refreshSoon();
}

QString TSummaryForm::text() const {
    return SummaryText->toPlainText();
}

// Takes the text as the window shows it, so after a stopped computation the clipboard gets that
// notice.
void TSummaryForm::CopyButtonClick() {
    if (kalvor::workInProgress())
        return;
    QGuiApplication::clipboard()->setText(text());
    kalvor::announce(*CopyButton, QStringLiteral("Сводка скопирована"));
}

// Asks for the path first, so a cancelled dialog, which answers with an empty path, costs no
// computation. Only then is the report computed, turned into bytes and written.
void TSummaryForm::SaveReportButtonClick() {
    using namespace kalvor;
    if (workInProgress())
        return;
    guardHandler(messages_, [this] {
        const FileAnswer answer = fileDialogs().saveFile(
            this, {QStringLiteral("Сохранить отчёт"),
                   {QStringLiteral("Отчёт PDF (*.pdf)"), htmlReportFilter()},
                   QStringLiteral("Отчёт PDF (*.pdf)"),
                   QDir::home().filePath(QStringLiteral("kalvor-report.pdf"))});
        if (answer.path.isEmpty())
            return;
        // The worker reads this copy and not state_, which the signal handlers on the
        // user-interface thread may change.
        const SummaryState state = state_;
        const QLocale locale;
        // The pictures' series are computed again: off the user-interface thread.
        const DesignReport report =
            waitForWork(*progress, [&](WorkStages &) { return designReport(state, locale); });
        const ReportFormat format = reportFormatOf(answer.path, answer.filter);
        const QByteArray bytes = reportBytes(report, format);
        // An empty problem text means success. Empty bytes mean the report could not be built;
        // saveBytes is then not called, so a file already at that path is not replaced.
        const WriteProblem problem =
            bytes.isEmpty() ? WriteProblem(format == ReportFormat::Html
                                               ? QStringLiteral("не удалось построить HTML")
                                               : QStringLiteral("не удалось построить PDF"))
                            : saveBytes(answer.path, bytes);
        if (!problem.isEmpty()) {
            messages_.show(MessageKind::File, saveFailureText(answer.path, problem));
            return;
        }
        announce(*SaveReportButton, QStringLiteral("Отчёт сохранён"));
    });
}

void TSummaryForm::PrintButtonClick() {
    using namespace kalvor;
    if (workInProgress())
        return;
    guardHandler(messages_, [this] {
        const SummaryState state = state_;
        const QLocale locale;
        // The report is computed inside the callback, once there is a printer to draw on. The
        // callback holds state and locale by reference, so it has to run before this handler
        // returns.
        printWithDialog(
            this, QStringLiteral("Сводка проекта"),
            [&](QPrinter &printer) {
                const DesignReport report = waitForWork(
                    *progress, [&](WorkStages &) { return designReport(state, locale); });
                return printReport(printer, report);
            },
            messages_);
    });
}

// Catches up on changes that came while the window was hidden. isVisible() is already true when Qt
// delivers this event, so refreshSoon() does queue the work.
void TSummaryForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (stale_)
        refreshSoon();
}

// Several changes in a row leave one queued refresh: the first starts the timer and the others
// find refreshQueued_ set.
void TSummaryForm::refreshSoon() {
    stale_ = true;
    // Computed after the handler that told of the change has ended, and only for a window
    // that shows; a hidden one computes when it is shown.
    if (!isVisible() || refreshQueued_)
        return;
    refreshQueued_ = true;
    // Having the window as context drops the call if the window is destroyed before the timer
    // fires.
    QTimer::singleShot(0, this, [this] {
        refreshQueued_ = false;
        // The flag is already cleared here, so the retry can queue a new timer. Were it still set,
        // refreshSoon() would return early and the change would stay unshown.
        if (kalvor::workInProgress()) {
            refreshSoon();
            return;
        }
        refresh();
    });
}

// Clears stale_ before computing, not after, so that a change arriving during the wait sets it
// again and is not lost.
void TSummaryForm::refresh() {
    using namespace kalvor;
    stale_ = false;
    const SummaryState state = state_;
    struct Result {
        DesignSummary synthesis;
        std::optional<TransientFigures> transient;
        std::optional<TuningFigures> tuning;
    };
    // May run on the worker, so it captures its own copy of the state and touches no widget. The
    // pointer is null when there are no series to report progress on.
    const auto compute = [state](WorkProgress *work) {
        Result r;
        // Without a synthesis the summary stays default-built; summaryText() returns before
        // reading it.
        if (state.synthesis)
            r.synthesis =
                summarizeDesign(*state.synthesis, ClickInputs{0, 0, 0, 0}, ClickInputs{0, 0, 0, 0});
        const auto click = [](const SimulationInputs &in) {
            return ClickInputs{in.y0, in.y1, in.tEnd, in.N};
        };
        if (state.optimal)
            r.transient = optimalTransientFigures(
                state.optimal->first, click(state.optimal->second), checkSeriesMemory, work);
        if (state.tuning)
            r.tuning = tuningFigures(state.tuning->first, click(state.tuning->second),
                                     checkSeriesMemory, work);
        return r;
    };
    guardHandler(messages_, [&] {
        // The clicks' figures run their series again: off the user-interface thread, and
        // "Отменить" stops them.
        std::optional<Result> r;
        try {
            // Only the clicks' figures need the worker. The synthesis figures alone are computed
            // directly, without the progress panel.
            r = state.optimal || state.tuning
                    ? waitForWork(*progress, [&](WorkStages &stages) { return compute(&stages); })
                    : compute(nullptr);
        } catch (const WorkStopped &) {
            stale_ = true; // computed again when the window is shown again
            SummaryText->setPlainText(
                QStringLiteral("Сводка проекта\n\nРасчёт сводки остановлен."));
            return;
        }
        SummaryText->setPlainText(
            summaryText(state, r->synthesis, r->transient, r->tuning, QLocale()));
    });
}
