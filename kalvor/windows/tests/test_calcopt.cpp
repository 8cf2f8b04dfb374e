// The optimal control window: its controls, its click step by step, its failures and its
// two button states.

#include "CalcOpt.h"
#include "MemoryBound.h"
#include "OptimalControl.h"
#include "PaintBox.h"
#include "SeriesMemory.h"
#include "StageTexts.h"
#include "TimeHistory.h"
#include "test_chart_support.h"

#include <QtTest>

#include <chrono>
#include <semaphore>

#include <cmath>
#include <memory>

using namespace charttest;
using kalvor::MessageKind;
using kalvor::RecordedMessages;
using kalvor::RecordingCanvas;
using kalvor::SeriesArray;
namespace colors = kalvor::colors;

namespace {

// The single text expected for each row of inputNotConverted, whichever box holds the bad input.
const QString kInputMessage = QStringLiteral("Не введено или неверно введено число!");

// Records every box with whether the busy cursor was still up when it was shown.
class CursorCheckingMessages final : public kalvor::MessageSink {
public:
    // Stands in for the real message boxes: the box is stored and control returns at once, so a
    // test never waits for someone to press OK.
    void show(MessageKind kind, const QString &text) override {
        boxes.append({kind, kalvor::captionOf(kind), text});
        // The flag is sticky: one box shown under an override cursor leaves it true whatever later
        // boxes find, so a test can check it once after the click.
        cursorUp = cursorUp || QApplication::overrideCursor() != nullptr;
    }
    QList<RecordedMessages::Box> boxes;
    bool cursorUp = false;
};

// The chart that the window must draw for a record and its inputs, drawn here from the
// pure computations.
std::vector<Call> expectedChart(const TRegulatorData &data, double y0, double y1, double t1,
                                int N) {
    const kalvor::OptimalLoop loop = kalvor::optimalLoop(data, y0, y1);
    // N steps have N + 1 samples, both ends included: N = 50 needs 51 places in each array.
    std::vector<double> T(N + 1), X1(N + 1), X2(N + 1), Y(N + 1), U(N + 1);
    // The states must be computed before the next call, which derives Y and U from them. The
    // loop's coefficients go in negated.
    RK2(N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, t1, T.data(), X1.data(), X2.data());
    // The returned range scales the value axis below, so it has to come from the same samples that
    // are drawn.
    const kalvor::ValueRange range =
        kalvor::optimalOutputAndControl(data, loop, N, X1.data(), X2.data(), Y.data(), U.data());
    RecordingCanvas canvas;
    // 593 x 377 is the size of the paint box checked in controls(). The drawing goes to a
    // recording canvas, so charts are compared call by call and not by pixels.
    kalvor::DrawTimeHistory(canvas, 593, 377, t1, N,
                            kalvor::chartSeries(X1.data(), X2.data(), Y.data(), U.data()),
                            range.min, range.max);
    return canvas.calls;
}

using Window = SimulationWindow<TCalcOptForm, CursorCheckingMessages>;

} // namespace

// Qt Test runs initTestCase() first and then the slots in the order declared. A slot ending in
// _data only supplies rows: its namesake runs once per row, with a new window each time.
class TestCalcOpt : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void controls();
    void defaultLoop();
    void defaultRunDrawsAndSwapsButtons();
    void inputNotConverted_data();
    void inputNotConverted();
    void faults_data();
    void faults();
    void outOfMemory();
    void enterPressesTheFocusedButton();
    void exitAndReopen();
    void closedFromTitleBarWhenDone();
    void newSynthesisChangesNextComputation();
    void stoppedLeavesTheWindowAsBefore_data();
    void stoppedLeavesTheWindowAsBefore();
};

