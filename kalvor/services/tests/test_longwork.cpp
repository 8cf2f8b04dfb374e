// Work run off the user-interface thread while a handler waits: where it runs, how its fault
// comes back, the windows painting meanwhile with their input dropped, and the progress
// indicator shown only for work that lasts.

#include "LibCall.h"
#include "LongWork.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <semaphore>
#include <thread>
#include <vector>

using kalvor::ProgressPanel;
using kalvor::WorkStages;

Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::vector<kalvor::WorkPart>)

namespace {

// Counts its paints.
class PaintCounter final : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// Counts how often a widget was shown.
class ShowCounter final : public QObject {
public:
    explicit ShowCounter(QWidget &widget) { widget.installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

// A window with something to click, to type into and to paint, and a progress panel; and
// another window, which does not end the program when closed (a task window beside it).
struct Window {
    QWidget window;
    QPushButton *button = new QPushButton(QStringLiteral("Выход"), &window);
    QLineEdit *edit = new QLineEdit(QStringLiteral("10"), &window);
    PaintCounter *area = new PaintCounter(&window);
    ProgressPanel panel{window, *area};
    QWidget other;
    int clicks = 0;

    Window() {
        window.resize(400, 300);
        button->setGeometry(10, 10, 75, 25);
        edit->setGeometry(100, 10, 65, 21);
        area->setGeometry(10, 50, 380, 240);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.setAttribute(Qt::WA_QuitOnClose, false);
        other.setAttribute(Qt::WA_QuitOnClose, false);
        other.resize(200, 100);
        window.show();
        other.show();
    }

    // The centre of a widget of the window, in the window's coordinates.
    QPoint centreOf(const QWidget *widget) const {
        return widget->mapTo(&window, widget->rect().center());
    }
};

// What the window's notice says to a screen reader, empty while it has none.
QString noticeText(QWidget &window) {
    for (QObject *child : window.children()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child);
        if (iface && iface->role() == QAccessible::Notification)
            return iface->text(QAccessible::Name);
    }
    return QString();
}

// Work that runs until it is asked to stop, telling how far it is on the way, for at most
// 30 seconds; counts its reports.
struct EndlessWork {
    std::atomic<int> reports = 0;
    bool stopped = false;

