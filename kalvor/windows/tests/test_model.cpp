// The gain-tuning simulation window: the tuning of m, the coefficients, the click step by
// step, its failures and its two button states.

#include "LongWork.h"
#include "MemoryBound.h"
#include "Model.h"
#include "PaintBox.h"
#include "SeriesMemory.h"
#include "StageTexts.h"
#include "TimeHistory.h"
#include "Tuning.h"
#include "test_chart_support.h"

#include <QApplication>
#include <QtTest>

#include <chrono>
#include <cmath>
#include <limits>
#include <semaphore>

using namespace charttest;
using kalvor::FpError;
using kalvor::FpFault;
using kalvor::MessageKind;
using kalvor::RecordedMessages;
using kalvor::RecordingCanvas;
using kalvor::SeriesArray;

// Makes the record known to Qt's meta-type system, which test data columns use to hold and fetch
// values; tuningEndsAtThreeQuartersCubed keeps whole records in its table.
Q_DECLARE_METATYPE(TRegulatorData)

namespace {

// The one text expected for each kind of unusable input. It comes as an Error box titled "Error",
// while arithmetic and memory failures come as Fault boxes titled "Kalvor", so the tests tell the
// two paths apart.
const QString kInputMessage = QStringLiteral("Не введено или неверно введено число!");

// The chart that the window must draw for a record and its inputs, from the pure steps.
std::vector<Call> expectedChart(const TRegulatorData &data, double y0, double y1, double t1,
                                int N) {
    // The order follows the data: the start point feeds the tuning, the final m gives the
    // coefficients, and these drive the simulated process that is drawn.
    const kalvor::TuningStart start = kalvor::tuningStart(data, y0, y1);
    const double m = kalvor::tuneGain(data, start, t1, N);
    const kalvor::RegulatorCoefficients c = kalvor::regulatorCoefficients(data, m);
    // N steps have N + 1 points, both ends included: N = 50 needs 51 elements. N must therefore
    // not be negative here.
    std::vector<double> T(N + 1), X1(N + 1), X2(N + 1), U(N + 1), Y(N + 1);
    RK4(N, start.x10, start.x20, -1.5, 0, data.a1, data.a2, c.c0, c.c1, c.c2, t1, X1.data(),
        X2.data(), U.data(), T.data());
    // Fills Y as well as returning the range, so it has to run after RK4 and before the series are
    // handed to the drawing.
    const kalvor::ValueRange range =
        kalvor::tuningOutput(data, N, X1.data(), X2.data(), U.data(), Y.data());
    RecordingCanvas canvas;
    // 593 x 377 is the size of the window's paint box, checked in controls(). The caption is
    // written with the default locale, so the recorded texts match only after initTestCase has set
    // the Russian one.
    kalvor::DrawTimeHistory(
        canvas, 593, 377, t1, N, kalvor::chartSeries(X1.data(), X2.data(), Y.data(), U.data()),
        range.min, range.max,
        kalvor::ChartCaption{"m = " + kalvor::writeNumber(m, QLocale()), 356, 358});
    return canvas.calls;
}

using Window = SimulationWindow<TModelForm>;

} // namespace

// Drives the gain-tuning window through real clicks and compares what it draws with expectedChart,
// which repeats the same computation without the window. The pure steps (coefficients, tuning,
// start values) are checked on their own first, then bad input and arithmetic faults, then the
// ready and done states of the buttons. The last tests follow the work on its own thread: a zero
// timer set before the click runs while the click's handler waits, and from there the test sends
// input or stops the work. SeriesArray's counters show throughout whether arrays were taken or
// left behind.
class TestModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void controls();
    void coefficients();
    void coefficientsWithoutR1();
    void tuningEndsAtThreeQuartersCubed_data();
    void tuningEndsAtThreeQuartersCubed();
    void defaultRunWritesTheFinalGain();
    void inputNotConverted_data();
    void inputNotConverted();
    void faultsBeforeAnyArray_data();
    void faultsBeforeAnyArray();
    void exitAndReopen();
    void closedFromTitleBarWhenDone();
    void newSynthesisChangesNextComputation();
    void computesOffTheThreadDroppingInput();
    void memoryBoundBeforeTheTuning_data();
    void memoryBoundBeforeTheTuning();
    void stoppedLeavesTheWindowAsBefore_data();
    void stoppedLeavesTheWindowAsBefore();
    void closingTheMainWindowEndsTheProgram();
};

