// Work run off the user-interface thread while a handler waits: where it runs, how its fault
// comes back, the windows painting meanwhile with their input dropped, and the progress
// indicator shown only for work that lasts.

#include "LibCall.h"
#include "LongWork.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cfenv>
#include <chrono>
#include <semaphore>
#include <thread>

using kalvor::ProgressPanel;
using kalvor::WorkStages;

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

// A window with something to click, to type into and to paint, and a progress panel.
struct Window {
    QWidget window;
    QPushButton *button = new QPushButton(QStringLiteral("Выход"), &window);
    QLineEdit *edit = new QLineEdit(QStringLiteral("10"), &window);
    PaintCounter *area = new PaintCounter(&window);
    ProgressPanel panel{window, *area};
    int clicks = 0;

    Window() {
        window.resize(400, 300);
        button->setGeometry(10, 10, 75, 25);
        edit->setGeometry(100, 10, 65, 21);
        area->setGeometry(10, 50, 380, 240);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
    }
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
    // clicks, keys and a close request that arrive meanwhile are dropped, not kept for later,
    // except in a modal box opened meanwhile.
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
            QCloseEvent close;
            QCoreApplication::sendEvent(w.window.windowHandle(), &close);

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
        kalvor::runOffThread(
            w.panel,
            [&](WorkStages &stages) {
                stages.begin(QStringLiteral("Построение графика"));
                QVERIFY(inputDone.try_acquire_for(std::chrono::seconds(20)));
            },
            [&](const QString &stage) { observed << stage; });
        QVERIFY(checkedDuringWork);
        QCOMPARE(observed, QStringList{"Построение графика"});
        QVERIFY(!w.panel.isVisible());

        QCoreApplication::processEvents();
        QCOMPARE(w.clicks, 0);
        QCOMPARE(w.edit->text(), QStringLiteral("10"));
        QVERIFY(w.window.isVisible());
        // Input is taken again afterwards.
        QTest::mouseClick(w.button, Qt::LeftButton);
        QCOMPARE(w.clicks, 1);
    }

    // Work that ends at once never shows the panel.
    void shortWorkShowsNoPanel() {
        Window w;
        ShowCounter counter(w.panel);
        kalvor::runOffThread(w.panel, [](WorkStages &stages) { stages.begin("Моделирование"); });
        QCoreApplication::processEvents();
        QCOMPARE(counter.shows, 0);
    }
};

QTEST_MAIN(TestLongWork)
#include "test_longwork.moc"