    void operator()(WorkStages &stages) {
        stages.begin(QStringLiteral("Моделирование переходного процесса"));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (std::int64_t done = 0; std::chrono::steady_clock::now() < end; ++done) {
            ++reports;
            if (stages.advance(done % 1000, 1000)) {
                stopped = true;
                throw kalvor::WorkStopped();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

// How a test stops the work: the button by the mouse as the platform delivers it, the button
// by the keyboard, Escape, closing the working window.
enum class StopBy { Button, ButtonKey, Escape, Closing };

// The keys that an application's filter installed before the work sees, with the object each
// was for: the accessibility bridge's filter is such a one, and hands each key to a screen
// reader. Keeps the keys that `kept` names, as a screen reader keeps its own commands.
class KeyWatcher final : public QObject {
public:
    explicit KeyWatcher(QList<int> kept = {}) : kept_(std::move(kept)) {
        qApp->installEventFilter(this);
    }
    ~KeyWatcher() override { qApp->removeEventFilter(this); }
    KeyWatcher(const KeyWatcher &) = delete;
    KeyWatcher &operator=(const KeyWatcher &) = delete;

    QList<std::pair<QObject *, int>> presses;

protected:
    bool eventFilter(QObject *target, QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        presses.append({target, key});
        return target->isWindowType() && kept_.contains(key);
    }

private:
    QList<int> kept_;
};

} // namespace

class TestLongWork : public QObject {
    Q_OBJECT
private slots:
    // The work runs on a thread of its own; a fault flag that a library call raises there is
    // tested there, comes back as the fault and leaves this thread's flags alone.
    void faultOfTheWorkerComesBack() {
        Window w;
        std::feclearexcept(FE_ALL_EXCEPT);
        std::thread::id workedOn;
        try {
            kalvor::runOffThread(w.panel, [&](WorkStages &) {
                workedOn = std::this_thread::get_id();
                double t[1], x1[1], x2[1];
                kalvor::callLibrary([&] { RK2(0, 1, 2, -1, -1, 5, t, x1, x2); }); // 5 / 0
            });
            QFAIL("no fault");
        } catch (const kalvor::FpError &error) {
            QCOMPARE(error.fault(), kalvor::FpFault::DivisionByZero);
        }
        QVERIFY(workedOn != std::thread::id());
        QVERIFY(workedOn != std::this_thread::get_id());
        QCOMPARE(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);

        const int twice = kalvor::waitForWork(w.panel, [](WorkStages &) { return 21 * 2; });
        QCOMPARE(twice, 42);
    }

    // While the work runs the windows paint, and the panel names the stage after a while;
    // clicks and keys that arrive meanwhile are dropped, not kept for later, except in a modal
    // box opened meanwhile; a window closed meanwhile closes once the work has ended.
    void windowsPaintAndDropInput() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        std::binary_semaphore inputDone(0);
        bool checkedDuringWork = false;
        QTimer::singleShot(0, &w.window, [&] {
            struct Release {
                std::binary_semaphore &gate;
                ~Release() { gate.release(); }
            } release{inputDone};
            const int paints = w.area->paints;
            w.area->update();
            QTRY_VERIFY(w.area->paints > paints);
            QTRY_VERIFY(w.panel.isVisible());
            QCOMPARE(w.panel.stage(), QStringLiteral("Построение графика"));

            QTest::mouseClick(w.button, Qt::LeftButton);
            w.button->setFocus();
            QTest::keyClick(w.button, Qt::Key_Space);
            QTest::keyClicks(w.edit, "5");
            // Closing a window other than the working one and the main window is refused for
            // now, and the work goes on; the window closes once the work has ended.
            QCloseEvent close;
            QCoreApplication::sendEvent(w.other.windowHandle(), &close);
            QVERIFY(w.other.isVisible());

            // A modal box that opens meanwhile takes its input.
            QDialog box(&w.window);
            auto *ok = new QPushButton(QStringLiteral("OK"), &box);
            int okClicks = 0;
            QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
            box.setModal(true);
            box.show();
            QTest::mouseClick(ok, Qt::LeftButton);
            QCOMPARE(okClicks, 1);
            box.close();
            checkedDuringWork = true;
        });
        QStringList observed;
        bool inputCameMeanwhile = false; // recorded on the worker, checked here
        kalvor::runOffThread(
            w.panel,
            [&](WorkStages &stages) {
                stages.begin(QStringLiteral("Построение графика"));
                inputCameMeanwhile = inputDone.try_acquire_for(std::chrono::seconds(20));
            },
            [&](const QString &stage) { observed << stage; });
        QVERIFY(inputCameMeanwhile);
        QVERIFY(checkedDuringWork);
        QCOMPARE(observed, QStringList{"Построение графика"});
        QVERIFY(!w.panel.isVisible());

        QCoreApplication::processEvents();
        QCOMPARE(w.clicks, 0);
        QCOMPARE(w.edit->text(), QStringLiteral("10"));
        QVERIFY(w.window.isVisible());
        QVERIFY(!w.other.isVisible());
        // Input is taken again afterwards.
        QTest::mouseClick(w.button, Qt::LeftButton);
        QCOMPARE(w.clicks, 1);
    }

    void stoppedByTheUser_data() {
        QTest::addColumn<StopBy>("by");
        QTest::newRow("Отменить") << StopBy::Button;
        QTest::newRow("Отменить by Space") << StopBy::ButtonKey;
        QTest::newRow("Escape") << StopBy::Escape;
        QTest::newRow("closing the window") << StopBy::Closing;
    }

    // "Отменить" (by the mouse or, focused, by Space), Escape in the working window and closing
    // that window stop the work at its next report; the stop comes back as WorkStopped and is
    // said to a screen reader. Other clicks and keys in the window are still dropped. A closed
    // window is closed once the work has ended.
    void stoppedByTheUser() {
        QFETCH(StopBy, by);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        EndlessWork work;
        bool workEndedMeanwhile = false;
        QTimer::singleShot(0, &w.window, [&] {
            QTRY_VERIFY(w.panel.isVisible());
            QWindow *platformWindow = w.window.windowHandle();
            QTest::mouseClick(platformWindow, Qt::LeftButton, {}, w.centreOf(w.button));
            QTest::mouseClick(platformWindow, Qt::LeftButton, {}, w.centreOf(w.area));
            QTest::keyClick(w.edit, Qt::Key_Enter);
            QCOMPARE(w.clicks, 0);
            QVERIFY(kalvor::workComputing());
            switch (by) {
            case StopBy::Button:
                QTest::mouseClick(platformWindow, Qt::LeftButton, {},
                                  w.centreOf(w.panel.cancelButton()));
                break;
            case StopBy::ButtonKey:
                QCOMPARE(w.window.focusWidget(), w.panel.cancelButton());
                QTest::keyClick(w.panel.cancelButton(), Qt::Key_Space);
                break;
            case StopBy::Escape:
                QTest::keyClick(w.edit, Qt::Key_Escape);
                break;
            case StopBy::Closing: {
                QCloseEvent close;
                QCoreApplication::sendEvent(platformWindow, &close);
                QVERIFY(w.window.isVisible()); // not while the work runs
                break;
            }
            }
            // The computing thread ends on its own, while this thread still waits here.
            QTRY_VERIFY_WITH_TIMEOUT(!kalvor::workComputing(), 10000);
            workEndedMeanwhile = true;
        });
        QVERIFY_THROWS_EXCEPTION(kalvor::WorkStopped,
                                 kalvor::runOffThread(w.panel, std::ref(work)));
        QVERIFY(workEndedMeanwhile);
        QVERIFY(work.stopped);
        QVERIFY(!w.panel.isVisible());
        QCOMPARE(w.clicks, 0);
        QCOMPARE(w.edit->text(), QStringLiteral("10"));
        QCoreApplication::processEvents();
        QCOMPARE(w.window.isVisible(), by != StopBy::Closing);
        QVERIFY(w.other.isVisible());
        QCOMPARE(noticeText(w.window), QStringLiteral("Расчёт остановлен"));
    }

    // Work that ends as planned, or with a fault, is not said to have stopped.
    void onlyAStopIsSaidToStop() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        kalvor::runOffThread(w.panel, [](WorkStages &stages) {
            stages.begin(QStringLiteral("Построение графика"));
            std::this_thread::sleep_for(std::chrono::milliseconds(kalvor::kProgressDelayMs + 200));
        });
        QCOMPARE(noticeText(w.window), QStringLiteral("Построение графика"));
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, kalvor::runOffThread(w.panel, [](WorkStages &) {
                                     throw std::bad_alloc();
                                 }));
        QCOMPARE(noticeText(w.window), QStringLiteral("Построение графика"));
    }

