// The paint box: a paint handler draws the whole box anew at every paint; without one,
// the box keeps what was drawn on it until its window is closed.
#include "Canvas.h"
#include "PaintBox.h"

#include <QTest>
#include <QWidget>

using kalvor::Canvas;
using kalvor::PaintBox;

class TestDCurvePaintBox : public QObject {
    Q_OBJECT
private slots:
    void handlerDrawsEveryPaintOnAnEmptyBox() {
        QWidget window;
        window.resize(200, 150);
        auto *box = new PaintBox(&window, 10, 20, 120, 90);
        int paints = 0;
        QSize seen;
        box->setPaintHandler([&](Canvas &canvas, int width, int height) {
            ++paints;
            seen = QSize(width, height);
            canvas.setBrushColor(kalvor::colors::blue);
            // A square that moves one step right at every paint.
            canvas.FillRect(10 * paints, 0, 10 * paints + 10, 10);
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(paints > 0);
        QCOMPARE(seen, QSize(120, 90));
        QCOMPARE(box->geometry(), QRect(10, 20, 120, 90));

        const int before = paints;
        box->repaint();
        QCOMPARE(paints, before + 1);
        const int x = 10 * paints;
        QCOMPARE(box->image().pixelColor(x, 5), kalvor::colors::blue);
        // The square of the paint before is gone: every paint starts from an empty box.
        QCOMPARE(box->image().pixelColor(x - 5, 5).alpha(), 0);
        QCOMPARE(box->image().pixelColor(x + 10, 5).alpha(), 0);
    }

    void handlerThatStopsEarlyShowsWhatItDrew() {
        QWidget window;
        auto *box = new PaintBox(&window, 0, 0, 50, 50);
        box->setPaintHandler([](Canvas &canvas, int, int) {
            canvas.setBrushColor(kalvor::colors::red);
            canvas.FillRect(0, 0, 20, 20);
            // ...and stops here, as a handler does that met a fault.
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->repaint();
        const QImage shown = box->grab().toImage();
        QCOMPARE(shown.pixelColor(5, 5), kalvor::colors::red);
        QCOMPARE(box->image().pixelColor(30, 30).alpha(), 0);
    }

    void keptPictureStaysUntilClosed() {
        QWidget window;
        auto *box = new PaintBox(&window, 0, 0, 60, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        {
            PaintBox::Drawing drawing = box->beginDrawing();
            drawing.canvas().setBrushColor(kalvor::colors::green);
            drawing.canvas().FillRect(0, 0, 30, 20);
        }
        box->repaint();
        window.update();
        QTest::qWait(10);
        QCOMPARE(box->image().pixelColor(10, 10), kalvor::colors::green);
        QCOMPARE(box->grab().toImage().pixelColor(10, 10), kalvor::colors::green);

        window.close();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(box->image().pixelColor(10, 10).alpha(), 0);
    }
};

QTEST_MAIN(TestDCurvePaintBox)
#include "test_dcurve_paintbox.moc"