namespace {

// Steps of a tuning that lasts: seconds per pass, so that only a stop ends the click soon.
constexpr int kLongN = 20000000;

// How a test stops the computation: "Отменить" by the mouse as the platform delivers it,
// Escape, closing the window from its title bar.
enum class StopBy { Button, Escape, Closing };

// Stops the computation of `form` that runs now, and waits until its thread has ended.
void stopWork(QWidget &form, StopBy by) {
    // Runs from a timer while the click's handler waits, so the panel may not be up yet; the next
    // line keeps events running until it is. A failed QTRY_VERIFY returns from this function only,
    // and the calling test goes on to its own checks.
    auto *panel = form.findChild<kalvor::ProgressPanel *>("ProgressPanel");
    QTRY_VERIFY(panel->isVisible());
    QWidget *cancel = panel->cancelButton();
    switch (by) {
    case StopBy::Button:
        // Sent to the native window and not to the button, so Qt itself finds the widget under the
        // point, as it does for a real click. The position is therefore mapped to the form's
        // coordinates.
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                          cancel->mapTo(&form, cancel->rect().center()));
        break;
    case StopBy::Escape:
        // Goes to whichever widget has the focus at this moment, as a pressed key would, so some
        // widget of the program must have it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        break;
    case StopBy::Closing: {
        // The close request goes to the window handle, the way the platform delivers it, and not
        // through a call of close() on the form.
        QCloseEvent close;
        QCoreApplication::sendEvent(form.windowHandle(), &close);
        break;
    }
    }
    // Waits for the work itself to end, not only for the request to be taken: the callers check
    // the released arrays afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!kalvor::workComputing(), 10000);
}

} // namespace

// Stands outside the unnamed namespace because the macro specializes a Qt template, which must be
// done at global scope; the stop test has a column of this type.
Q_DECLARE_METATYPE(StopBy)

void TestModel::initTestCase() {
    // Sets the decimal comma for the whole run. The expected "m = -8,4375" and the refusal of
    // "10.0" both depend on it.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestModel::controls() {
    Window w;
    QCOMPARE(w.form.windowTitle(),
             QStringLiteral(
                 "Моделирование оптимального процесса настройки коэффициента усиления регулятора"));
    QCOMPARE(w.form.size(), QSize(631 - 8, 480 - 30));
    struct Edit {
        const char *name;
        QString text;
        QRect geometry;
    };
    for (const Edit &e :
         {Edit{"y0Edit", "10", {64, 32, 65, 21}}, Edit{"y1Edit", "3", {200, 32, 65, 21}},
          Edit{"t1Edit", "5", {328, 32, 65, 21}}, Edit{"NEdit", "50", {448, 32, 49, 21}}}) {
        QCOMPARE(w.edit(e.name)->text(), e.text);
        QCOMPARE(w.edit(e.name)->geometry(), e.geometry);
    }
    QCOMPARE(w.button("CalcButton")->text(), QStringLiteral("Рассчитать"));
    QCOMPARE(w.button("ExitButton")->text(), QStringLiteral("Выход"));
    // Both buttons have the same rectangle: one takes the other's place as the window goes from
    // ready to done. A click that arrives late can therefore hit "Выход".
    QCOMPARE(w.button("CalcButton")->geometry(), QRect(520, 32, 75, 25));
    QCOMPARE(w.button("ExitButton")->geometry(), QRect(520, 32, 75, 25));
    QVERIFY(w.ready());
    // The box ends at x = 16 + 593 = 609 and y = 72 + 377 = 449, just inside the 623 x 450 window.
    QCOMPARE(w.pbox()->geometry(), QRect(16, 72, 593, 377));

    struct Label {
        const char *name;
        QString text;
        QPoint position;
    };
    for (const Label &l :
         {Label{"Label1", "Параметры расчета:", {16, 8}}, Label{"Label2", "y(0) =", {24, 40}},
          Label{"Label3", "y'(0) =", {152, 40}}, Label{"Label6", "tкон =", {288, 40}},
          Label{"Label4", "N =", {416, 40}}}) {
        const auto *label = w.form.findChild<QLabel *>(l.name);
        QVERIFY2(label, l.name);
        QCOMPARE(label->text(), l.text);
        QCOMPARE(label->pos(), l.position);
    }
    const auto *heading = w.form.findChild<QLabel *>("Label1");
    QCOMPARE(heading->font().pixelSize(), 12);
    QCOMPARE(heading->palette().color(QPalette::WindowText), kalvor::headingColor());

    // "Рассчитать" comes before the N box; the picture comes last.
    QCOMPARE(tabSequence(w.edit("y0Edit")), QStringList({"y0Edit", "y1Edit", "t1Edit", "CalcButton",
                                                         "NEdit", "ExitButton", "pbox"}));
}