void TestCalcOpt::initTestCase() {
    // Must come before any window is made. The Russian locale has a decimal comma, so "3.5" is
    // refused as input and the chart's labels read "1,01".
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestCalcOpt::controls() {
    Window w;
    QCOMPARE(w.form.windowTitle(),
             QStringLiteral(
                 "Расчет оптимально-управляющего сигнала и оптимального переходного процесса"));
    QCOMPARE(w.form.size(), QSize(617 - 8, 480 - 30));

    struct Edit {
        const char *name;
        QString text;
        QRect geometry;
    };
    for (const Edit &e :
         {Edit{"y0Edit", "10", {56, 32, 65, 21}}, Edit{"y1Edit", "3", {192, 32, 65, 21}},
          Edit{"t1Edit", "5", {320, 32, 65, 21}}, Edit{"NEdit", "50", {440, 32, 49, 21}}}) {
        QCOMPARE(w.edit(e.name)->text(), e.text);
        QCOMPARE(w.edit(e.name)->geometry(), e.geometry);
    }
    QCOMPARE(w.button("CalcButton")->text(), QStringLiteral("Рассчитать"));
    QCOMPARE(w.button("ExitButton")->text(), QStringLiteral("Выход"));
    QCOMPARE(w.button("CalcButton")->geometry(), QRect(512, 32, 75, 25));
    // Both buttons have the same rectangle, so the window can offer only one of them at a time;
    // ready() and done() tell which.
    QCOMPARE(w.button("ExitButton")->geometry(), QRect(512, 32, 75, 25));
    QVERIFY(w.ready());
    // The box fits the form's 609 x 450 closely: 8 + 593 = 601 leaves 8 pixels on the right, and
    // 72 + 377 = 449 leaves one below.
    QCOMPARE(w.pbox()->geometry(), QRect(8, 72, 593, 377));
    QVERIFY(isEmpty(w.pbox()->image()));

    struct Label {
        const char *name;
        QString text;
        QPoint position;
    };
    for (const Label &l :
         {Label{"Label1", "Параметры расчета:", {8, 8}}, Label{"Label2", "y(0) =", {16, 40}},
          Label{"Label3", "y'(0) =", {144, 40}}, Label{"Label6", "tкон =", {280, 40}},
          Label{"Label4", "N =", {408, 40}}}) {
        const auto *label = w.form.findChild<QLabel *>(l.name);
        // findChild() gives null when no label has that name. The check ends the test with the
        // name in its report before the pointer is used.
        QVERIFY2(label, l.name);
        QCOMPARE(label->text(), l.text);
        QCOMPARE(label->pos(), l.position);
    }
    const auto *heading = w.form.findChild<QLabel *>("Label1");
    QCOMPARE(heading->font().pixelSize(), 12);
    QCOMPARE(heading->palette().color(QPalette::WindowText), kalvor::headingColor());

    // Both buttons belong to the tab order although they share one place, so the order holds in
    // either button state.
    QCOMPARE(tabSequence(w.edit("y0Edit")), QStringList({"y0Edit", "y1Edit", "t1Edit", "NEdit",
                                                         "CalcButton", "ExitButton", "pbox"}));
}

// The default inputs: the values of the worked example.
void TestCalcOpt::defaultLoop() {
    const kalvor::OptimalLoop loop = kalvor::optimalLoop(defaultRecord(), 10, 3);
    // Relative tolerance suited to expected values written with six significant digits. For beta0,
    // the square root of 14.4 is 3.794733; it differs from 3.79473 by about 3e-6, and about 1.9e-5
    // is allowed.
    auto about = [](double value, double expected) {
        return std::abs(value - expected) <= 5e-6 * std::abs(expected);
    };
    QVERIFY(about(loop.beta0, 3.79473));
    // QCOMPARE compares doubles to about twelve digits, so this holds beta0 far more tightly than
    // the six-digit check above.
    QCOMPARE(loop.beta0, std::sqrt(14.4));
    QVERIFY(about(loop.beta1, 2.80017));
    QVERIFY(about(loop.e, 5.71998));
    QVERIFY(about(loop.D, 34.3578));
    QVERIFY(about(loop.x10, 1.65609));
    QVERIFY(about(loop.x20, 0.634345));

    // With N = 0 there is one sample, the initial state, so arrays of length 1 suffice and no
    // integration is needed.
    std::vector<double> X1{loop.x10}, X2{loop.x20}, Y(1), U(1);
    kalvor::optimalOutputAndControl(defaultRecord(), loop, 0, X1.data(), X2.data(), Y.data(),
                                    U.data());
    // The output computed back from the initial states must return the y(0) that was put in. With
    // b0 = 6 and b1 = 0.1, 6 · 1.65609 + 0.1 · 0.634345 is about 9.99997, which is 10 within the
    // rounding of those digits.
    QVERIFY(std::abs(Y[0] - 10) < 1e-12);
    QVERIFY(about(U[0], -1.50657));
}

void TestCalcOpt::defaultRunDrawsAndSwapsButtons() {
    Window w;
    w.calculate();
    QVERIFY(w.messages.boxes.isEmpty());
    QVERIFY(w.done());
    QCOMPARE(w.recorder.calls, expectedChart(w.data, 10, 3, 5, 50));
    // Skips the first 15 texts and compares the 13 left: multiples of 1,01 up to 10,1, with one
    // step below zero.
    QCOMPARE(textsOnly(texts(w.recorder.calls)).mid(4 + 11),
             QStringList({"0", "0", "1,01", "-1,01", "2,02", "3,03", "4,04", "5,05", "6,06", "7,07",
                          "8,08", "9,09", "10,1"}));
    // On the box: the white background, the black left axis, the legend square of X1.
    const QImage &image = w.pbox()->image();
    // The axis lies at 5 % of the width: 0.05 · 593 = 29.65, drawn at x = 30.
    QCOMPARE(image.pixel(30, 100), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(474, 30), qRgb(0, 128, 0));
    QCOMPARE(image.pixel(479, 35), qRgb(255, 255, 255));
    // The last pixel of the 593 x 377 box, which shows that the background reaches the far corner.
    QCOMPARE(image.pixel(592, 376), qRgb(255, 255, 255));
    // No series may outlive the click, even one that succeeds.
    QCOMPARE(SeriesArray::alive(), 0);
    QVERIFY(!w.messages.cursorUp);
    QVERIFY(!QApplication::overrideCursor());
}

void TestCalcOpt::inputNotConverted_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty y(0)") << "y0Edit"
                                << "";
    // Would be a number in a locale with a decimal point; here the comma is the separator.
    QTest::newRow("full stop in y'(0)") << "y1Edit"
                                        << "3.5";
    QTest::newRow("letters in tкон") << "t1Edit"
                                     << "пять";
    // A whole value is still refused when written with a fraction, since N is read as an integer.
    QTest::newRow("fraction in N") << "NEdit"
                                   << "5,0";
    // The largest 32-bit signed integer is 2147483647.
    QTest::newRow("N beyond 32 bits") << "NEdit"
                                      << "3000000000";
    QTest::newRow("negative N") << "NEdit"
                                << "-1";
    // The text is one blank, not an empty string as in the first row.
    QTest::newRow("empty N") << "NEdit"
                             << " ";
}

