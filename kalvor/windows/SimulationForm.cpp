/*
 * Builds the input row, button pair and chart box of a simulation window and carries a click from
 * the texts in the boxes to the announced chart. CalcButtonClick converts the inputs, runs the
 * derived class's compute, emits the signal and swaps the buttons; recompute leads into the same
 * path. An exception out of compute skips everything after it in the click. keepChart settles what
 * can be saved from the chart, and both button handlers and recompute do nothing while other work
 * runs.
 */
#include "SimulationForm.h"

#include "Accessibility.h"
#include "Appearance.h"
#include "ChartData.h"
#include "HandlerGuard.h"
#include "NumberBoxes.h"
#include "NumberText.h"
#include "PaintBox.h"
#include "PictureFiles.h"
#include "PictureInWork.h"
#include "ToolTips.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <optional>
#include <vector>

// The record and the message sink are kept by reference, so both have to outlive the window.
TSimulationForm::TSimulationForm(const TRegulatorData &data, kalvor::MessageSink &messages,
                                 QWidget *parent, const QString &objectName, const QString &caption,
                                 QRect outerGeometry, const kalvor::SimulationLayout &layout)
    : QWidget(parent), data_(data), messages_(messages) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setFont(kalvor::windowFont());
    kalvor::placeWindow(*this, outerGeometry.left(), outerGeometry.top(), outerGeometry.width(),
                        outerGeometry.height());

    const int x = layout.shift;
    using kalvor::addButton, kalvor::addEdit, kalvor::addLabel;
    Label1 = kalvor::addHeading(*this, QStringLiteral("Параметры расчета:"), 8 + x, 8,
                                12, // 9 point at 96 pixels per inch
                                "Label1");
    Label2 = addLabel(*this, QStringLiteral("y(0) ="), 16 + x, 40, "Label2");
    y0Edit = addEdit(*this, "y0Edit", 56 + x, 32, 65, QStringLiteral("10"));
    Label3 = addLabel(*this, QStringLiteral("y'(0) ="), 144 + x, 40, "Label3");
    y1Edit = addEdit(*this, "y1Edit", 192 + x, 32, 65, QStringLiteral("3"));
    Label6 = addLabel(*this, QStringLiteral("tкон ="), 280 + x, 40, "Label6");
    t1Edit = addEdit(*this, "t1Edit", 320 + x, 32, 65, QStringLiteral("5"));
    Label4 = addLabel(*this, QStringLiteral("N ="), 408 + x, 40, "Label4");
    NEdit = addEdit(*this, "NEdit", 440 + x, 32, 49, QStringLiteral("50"));
    CalcButton =
        addButton(*this, "CalcButton", layout.buttonLeft, 32, 75, QStringLiteral("Рассчитать"));
    // Stands exactly where CalcButton does. One of the two is hidden at a time, and swapButtons
    // exchanges them.
    ExitButton = addButton(*this, "ExitButton", layout.buttonLeft, 32, 75, QStringLiteral("Выход"));
    ExitButton->hide();
    pbox = new kalvor::PaintBox(this, 8 + x, 72, 593, 377);
    pbox->setObjectName(QStringLiteral("pbox"));
    pbox->setFileMessages(&messages_);
    // The panel needs the box to exist, and the box is then given the panel for its file work,
    // hence this order.
    progress = new kalvor::ProgressPanel(*this, *pbox);
    // The observer is looked up at each stage, not now, so one set after construction is told as
    // well.
    pbox->setFileWork(progress, [this](const QString &stage) {
        if (stageObserver_)
            stageObserver_(stage);
    });
    chartRecord_ = new kalvor::ChartRecord(this);
    chartRecord_->setFileMessages(&messages_);
    new kalvor::ChartExplorer(*pbox, *chartRecord_, this);

    kalvor::tieLabel(*Label2, *y0Edit, QStringLiteral("Значение выхода в момент 0"));
    kalvor::tieLabel(*Label3, *y1Edit, QStringLiteral("Производная выхода в момент 0"));
    kalvor::tieLabel(*Label6, *t1Edit, QStringLiteral("Конечное время расчета"));
    kalvor::tieLabel(*Label4, *NEdit, QStringLiteral("Число шагов интегрирования"));

    setTabOrder(y0Edit, y1Edit);
    setTabOrder(y1Edit, t1Edit);
    // Each call puts its second widget after its first, so the chain has to be built from front to
    // back. The hidden button has its place in it too; Qt passes over hidden widgets.
    if (layout.calcBeforeN) {
        setTabOrder(t1Edit, CalcButton);
        setTabOrder(CalcButton, NEdit);
        setTabOrder(NEdit, ExitButton);
    } else {
        setTabOrder(t1Edit, NEdit);
        setTabOrder(NEdit, CalcButton);
        setTabOrder(CalcButton, ExitButton);
    }

    // The picture comes after the controls.
    setTabOrder(ExitButton, pbox);
    kalvor::hideByEscape(*this);

    connect(CalcButton, &QPushButton::clicked, this, &TSimulationForm::CalcButtonClick);
    connect(ExitButton, &QPushButton::clicked, this, &TSimulationForm::ExitButtonClick);
    auto *again = new QAction(QStringLiteral("Рассчитать заново"), this);
    again->setObjectName(QStringLiteral("recomputeAction"));
    again->setShortcut(QKeySequence(Qt::Key_F5));
    again->setShortcutContext(Qt::WindowShortcut);
    connect(again, &QAction::triggered, this, &TSimulationForm::recompute);
    // The shortcut works only once the action belongs to a widget; with the window context it then
    // answers whichever control has the focus.
    addAction(again);
    pbox->setRecompute([this] { recompute(); });
    kalvor::addToolTips(*this);
}