// c0 takes a2, not a1; each coefficient divided by m·r1.
void TestModel::coefficients() {
    // The value 100 for a1 is far from the 3 for a2, so taking the wrong one would change the
    // results plainly. With m = -2 the common divisor m·r1 is -4, and the three expected values
    // are exact in binary.
    TRegulatorData data;
    data.a1 = 100;
    data.a2 = 3;
    data.b0 = 4;
    data.b1 = 5;
    data.r0 = 1;
    data.r1 = 2;
    const kalvor::RegulatorCoefficients c = kalvor::regulatorCoefficients(data, -2);
    QCOMPARE(c.c0, 6.5);   // (1·4 − (3·2)·5) / (−4)
    QCOMPARE(c.c1, 4.25);  // (1·5 + (4 − 5·3)·2) / (−4)
    QCOMPARE(c.c2, -2.75); // ((5·2 − (−2)·1) − 1) / (−4)
}

void TestModel::coefficientsWithoutR1() {
    TRegulatorData data = defaultRecord();
    // The divisor m·r1 becomes zero while the numerator of c0 does not, which is a division by
    // zero. With r0 cleared as well, further down, the numerator is zero too and the fault changes
    // its kind.
    data.r1 = 0;
    try {
        kalvor::regulatorCoefficients(data, -20);
        // Reached only when nothing was thrown; an exception of another type would leave the test
        // and fail it as well.
        QFAIL("no fault");
    } catch (const FpError &error) {
        QCOMPARE(error.fault(), FpFault::DivisionByZero);
    }
    data.r0 = 0; // 0 / 0
    try {
        kalvor::regulatorCoefficients(data, -20);
        QFAIL("no fault");
    } catch (const FpError &error) {
        QCOMPARE(error.fault(), FpFault::InvalidOperation);
    }
}

void TestModel::tuningEndsAtThreeQuartersCubed_data() {
    QTest::addColumn<TRegulatorData>("data");
    QTest::addColumn<double>("y0");
    QTest::addColumn<double>("y1");
    QTest::addColumn<double>("t1");
    QTest::addColumn<int>("N");
    QTest::newRow("default") << defaultRecord() << 10.0 << 3.0 << 5.0 << 50;
    QTest::newRow("another plant and start")
        << synthesis(1, 2, 1, 3, 0.5) << 1.0 << -2.0 << 2.0 << 20;
    // The smallest usable number of steps: the final m must not depend on how finely the process
    // is computed.
    QTest::newRow("one step") << defaultRecord() << 10.0 << 3.0 << 5.0 << 1;
}

// Each iteration takes m to three quarters of itself: −20, −15, −11.25, −8.4375.
void TestModel::tuningEndsAtThreeQuartersCubed() {
    QFETCH(TRegulatorData, data);
    QFETCH(double, y0);
    QFETCH(double, y1);
    QFETCH(double, t1);
    QFETCH(int, N);
    const kalvor::TuningStart start = kalvor::tuningStart(data, y0, y1);
    // Three passes from -20 give -20 · 0.75 · 0.75 · 0.75 = -8.4375. One literal serves all the
    // rows, since neither the plant nor the start, duration or step count shows in the result.
    QCOMPARE(kalvor::tuneGain(data, start, t1, N), -8.4375);
}