// The input message and nothing else: nothing obtained, nothing drawn, buttons unchanged.
void TestCalcOpt::inputNotConverted() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    Window w;
    w.edit(qPrintable(box))->setText(text);
    // The counter belongs to the class and keeps running from test to test, so only its difference
    // across the click means anything.
    const qint64 obtained = SeriesArray::obtained();
    w.calculate();
    QCOMPARE(w.messages.boxes,
             (QList<RecordedMessages::Box>{{MessageKind::Error, "Error", kInputMessage}}));
    QCOMPARE(SeriesArray::obtained(), obtained);
    QVERIFY(w.recorder.calls.empty());
    QVERIFY(isEmpty(w.pbox()->image()));
    QVERIFY(w.ready());
    QVERIFY(!w.messages.cursorUp);
}

void TestCalcOpt::faults_data() {
    QTest::addColumn<QString>("y0");
    QTest::addColumn<QString>("y1");
    QTest::addColumn<QString>("t1");
    QTest::addColumn<QString>("N");
    QTest::addColumn<double>("q");
    QTest::addColumn<double>("b0");
    QTest::addColumn<double>("b1");
    QTest::addColumn<QString>("message");
    // A value of -1 gives no count: faults() then checks the last recorded calls instead.
    QTest::addColumn<int>("drawn"); // operations of the chart before the fault
    // A nonzero tкон over zero steps, 5 / 0, is a division by zero, while 0 / 0 in the next row is
    // an invalid operation. The two have different messages.
    QTest::newRow("N = 0: RK2 divides by N")
        << "10"
        << "3"
        << "5"
        << "0" << 0.15 << 6.0 << 0.1 << "Floating point division by zero." << 0;
    QTest::newRow("N = 0 and tкон = 0")
        << "10"
        << "3"
        << "0"
        << "0" << 0.15 << 6.0 << 0.1 << "Invalid floating point operation." << 0;
    QTest::newRow("negative weight: square root of a negative number")
        << "10"
        << "3"
        << "5"
        << "50" << -10.0 << 6.0 << 0.1 << "Invalid floating point operation." << 0;
    QTest::newRow("b0 = b1 = 0: D = 0 and a zero numerator")
        << "10"
        << "3"
        << "5"
        << "50" << 0.15 << 0.0 << 0.0 << "Invalid floating point operation." << 0;
    // The step is -1e5 / 50 = -2000. Over steps that large the computed states grow from one to
    // the next until a double can't hold them.
    QTest::newRow("states beyond the double range")
        << "10"
        << "3"
        << "-1e5"
        << "50" << 0.15 << 6.0 << 0.1 << "Floating point overflow." << 0;
    // The largest double is about 1.8e308. The text is a well-formed number, so this ends as an
    // overflow fault and not with the input message.
    QTest::newRow("y(0) beyond the double range")
        << "1e400"
        << "3"
        << "5"
        << "50" << 0.15 << 6.0 << 0.1 << "Floating point overflow." << 0;
    // All samples being 0, the smallest and largest values coincide and the value axis has no
    // extent to divide by. The 26 operations made before that stay on the box.
    QTest::newRow("every sample 0: chart ends after its vertical grid")
        << "0"
        << "0"
        << "5"
        << "50" << 0.15 << 6.0 << 0.1 << "Invalid floating point operation." << 26;
    // The box, the grid and the axes, then the first segment of X1 divides 0 by 0.
    QTest::newRow("tкон = 0: chart ends at its first segment")
        << "10"
        << "3"
        << "0"
        << "50" << 0.15 << 6.0 << 0.1 << "Invalid floating point operation." << -1;
}