    // While the panel shows, "Отменить" has the focus, Tab and Shift+Tab keep it there, and
    // other keys do nothing; afterwards the focus is back where it was.
    void cancelHoldsTheFocus() {
        Window w;
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.edit->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(w.edit->hasFocus());
        std::binary_semaphore checked(0);
        QTimer::singleShot(0, &w.window, [&] {
            struct Release {
                std::binary_semaphore &gate;
                ~Release() { gate.release(); }
            } release{checked};
            QTRY_VERIFY(w.panel.isVisible());
            QPushButton *cancel = w.panel.cancelButton();
            QCOMPARE(QApplication::focusWidget(), cancel);
            QVERIFY(cancel->focusPolicy() & Qt::TabFocus);
            for (const auto &[target, key] : {std::pair<QWidget *, int>{cancel, Qt::Key_Tab},
                                              {cancel, Qt::Key_Backtab},
                                              {w.edit, Qt::Key_Tab},
                                              {cancel, Qt::Key_5}}) {
                QTest::keyClick(target, Qt::Key(key));
                QCOMPARE(QApplication::focusWidget(), cancel);
            }
            QCOMPARE(w.edit->text(), QStringLiteral("10"));
        });
        bool stopped = false;
        bool keysCheckedMeanwhile = false; // recorded on the worker, checked here
        kalvor::runOffThread(w.panel, [&](WorkStages &stages) {
            stages.begin(QStringLiteral("Моделирование"));
            keysCheckedMeanwhile = checked.try_acquire_for(std::chrono::seconds(20));
            stopped = stages.stopRequested();
        });
        QVERIFY(keysCheckedMeanwhile);
        QVERIFY(!stopped);
        QCOMPARE(QApplication::focusWidget(), w.edit);
    }