void TestModel::defaultRunWritesTheFinalGain() {
    Window w;
    const kalvor::TuningStart start = kalvor::tuningStart(w.data, 10, 3);
    // The tolerances match the digits written: five decimals for x10, six for x20.
    QVERIFY(std::abs(start.x10 - 1.65609) < 1e-5);
    QVERIFY(std::abs(start.x20 - 0.634345) < 1e-6);

    w.calculate();
    QVERIFY(w.messages.boxes.isEmpty());
    QVERIFY(w.done());
    const std::vector<Call> &calls = w.recorder.calls;
    // The caption is also a check of the locale, with a comma in the number. Its place in the
    // recording is used next: the "U" of the legend comes two calls earlier.
    const qsizetype caption = indexOf(calls, textOut(356, 358, "m = -8,4375"));
    QVERIFY(caption > 0);
    QCOMPARE(calls[std::size_t(caption - 2)], textOut(489, 89, "U"));
    QCOMPARE(calls, expectedChart(w.data, 10, 3, 5, 50));
    // The recording shows what was asked for; this pixel of the left axis shows that it also
    // reached the box's image.
    QCOMPARE(w.pbox()->image().pixel(30, 100), qRgb(0, 0, 0));
    // The arrays are released and the wait cursor is gone by the time the click returns.
    QCOMPARE(SeriesArray::alive(), 0);
    QVERIFY(!QApplication::overrideCursor());
}

void TestModel::inputNotConverted_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    // "5,0" is a well-formed number in this locale, but N takes whole numbers only. The next row
    // has the opposite fault: a real number with the wrong separator.
    QTest::newRow("fraction in N") << "NEdit"
                                   << "5,0";
    QTest::newRow("full stop in y(0)") << "y0Edit"
                                       << "10.0";
    QTest::newRow("empty tкон") << "t1Edit"
                                << "";
    QTest::newRow("sign only in y'(0)") << "y1Edit"
                                        << "-";
}

void TestModel::inputNotConverted() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    Window w;
    w.edit(qPrintable(box))->setText(text);
    // obtained() counts on over the whole run, so an unchanged value proves that no array was
    // taken at all; alive() would also be zero after arrays had been taken and released.
    const qint64 obtained = SeriesArray::obtained();
    w.calculate();
    QCOMPARE(w.messages.boxes,
             (QList<RecordedMessages::Box>{{MessageKind::Error, "Error", kInputMessage}}));
    QCOMPARE(SeriesArray::obtained(), obtained);
    QVERIFY(w.recorder.calls.empty());
    QVERIFY(isEmpty(w.pbox()->image()));
    QVERIFY(w.ready());
}

void TestModel::faultsBeforeAnyArray_data() {
    QTest::addColumn<QString>("t1");
    QTest::addColumn<QString>("N");
    QTest::addColumn<double>("r1");
    QTest::addColumn<double>("b0");
    QTest::addColumn<QString>("message");
    // The rows that do not test r1 keep its default, so each row fails for its own reason.
    const double r1 = defaultRecord().r1;
    QTest::newRow("r1 = 0: c0 of the first iteration")
        << "5"
        << "50" << 0.0 << 6.0 << "Floating point division by zero.";
    // The step is tкон / N: 5 / 0 is a division by zero, while 0 / 0 in the next row is an invalid
    // operation.
    QTest::newRow("N = 0: the first RK8 divides by N")
        << "5"
        << "0" << r1 << 6.0 << "Floating point division by zero.";
    QTest::newRow("N = 0 and tкон = 0") << "0"
                                        << "0" << r1 << 6.0 << "Invalid floating point operation.";
    QTest::newRow("N < 0: J = 0, step = m / 0")
        << "5"
        << "-3" << r1 << 6.0 << "Floating point division by zero.";
    QTest::newRow("tкон = 0: J = 0") << "0"
                                     << "50" << r1 << 6.0 << "Floating point division by zero.";
    QTest::newRow("b0 = b1 = 0: D = 0 under a zero numerator")
        << "5"
        << "50" << r1 << 0.0 << "Invalid floating point operation.";
}