// Each fault ends the click with its box; the series obtained are freed, the buttons stay.
void TestCalcOpt::faults() {
    QFETCH(QString, y0);
    QFETCH(QString, y1);
    QFETCH(QString, t1);
    QFETCH(QString, N);
    QFETCH(double, q);
    QFETCH(double, b0);
    QFETCH(double, b1);
    QFETCH(QString, message);
    QFETCH(int, drawn);
    Window w;
    w.data.q = q;
    w.data.b0 = b0;
    w.data.b1 = b1;
    w.edit("y0Edit")->setText(y0);
    w.edit("y1Edit")->setText(y1);
    w.edit("t1Edit")->setText(t1);
    w.edit("NEdit")->setText(N);
    const qint64 obtained = SeriesArray::obtained();
    w.calculate();
    QCOMPARE(w.messages.boxes,
             (QList<RecordedMessages::Box>{{MessageKind::Fault, "Kalvor", message}}));
    QVERIFY(!w.messages.cursorUp);
    QVERIFY(w.ready());
    QCOMPARE(SeriesArray::alive(), 0);
    // y(0) is read before anything is obtained; every other fault comes after the five.
    QCOMPARE(SeriesArray::obtained() - obtained, y0 == "1e400" ? 0 : 5);
    // The tail of the calls shows where the drawing stopped: a horizontal line to x = 563, which
    // is 0.95 · 593 rounded, then the move to the first sample and the green pen, with no segment
    // after it.
    if (drawn >= 0) {
        QCOMPARE(w.recorder.calls.size(), std::size_t(drawn));
    } else {
        const std::vector<Call> &calls = w.recorder.calls;
        QCOMPARE(calls.back(), pen(colors::green));
        QCOMPARE(calls[calls.size() - 2].op, Op::MoveTo);
        QCOMPARE(calls[calls.size() - 3], lineTo(563, calls[calls.size() - 4].b));
    }
    // A fault during the drawing leaves the part already drawn on the box; an earlier fault leaves
    // the box empty.
    QCOMPARE(isEmpty(w.pbox()->image()), drawn == 0);
}