void TSimulationForm::CalcButtonClick() {
    // Only the shown button of the pair acts, and none while a computation runs: an
    // accessibility client's action reaches a hidden button too, and reaches any button while
    // the input is dropped.
    if (kalvor::workInProgress() || !CalcButton->isVisibleTo(this))
        return;
    kalvor::guardHandler(messages_, [this] {
        using namespace kalvor;
        // Each text is converted right after it is taken; the first that does not convert
        // ends the click before anything is computed.
        const QLocale locale;
        // readNumbers covers only the other three boxes, so the N box is the one to point at when
        // those convert and N does not.
        QLineEdit *wrong = NEdit;
        const auto numbers = readNumbers({y0Edit, y1Edit, t1Edit}, locale, &wrong);
        const std::optional<std::int32_t> N = numbers ? readInteger(NEdit->text()) : std::nullopt;
        if (!N || (*N < 0 && refusesNegativeN())) {
            messages_.error(QStringLiteral("Не введено или неверно введено число!"));
            pointAtWrongNumber(*wrong);
            return;
        }

        const std::vector<double> &v = *numbers;
        // Cleared before computing, so that a caption left by an earlier click is not announced
        // with this chart.
        resultCaption_.reset();
        const SimulationInputs inputs{v[0], v[1], v[2], *N};
        // Has to come before the signal and the swap: both stand for a chart drawn completely, and
        // an exception here leaves them undone.
        compute(inputs);
        emit computed(inputs);

        swapButtons(*CalcButton, *ExitButton);
        QString words = QStringLiteral("График построен: %1.").arg(pbox->accessibleName());
        if (resultCaption_)
            words += QLatin1Char(' ') + *resultCaption_;
        announce(*this, words);
    });
}

void TSimulationForm::swapButtons(QPushButton &shown, QPushButton &hidden) {
    // The other button takes the place of the shown one, and its focus: the keyboard stays where
    // it was instead of falling to the first box of the window.
    hidden.show();
    // The focus moves before the old button is hidden, because Qt hands the focus of a widget
    // being hidden to another one by itself.
    if (shown.hasFocus())
        hidden.setFocus(Qt::OtherFocusReason);
    shown.hide();
}

// There are three cases. Without a chart the drawing, the data saving and the record are all
// emptied; an incomplete chart keeps its drawing for the vector files but offers no data; a
// complete one gets everything.
void TSimulationForm::keepChart(std::shared_ptr<const kalvor::KeptChart> chart,
                                std::shared_ptr<const kalvor::ChartSamples> samples) {
    using namespace kalvor;
    // The vector files paint the drawing kept of the chart; the data files compute the series
    // again, from the click's record and inputs.
    const PictureDrawing drawing = chart ? chartDrawing(chart) : PictureDrawing();
    pbox->setPictureDrawing(drawing);
    if (!chart || !chart->complete) {
        pbox->setDataSaving({});
        chartRecord_->show(nullptr, {}, {});
        return;
    }
    // Holds the chart by shared pointer, so a save works with the record and inputs of that chart
    // even if the window has since moved on to another.
    const std::function<void()> saveData = [this, chart] {
        guardHandler(messages_, [&] {
            // N steps give N + 1 rows; N is widened to 64 bits before one is added, so the largest
            // N does not overflow.
            saveDataAs(
                this, dataFileName(),
                [this, chart](WorkStages &stages) {
                    std::shared_ptr<const ChartData> series =
                        computeSeries(chart->data, chart->inputs, stages);
                    // The braces evaluate from left to right, so the columns are made before the
                    // series is moved from. The series travels with them and stays alive as long
                    // as they do.
                    return DataColumns{dataColumns(*chart, *series), std::move(series)};
                },
                columnCount(), static_cast<std::int64_t>(chart->inputs.N) + 1, *progress, messages_,
                stageObserver_);
        });
    };
    pbox->setDataSaving(saveData);
    chartRecord_->show(std::move(samples), drawing, saveData);
}

void TSimulationForm::runOffThread(kalvor::PictureInWork &picture, const kalvor::WorkPlan &plan,
                                   const std::function<void(kalvor::WorkStages &)> &work) {
    try {
        // The qualification is needed: the plain name would find this member function instead.
        kalvor::runOffThread(*progress, work, stageObserver_, plan);
    } catch (const kalvor::WorkStopped &) {
        // Only a stop takes the picture back. It is thrown on so that the rest of the click is
        // skipped too; other exceptions pass through with the picture left alone.
        picture.discard();
        throw;
    }
}

void TSimulationForm::ExitButtonClick() {
    if (kalvor::workInProgress() || !ExitButton->isVisibleTo(this))
        return;
    kalvor::guardHandler(messages_, [this] {
        // Swapped before closing, so the window is ready to compute when it is shown again.
        swapButtons(*ExitButton, *CalcButton);
        close();
    });
}

void TSimulationForm::startAfresh() {
    // Tested first because the swap works in one direction: with "Рассчитать" already shown there
    // is nothing to exchange.
    if (ExitButton->isVisibleTo(this))
        swapButtons(*ExitButton, *CalcButton);
    close();
    pbox->clear();
}

void TSimulationForm::recompute() {
    if (kalvor::workInProgress())
        return;
    // CalcButtonClick ignores a call while its button is hidden, so the button has to be back
    // before the call below. If the input is then refused, it simply stays shown.
    if (ExitButton->isVisibleTo(this))
        swapButtons(*ExitButton, *CalcButton);
    CalcButtonClick();
}