// Each ends the click before the arrays are obtained: nothing drawn, buttons unchanged.
void TestModel::faultsBeforeAnyArray() {
    QFETCH(QString, t1);
    QFETCH(QString, N);
    QFETCH(double, r1);
    QFETCH(double, b0);
    QFETCH(QString, message);
    Window w;
    w.data.r1 = r1;
    w.data.b0 = b0;
    // A zero b0 marks the one row that needs b1 cleared too, which saves a column.
    if (b0 == 0)
        w.data.b1 = 0;
    w.edit("t1Edit")->setText(t1);
    w.edit("NEdit")->setText(N);
    const qint64 obtained = SeriesArray::obtained();
    w.calculate();
    QCOMPARE(w.messages.boxes,
             (QList<RecordedMessages::Box>{{MessageKind::Fault, "Kalvor", message}}));
    QCOMPARE(SeriesArray::obtained(), obtained);
    QVERIFY(w.recorder.calls.empty());
    QVERIFY(isEmpty(w.pbox()->image()));
    QVERIFY(w.ready());
    QVERIFY(!QApplication::overrideCursor());
}

void TestModel::exitAndReopen() {
    Window w;
    w.calculate();
    QVERIFY(w.done());
    // "Выход" does three things that are checked here: it hides the window, puts "Рассчитать"
    // back, and leaves an empty picture for the next showing.
    QTest::mouseClick(w.button("ExitButton"), Qt::LeftButton);
    QVERIFY(!w.form.isVisible());
    QVERIFY(w.ready());
    w.form.show();
    QVERIFY(w.button("CalcButton")->isVisible());
    QVERIFY(isEmpty(w.pbox()->image()));
}

void TestModel::closedFromTitleBarWhenDone() {
    Window w;
    w.calculate();
    // Closing from the title bar drops the picture but keeps the done state, so the reopened
    // window still offers "Выход". Only that button brings the window back to ready.
    w.form.close();
    w.form.show();
    QVERIFY(w.done());
    QVERIFY(isEmpty(w.pbox()->image()));
    QTest::mouseClick(w.button("ExitButton"), Qt::LeftButton);
    QVERIFY(w.ready());
    QVERIFY(!w.form.isVisible());
}

void TestModel::newSynthesisChangesNextComputation() {
    Window w;
    w.calculate();
    // A copy, because the recorder's list is cleared and filled again below.
    const std::vector<Call> first = w.recorder.calls;
    // The window has to return to its ready state first, as "Рассчитать" cannot be pressed while
    // "Выход" is in its place.
    QTest::mouseClick(w.button("ExitButton"), Qt::LeftButton);
    w.form.show();

    // The record is changed in place while the window exists: the next click must use the new
    // values, not ones kept from the first.
    w.data = synthesis(1, 2, 1, 3, 0.5);
    w.recorder.calls.clear();
    w.calculate();
    QVERIFY(w.messages.boxes.isEmpty());
    QCOMPARE(w.recorder.calls, expectedChart(w.data, 10, 3, 5, 50));
    QVERIFY(w.recorder.calls != first);
    // The chart differs, yet the caption is the same, since the final m does not depend on the
    // plant.
    QVERIFY(indexOf(w.recorder.calls, textOut(356, 358, "m = -8,4375")) > 0);
}