// More steps than memory: refused before anything is obtained.
void TestCalcOpt::outOfMemory() {
    // N + 1 = 2^31 samples of 8 bytes make 16 GiB an array, 80 GiB for the five. The sample count
    // itself no longer fits an int.
    const int N = std::numeric_limits<int>::max();
    // Where the five arrays do fit, there is no fault to test and the run would be very long, so
    // the test is skipped.
    if (kalvor::seriesFit(5, N, kalvor::availableMemory()))
        QSKIP("this machine has room for five arrays of 2^31 doubles");
    Window w;
    w.edit("NEdit")->setText(QString::number(N));
    const qint64 obtained = SeriesArray::obtained();
    w.calculate();
    QCOMPARE(w.messages.boxes,
             (QList<RecordedMessages::Box>{{MessageKind::Fault, "Kalvor", "Out of memory."}}));
    QCOMPARE(SeriesArray::obtained(), obtained);
    QVERIFY(w.recorder.calls.empty());
    QVERIFY(w.ready());
}

// Return on "Рассчитать" computes, the keypad's Enter on "Выход" closes.
void TestCalcOpt::enterPressesTheFocusedButton() {
    Window w;
    QTest::keyClick(w.button("CalcButton"), Qt::Key_Return);
    QVERIFY(w.done());
    QCOMPARE(w.recorder.calls, expectedChart(w.data, 10, 3, 5, 50));
    // The keypad's Enter is a different key code from Return, so it is tried separately.
    QTest::keyClick(w.button("ExitButton"), Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(w.ready());
    QVERIFY(!w.form.isVisible());
}

// "Выход" returns to the ready state and closes; reopened, the box is empty and the texts
// stay.
void TestCalcOpt::exitAndReopen() {
    Window w;
    w.edit("y0Edit")->setText("7");
    w.calculate();
    QVERIFY(w.done());
    QVERIFY(!isEmpty(w.pbox()->image()));
    QTest::mouseClick(w.button("ExitButton"), Qt::LeftButton);
    QVERIFY(w.messages.boxes.isEmpty());
    QVERIFY(!w.form.isVisible());
    QVERIFY(w.ready());
    // Closing only hides the form. The same object is shown again, which is why the text typed
    // earlier is still there while the picture is gone.
    w.form.show();
    QVERIFY(w.button("CalcButton")->isVisible());
    QVERIFY(isEmpty(w.pbox()->image()));
    QCOMPARE(w.edit("y0Edit")->text(), QStringLiteral("7"));
}

// Closed from the title bar in the done state, the window comes back offering "Выход".
void TestCalcOpt::closedFromTitleBarWhenDone() {
    Window w;
    w.calculate();
    QVERIFY(w.done());
    // Closing this way doesn't go through the exit button, so the done state remains, though the
    // picture is cleared just as in exitAndReopen().
    w.form.close();
    QVERIFY(!w.form.isVisible());
    w.form.show();
    QVERIFY(w.done());
    QVERIFY(isEmpty(w.pbox()->image()));
    QTest::mouseClick(w.button("ExitButton"), Qt::LeftButton);
    QVERIFY(w.ready());
}

// The record is read at each click.
void TestCalcOpt::newSynthesisChangesNextComputation() {
    Window w;
    w.calculate();
    // A copy, because the recorder is cleared before the second click.
    const std::vector<Call> first = w.recorder.calls;
    QTest::mouseClick(w.button("ExitButton"), Qt::LeftButton);
    w.form.show();

    w.data = synthesis(1, 2, 1, 3, 0.5);
    // The recorder adds up the calls of successive clicks; without this the second chart would be
    // compared together with the first.
    w.recorder.calls.clear();
    w.calculate();
    QVERIFY(w.messages.boxes.isEmpty());
    QCOMPARE(w.recorder.calls, expectedChart(w.data, 10, 3, 5, 50));
    // Guards against a comparison that passes because the new record had no effect on either
    // chart.
    QVERIFY(w.recorder.calls != first);
}

// Each row names the stage to stop in. 20000000 steps take about 800 MB for five arrays of
// doubles; the chart's row needs far fewer, since its series must be finished before the drawing
// begins.
void TestCalcOpt::stoppedLeavesTheWindowAsBefore_data() {
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("N");
    // Enough steps for the library to report and for the chart's loops to check at least once
    // after the press.
    QTest::newRow("in the series") << kalvor::simulationStage() << "20000000";
    QTest::newRow("in the chart") << kalvor::drawingStage() << "300000";
}

// "Отменить" pressed as a stage begins stops the click within that stage: the picture drawn
// by the click before, and its words, stay; the texts and the buttons are as before; no box.
void TestCalcOpt::stoppedLeavesTheWindowAsBefore() {
    QFETCH(QString, stage);
    QFETCH(QString, N);
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    // An earlier click that the chart's fault ended left the start of a chart.
    w.edit("y0Edit")->setText("0");
    w.edit("y1Edit")->setText("0");
    w.calculate();
    QCOMPARE(w.messages.boxes.size(), 1);
    QVERIFY(w.ready());
    // Kept for comparison after the stopped click. A partial chart is used so that a picture
    // wrongly cleared or redrawn would show.
    const QImage picture = w.pbox()->image();
    QVERIFY(!isEmpty(picture));
    const QString words = w.pbox()->accessibleDescription();
    w.recorder.calls.clear();

    w.edit("y0Edit")->setText("10");
    w.edit("y1Edit")->setText("3");
    w.edit("NEdit")->setText(N);
    // Holds the worker at the start of the stage until the press has been made, so the stage can't
    // finish before it is told to stop.
    std::binary_semaphore pressed(0);
    bool pressedMeanwhile = false; // recorded on the worker, checked on this thread
    QStringList stages;
    w.form.setStageObserver([&](const QString &begun) {
        stages << begun;
        // Earlier stages run on undisturbed: the chart's row lets the series be computed in full
        // first.
        if (begun != stage)
            return;
        // The observer runs on the worker, but widgets may be touched only on the form's thread.
        // The queued call is carried out there by the event loop, which has to keep running while
        // the click computes.
        QMetaObject::invokeMethod(
            &w.form,
            [&] {
                QTest::mouseClick(
                    w.form.findChild<kalvor::ProgressPanel *>("ProgressPanel")->cancelButton(),
                    Qt::LeftButton);
                pressed.release();
            },
            Qt::QueuedConnection);
        // The time limit keeps a press that never arrives from blocking the worker for good; the
        // flag then stays false and the check after the click fails.
        pressedMeanwhile = pressed.try_acquire_for(std::chrono::seconds(20));
    });
    w.calculate();

    QVERIFY(pressedMeanwhile);
    // No further stage may begin once the press is made.
    QCOMPARE(stages.last(), stage);
    // Still the one box of the first click, so the stopped click added none.
    QCOMPARE(w.messages.boxes.size(), 1);
    QCOMPARE(w.pbox()->image(), picture);
    QCOMPARE(w.pbox()->accessibleDescription(), words);
    QCOMPARE(w.edit("y0Edit")->text(), QStringLiteral("10"));
    QCOMPARE(w.edit("NEdit")->text(), N);
    QVERIFY(w.ready());
    QCOMPARE(SeriesArray::alive(), 0);
    QVERIFY(!QApplication::overrideCursor());
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCalcOpt)
#include "test_calcopt.moc"