    // A key on its way to the platform window goes on to the filters of the application
    // installed before the work, as the accessibility bridge's is: a screen reader keeps its
    // own commands and answers them meanwhile. A key it gives back reaches the focused control,
    // "Отменить", and is dropped there unless it presses the button.
    void screenReaderGetsTheKeysFirst() {
        Window w;
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        KeyWatcher reader({Qt::Key_T});
        EndlessWork work;
        QTimer::singleShot(0, &w.window, [&] {
            QTRY_VERIFY(w.panel.isVisible());
            QWindow *platformWindow = w.window.windowHandle();
            reader.presses.clear();
            QTest::keyClick(platformWindow, Qt::Key_T); // kept by the reader
            QTest::keyClick(platformWindow, Qt::Key_5); // given back, dropped
            QVERIFY(kalvor::workComputing());
            QCOMPARE(w.edit->text(), QStringLiteral("10"));
            // Given back, it reaches the focused "Отменить" and presses it.
            QTest::keyClick(platformWindow, Qt::Key_Space);
        });
        QVERIFY_THROWS_EXCEPTION(kalvor::WorkStopped,
                                 kalvor::runOffThread(w.panel, std::ref(work)));
        QWindow *platformWindow = w.window.windowHandle();
        QPushButton *cancel = w.panel.cancelButton();
        const QList<std::pair<QObject *, int>> expected = {{platformWindow, Qt::Key_T},
                                                           {platformWindow, Qt::Key_5},
                                                           {platformWindow, Qt::Key_Space}};
        // What the reader saw on the way to the window; the controls' copies do not matter here.
        QList<std::pair<QObject *, int>> toWindow;
        for (const auto &press : reader.presses)
            if (press.first == platformWindow)
                toWindow << press;
        QCOMPARE(toWindow, expected);
        // Only the key that presses the button got past the work's filter to the control.
        QVERIFY(reader.presses.contains(std::pair<QObject *, int>{cancel, Qt::Key_Space}));
        QCOMPARE(reader.presses.size(), expected.size() + 1);
        QCOMPARE(w.edit->text(), QStringLiteral("10"));
    }

    // A plan is followed by its parts in its order, neither fewer nor more.
    void planFollowedByItsPartsInOrder_data() {
        using P = kalvor::WorkPart;
        QTest::addColumn<std::vector<P>>("begun");
        QTest::addColumn<bool>("followed");
        QTest::newRow("its parts in order") << std::vector{P::Series, P::Output, P::Chart} << true;
        QTest::newRow("one left out") << std::vector{P::Series, P::Chart} << false;
        QTest::newRow("one more") << std::vector{P::Series, P::Output, P::Chart, P::Chart} << false;
        QTest::newRow("out of order") << std::vector{P::Output, P::Series, P::Chart} << false;
        QTest::newRow("none") << std::vector<P>{} << false;
    }
    void planFollowedByItsPartsInOrder() {
        QFETCH(std::vector<kalvor::WorkPart>, begun);
        QFETCH(bool, followed);
        const kalvor::WorkPlan plan{{kalvor::WorkPart::Series, 1},
                                    {kalvor::WorkPart::Output, 2},
                                    {kalvor::WorkPart::Chart, 3}};
        QCOMPARE(kalvor::followsPlan(begun, plan), followed);
    }

    // The bar crosses each part of the plan in proportion to its cost; a screen reader reads
    // its value, and the stage as its description; the stop button is named.
    void barFollowsThePlan() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        auto *bar = w.panel.findChild<QProgressBar *>(QStringLiteral("ProgressBar"));
        QVERIFY(bar);
        std::binary_semaphore uiChecked(0);
        std::atomic<int> step = 0;
        QList<std::optional<int>> seen;
        QTimer::singleShot(0, &w.window, [&] {
            struct Release {
                std::binary_semaphore &gate;
                ~Release() { gate.release(); }
            } release{uiChecked};
            QTRY_COMPARE(step.load(), 1);
            QTRY_COMPARE(w.panel.percent(), std::optional(12)); // half of the first quarter
            seen << w.panel.percent();
            QCOMPARE(QAccessible::queryAccessibleInterface(bar)->valueInterface()->currentValue(),
                     QVariant(12));
            QCOMPARE(w.panel.stage(), QStringLiteral("Первая"));
        });
        // Recorded on the worker, checked here.
        bool stopAtHalf = true;
        bool barCheckedMeanwhile = false;
        kalvor::runOffThread(
            w.panel,
            [&](WorkStages &stages) {
                stages.begin(kalvor::WorkPart::Series, QStringLiteral("Первая"));
                stopAtHalf = stages.advance(50, 100);
                step = 1;
                barCheckedMeanwhile = uiChecked.try_acquire_for(std::chrono::seconds(20));
                stages.begin(kalvor::WorkPart::Output, QStringLiteral("Вторая"));
                stages.advance(100, 100);
            },
            {}, kalvor::WorkPlan{{kalvor::WorkPart::Series, 1}, {kalvor::WorkPart::Output, 3}});
        QVERIFY(!stopAtHalf);
        QVERIFY(barCheckedMeanwhile);
        QCOMPARE(seen, (QList<std::optional<int>>{12}));
        QCOMPARE(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Description),
                 QStringLiteral("Вторая"));
        QCOMPARE(w.panel.cancelButton()->text(), QStringLiteral("Отменить"));
        QCOMPARE(
            QAccessible::queryAccessibleInterface(w.panel.cancelButton())->text(QAccessible::Name),
            QStringLiteral("Отменить"));
    }