// The computation runs on another thread through its five stages while the handler waits.
// A second click and Return on "Рассчитать" meanwhile are dropped: one chart is drawn, the
// window is done and stays open (a queued click would land on "Выход" and close it).
void TestModel::computesOffTheThreadDroppingInput() {
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    // Starts at zero, so the worker cannot pass the drawing stage before the timer's code below
    // has sent its input and released it.
    std::binary_semaphore inputDone(0);
    QStringList stages;
    bool offThread = true;
    bool inputCameMeanwhile = false; // recorded on the worker, checked on this thread
    // The observer runs on the worker. What it writes is read only after calculate() has returned,
    // when the work is over, so no lock is needed.
    w.form.setStageObserver([&](const QString &stage) {
        stages << stage;
        offThread = offThread && QThread::currentThread() != qApp->thread();
        // Holding the work here gives the panel time to appear and the input time to arrive before
        // the chart is finished. The wait is bounded: if the release never comes, the worker goes
        // on after 20 seconds and the flag stays false, which fails the test without hanging it.
        if (stage == kalvor::drawingStage())
            inputCameMeanwhile = inputDone.try_acquire_for(std::chrono::seconds(20));
    });
    bool cursorBusy = false;
    QTimer::singleShot(0, &w.form, [&] {
        // The check macros leave the lambda early when they fail. The destructor releases the
        // worker on that path too, not only after the last key.
        struct Release {
            std::binary_semaphore &gate;
            ~Release() { gate.release(); }
        } release{inputDone};
        const QCursor *cursor = QApplication::overrideCursor();
        cursorBusy = cursor && cursor->shape() == Qt::WaitCursor;
        // The indicator names the stage that the work has reached, after a while.
        auto *panel = w.form.findChild<kalvor::ProgressPanel *>("ProgressPanel");
        QVERIFY(panel);
        QTRY_COMPARE(panel->stage(), kalvor::drawingStage());
        QTRY_VERIFY(panel->isVisible());
        QTest::mouseClick(w.button("CalcButton"), Qt::LeftButton);
        QTest::keyClick(w.button("CalcButton"), Qt::Key_Return);
    });
    const qint64 obtained = SeriesArray::obtained();
    w.calculate();
    // Gives any click or key that was queued, and not dropped, its chance to act before the
    // window's state is checked.
    QCoreApplication::processEvents();
    QCOMPARE(stages,
             QStringList({kalvor::tuningStage(1), kalvor::tuningStage(2), kalvor::tuningStage(3),
                          kalvor::simulationStage(), kalvor::drawingStage()}));
    QCOMPARE(kalvor::tuningStage(2),
             QStringLiteral("Настройка коэффициента усиления: проход 2 из 3"));
    QVERIFY(offThread);
    QVERIFY(inputCameMeanwhile);
    QVERIFY(cursorBusy);
    QVERIFY(!w.form.findChild<kalvor::ProgressPanel *>("ProgressPanel")->isVisible());
    QVERIFY(w.messages.boxes.isEmpty());
    // One array each for T, X1, X2, U and Y.
    QCOMPARE(SeriesArray::obtained() - obtained, 5);
    QCOMPARE(w.recorder.calls, expectedChart(w.data, 10, 3, 5, 50));
    QVERIFY(w.done());
    QVERIFY(w.form.isVisible());
}

void TestModel::memoryBoundBeforeTheTuning_data() {
    QTest::addColumn<double>("r1");
    QTest::newRow("2^31 − 1 steps") << defaultRecord().r1;
    QTest::newRow("and r1 = 0, a fault of the first tuning pass") << 0.0;
}

// Five arrays of 2^31 doubles do not fit: "Out of memory." at once, before any tuning pass
// begins, also when the first pass would fault.
void TestModel::memoryBoundBeforeTheTuning() {
    QFETCH(double, r1);
    // The largest int gives 2^31 points, and five arrays of 8-byte values then take 5 · 2^31 · 8
    // bytes = 80 GiB. The test is skipped where that much is available.
    const int N = std::numeric_limits<int>::max();
    if (kalvor::seriesFit(5, N, kalvor::availableMemory()))
        QSKIP("this machine has room for five arrays of 2^31 doubles");
    Window w;
    w.data.r1 = r1;
    w.edit("NEdit")->setText(QString::number(N));
    QStringList stages;
    w.form.setStageObserver([&](const QString &stage) { stages << stage; });
    const qint64 obtained = SeriesArray::obtained();
    w.calculate();
    QCOMPARE(w.messages.boxes,
             (QList<RecordedMessages::Box>{{MessageKind::Fault, "Kalvor", "Out of memory."}}));
    // No stage was reported, so the memory check came before the first pass. With r1 = 0 this is
    // why the message is "Out of memory." and not the division by zero that the pass would raise.
    QCOMPARE(stages, QStringList());
    QCOMPARE(SeriesArray::obtained(), obtained);
    QVERIFY(w.recorder.calls.empty());
    QVERIFY(w.ready());
    QVERIFY(!QApplication::overrideCursor());
}

void TestModel::stoppedLeavesTheWindowAsBefore_data() {
    QTest::addColumn<StopBy>("by");
    QTest::newRow("Отменить") << StopBy::Button;
    QTest::newRow("Escape") << StopBy::Escape;
    QTest::newRow("closing the window") << StopBy::Closing;
}