    // Closing the main window, the one that ends the program, or a request to quit stops the
    // work; once it has ended the request is made again and the program's event loop ends.
    void endingTheProgramStopsTheWork_data() {
        QTest::addColumn<bool>("quitRequest");
        QTest::newRow("closing the main window") << false;
        QTest::newRow("an application quit request") << true;
    }

    void endingTheProgramStopsTheWork() {
        QFETCH(bool, quitRequest);
        Window w;
        QWidget main;
        main.resize(200, 100);
        main.show();
        int mainCloses = 0;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        EndlessWork work;
        bool stoppedWork = false;
        QTimer::singleShot(0, &w.window, [&] {
            try {
                kalvor::runOffThread(w.panel, std::ref(work));
            } catch (const kalvor::WorkStopped &) {
                stoppedWork = true;
            }
        });
        QTimer::singleShot(400, &main, [&] {
            QVERIFY(kalvor::workComputing());
            if (quitRequest) {
                QCoreApplication::quit();
            } else {
                QCloseEvent close;
                QCoreApplication::sendEvent(main.windowHandle(), &close);
                mainCloses += !main.isVisible();
            }
        });
        // What a request that is not made again after the work would leave: a program that
        // does not end; this ends it after 20 seconds, and the test fails.
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(1); });
        const int code = QCoreApplication::exec();
        QCOMPARE(code, 0);
        QVERIFY(stoppedWork);
        QCOMPARE(mainCloses, 0); // refused while the work ran
        QVERIFY(!main.isVisible());
        QVERIFY(!kalvor::workInProgress());
    }

    // Work that ends at once never shows the panel, and says nothing of its stages.
    void shortWorkShowsNoPanel() {
        Window w;
        ShowCounter counter(w.panel);
        kalvor::runOffThread(w.panel, [](WorkStages &stages) { stages.begin("Моделирование"); });
        QCoreApplication::processEvents();
        QCOMPARE(counter.shows, 0);
        QCOMPARE(noticeText(w.window), QString());
    }

    // Once the panel shows, a screen reader is told the stage reached, and each stage begun later.
    void stagesAreAnnouncedWhileThePanelShows() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        std::binary_semaphore firstHeard(0), secondHeard(0);
        QTimer::singleShot(0, &w.window, [&] {
            QTRY_COMPARE(noticeText(w.window), QStringLiteral("Настройка коэффициента усиления"));
            firstHeard.release();
            QTRY_COMPARE(noticeText(w.window), QStringLiteral("Построение графика"));
            secondHeard.release();
        });
        // Recorded on the worker, checked here.
        bool heardFirst = false, heardSecond = false;
        kalvor::runOffThread(w.panel, [&](WorkStages &stages) {
            stages.begin(QStringLiteral("Настройка коэффициента усиления"));
            heardFirst = firstHeard.try_acquire_for(std::chrono::seconds(20));
            stages.begin(QStringLiteral("Построение графика"));
            heardSecond = secondHeard.try_acquire_for(std::chrono::seconds(20));
        });
        QVERIFY(heardFirst);
        QVERIFY(heardSecond);
        QCOMPARE(noticeText(w.window), QStringLiteral("Построение графика"));
        // "Отменить", which has the focus, says the stage too, before what it does.
        QCOMPARE(w.panel.cancelButton()->accessibleDescription(),
                 QStringLiteral("Построение графика. Остановить расчет: окно останется таким, "
                                "каким было до него"));
    }
};

QTEST_MAIN(TestLongWork)
#include "test_longwork.moc"