// A stop in the first tuning pass ends the click at once: the window is as it was before the
// click (the picture, its words, the texts, the buttons), no box, nothing left obtained. A
// window closed meanwhile is hidden once the work has stopped.
void TestModel::stoppedLeavesTheWindowAsBefore() {
    QFETCH(StopBy, by);
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    {
        // What an earlier click left on the box.
        auto drawing = w.pbox()->beginDrawing();
        // The enclosing block ends the drawing before the image is copied below, so the copy holds
        // the finished rectangle.
        drawing.canvas().setBrushColor(kalvor::colors::green);
        drawing.canvas().FillRect(10, 20, 200, 100);
    }
    w.pbox()->describePicture(QStringLiteral("Рисунок прежнего расчета"));
    w.edit("NEdit")->setText(QString::number(kLongN));
    // The focus is placed on purpose, so that the last check can tell whether it came back here
    // after the stop.
    w.button("CalcButton")->setFocus();
    // Held by value: later drawing on the box does not change this copy.
    const QImage picture = w.pbox()->image();
    QStringList texts;
    for (const char *name : {"y0Edit", "y1Edit", "t1Edit", "NEdit"})
        texts << w.edit(name)->text();
    QStringList stages;
    w.form.setStageObserver([&](const QString &stage) { stages << stage; });

    // Has to be set before calculate(), which returns only when the work has ended; the stop is
    // sent from inside that wait.
    QTimer::singleShot(0, &w.form, [&] { stopWork(w.form, by); });
    w.calculate();
    QCoreApplication::processEvents();

    // Only the first pass was reported, so the stop took effect within it and no later pass began.
    QCOMPARE(stages, QStringList{kalvor::tuningStage(1)});
    QVERIFY(w.messages.boxes.isEmpty());
    QVERIFY(w.recorder.calls.empty());
    QCOMPARE(SeriesArray::alive(), 0);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(w.ready());
    QVERIFY(!kalvor::workInProgress());
    QStringList textsAfter;
    for (const char *name : {"y0Edit", "y1Edit", "t1Edit", "NEdit"})
        textsAfter << w.edit(name)->text();
    QCOMPARE(textsAfter, texts);
    // A closed window loses its picture, as closedFromTitleBarWhenDone shows, so the checks of
    // picture and focus apply only to the other two ways of stopping.
    if (by == StopBy::Closing) {
        QVERIFY(!w.form.isVisible());
        return;
    }
    QVERIFY(w.form.isVisible());
    QCOMPARE(w.pbox()->image(), picture);
    QCOMPARE(w.pbox()->accessibleDescription(), QStringLiteral("Рисунок прежнего расчета"));
    QCOMPARE(QApplication::focusWidget(), w.button("CalcButton"));
}

// Closing the main window from its title bar while the gain-tuning window computes stops the
// computation and ends the program as "Выход" does: the event loop ends, every window hidden.
void TestModel::closingTheMainWindowEndsTheProgram() {
    RecordedMessages messages;
    TMainForm main(messages);
    TModelForm model(main.regulatorData(), messages);
    main.setTaskWindows(nullptr, nullptr, &model);
    main.show();
    // Runs the synthesis first, so the record that the tuning window shares with the main window
    // holds its results before the computation starts.
    QTest::mouseClick(main.findChild<QPushButton *>("GetCoefButton"), Qt::LeftButton);
    model.show();
    model.findChild<QLineEdit *>("NEdit")->setText(QString::number(kLongN));
    QVERIFY(QTest::qWaitForWindowExposed(&model));
    bool closedDuringWork = false;
    // Both timers fire only inside exec() below, so the click and its long wait are nested in the
    // program's event loop, as they are for a user.
    QTimer::singleShot(0, &model, [&] {
        QTest::mouseClick(model.findChild<QPushButton *>("CalcButton"), Qt::LeftButton);
    });
    // Half a second lets the computation get under way. The flag records that it really was
    // running when the close request came, since otherwise the test would prove nothing about
    // stopping.
    QTimer::singleShot(500, &main, [&] {
        closedDuringWork = kalvor::workComputing();
        QCloseEvent close;
        QCoreApplication::sendEvent(main.windowHandle(), &close);
    });
    // A request that were lost would leave the program running: this ends the loop after 30
    // seconds instead, and the test fails.
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(1); });
    // A result of 0 means that closing the window ended the loop; the emergency timer would give
    // 1.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(closedDuringWork);
    QVERIFY(!main.isVisible());
    QVERIFY(!model.isVisible());
    QVERIFY(messages.boxes.isEmpty());
    QCOMPARE(SeriesArray::alive(), 0);
}

QTEST_MAIN(TestModel)
#include "test_model.moc"
