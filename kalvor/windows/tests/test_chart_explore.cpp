// Exploring the time-history charts: zoom and pan by the wheel, a dragged rectangle and the
// keys, back to the very chart by Ctrl+0; the read-out in a zoomed view; charts kept for
// comparison and cleared; the large view drawn at its own size.

#include "Appearance.h"
#include "CalcOpt.h"
#include "ChartExplorer.h"
#include "DCurve.h"
#include "DCurvePicture.h"
#include "DPartition.h"
#include "Model.h"
#include "NumberText.h"
#include "OptimalControl.h"
#include "PaintBox.h"
#include "TimeHistory.h"
#include "test_chart_support.h"

#include <QMenu>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>

using namespace charttest;

namespace {

constexpr int W = 593;
constexpr int H = 377;

// The series of the optimal control window for y(0), y'(0) = 3, tкон = 5 and N steps, from the
// pure computations, with their range.
struct Series {
    std::vector<double> X1, X2, Y, U;
    kalvor::ValueRange range{0, 0};
};

Series optimalSeries(const TRegulatorData &data, double y0, int N) {
    const kalvor::OptimalLoop loop = kalvor::optimalLoop(data, y0, 3);
    std::vector<double> T(N + 1);
    Series s{std::vector<double>(N + 1), std::vector<double>(N + 1), std::vector<double>(N + 1),
             std::vector<double>(N + 1)};
    RK2(N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, 5, T.data(), s.X1.data(), s.X2.data());
    s.range = kalvor::optimalOutputAndControl(data, loop, N, s.X1.data(), s.X2.data(), s.Y.data(),
                                              s.U.data());
    return s;
}

QStringList linesOf(const Series &s, int i, int N) {
    const QLocale locale;
    const auto number = [&](double v) { return kalvor::writeRoundedNumber(v, 6, locale); };
    return {QStringLiteral("t = ") + number(static_cast<double>(i * (5.0L / N))),
            QStringLiteral("X1 = ") + number(s.X1[i]), QStringLiteral("X2 = ") + number(s.X2[i]),
            QStringLiteral("Y = ") + number(s.Y[i]), QStringLiteral("U = ") + number(s.U[i])};
}

// The chart as the drawing makes it on a W x H box, from the series above.
QImage chartOf(Series &s, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    kalvor::DrawTimeHistory(image, kalvor::chartFont(), width, height, nullptr, 5,
                            static_cast<std::int32_t>(s.Y.size() - 1),
                            kalvor::chartSeries(s.X1.data(), s.X2.data(), s.Y.data(), s.U.data()),
                            s.range.min, s.range.max);
    return image;
}

QAction *menuAction(kalvor::PaintBox *box, const char *name) {
    for (QAction *action : box->contextMenu()->actions())
        if (action->objectName() == QLatin1String(name))
            return action;
    qFatal("no menu item %s", name);
}

void wheel(QWidget *box, QPoint at, int notches) {
    QWheelEvent event(QPointF(at), QPointF(box->mapToGlobal(at)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(box, &event);
}

void drag(QWidget *box, QPoint from, QPoint to) {
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(box, to);
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, to);
}

// The number of pixels of a colour.
int pixelsOf(const QImage &image, const QColor &color) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            count += QColor(rgb.pixel(x, y)) == color;
    return count;
}

// The drawing a click recorded, painted again on an empty W x H picture.
QImage replayed(const std::vector<Call> &calls) {
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    kalvor::ImageCanvas canvas(image, kalvor::chartFont());
    kalvor::replayCalls(calls, canvas);
    return image;
}

// Each way of zooming changes the picture; Ctrl+0 and the menu's item give back the chart
// drawn before, pixel for pixel.
template <class Form> void zoomThenWhole(const QString &y0) {
    SimulationWindow<Form> w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    w.edit("y0Edit")->setText(y0);
    w.calculate();
    QTRY_VERIFY(w.done());
    kalvor::PaintBox *pbox = w.pbox();
    w.form.activateWindow();
    pbox->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(pbox->hasFocus());
    const QImage whole = pbox->shownPicture();
    const QImage drawnByTheClick = replayed(w.recorder.calls);
    QCOMPARE(pbox->image(), drawnByTheClick);
    const std::function<void()> zooms[] = {
        [&] { wheel(pbox, QPoint(200, 150), 1); },
        [&] { wheel(pbox, QPoint(400, 250), -2); },
        [&] { drag(pbox, QPoint(120, 80), QPoint(380, 300)); },
        [&] { QTest::keyClick(pbox, Qt::Key_Plus); },
        [&] { QTest::keyClick(pbox, Qt::Key_Minus); },
        [&] { QTest::keyClick(pbox, Qt::Key_Right, Qt::ShiftModifier); },
        [&] { QTest::keyClick(pbox, Qt::Key_Up, Qt::ShiftModifier); },
    };
    QImage previous = whole;
    for (const auto &zoom : zooms) {
        zoom();
        const QImage now = pbox->shownPicture();
        QVERIFY(now != previous);
        previous = now;
        // The picture's files draw the view shown.
        QImage drawn(W, H, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        kalvor::ImageCanvas canvas(drawn, kalvor::chartFont());
        QVERIFY(pbox->pictureDrawing());
        pbox->pictureDrawing()(canvas, W, H);
        QCOMPARE(drawn, pbox->image());
    }
    QTest::keyClick(pbox, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(pbox->shownPicture(), whole);
    QCOMPARE(pbox->image(), drawnByTheClick);
    drag(pbox, QPoint(300, 100), QPoint(500, 200));
    QVERIFY(pbox->shownPicture() != whole);
    menuAction(pbox, "wholeViewAction")->trigger();
    QCOMPARE(pbox->shownPicture(), whole);
    // A click too small to aim with zooms nothing.
    drag(pbox, QPoint(300, 100), QPoint(302, 101));
    QCOMPARE(pbox->shownPicture(), whole);
}

} // namespace

class TestChartExplore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // y(0) = −7: a chart whose values are mostly negative, whose grid a zoomed view would
    // choose otherwise.
    void optimalControlZoom() {
        for (const char *y0 : {"10", "-7", "0,001"})
            zoomThenWhole<TCalcOptForm>(QString::fromLatin1(y0));
    }
    void tuningZoom() {
        for (const char *y0 : {"10", "-7"})
            zoomThenWhole<TModelForm>(QString::fromLatin1(y0));
    }

    // In a zoomed view the mouse reads the sample nearest it in that view's time, and the
    // curve Y passes through the place the read-out marks.
    void readingInAZoomedView() {
        SimulationWindow<TCalcOptForm> w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        w.edit("NEdit")->setText(QStringLiteral("200"));
        w.calculate();
        QTRY_VERIFY(w.done());
        const int N = 200;
        const Series series = optimalSeries(w.data, 10, N);
        kalvor::PaintBox *pbox = w.pbox();
        // The whole chart's scale: t(x) = (x − 0.05·W)·tкон/(0.9·W), v(y) from min to max.
        const auto t = [](double x) { return (x - 0.05 * W) * 5 / (0.9 * W); };
        const double low = series.range.min, high = series.range.max;
        const auto v = [&](double y) { return low + (0.95 * H - y) * (high - low) / (0.9 * H); };
        const QPoint from(110, 60), to(330, 250);
        drag(pbox, from, to);
        const double t0 = t(from.x()), t1 = t(to.x());
        const double v0 = v(to.y()), v1 = v(from.y());
        const QImage picture = pbox->shownPicture().convertToFormat(QImage::Format_RGB32);
        int checked = 0;
        for (int x = 40; x < 560; x += 13) {
            QTest::mouseMove(pbox, QPoint(x, 200));
            QTRY_VERIFY(pbox->readingIndex().has_value());
            const double time = t0 + (x - 0.05 * W) * (t1 - t0) / (0.9 * W);
            const int i = std::clamp(int(std::lround(time * N / 5)), 0, N);
            QCOMPARE(*pbox->readingIndex(), std::int64_t{i});
            QCOMPARE(pbox->readingLines(), linesOf(series, i, N));
            // Where the sample lies inside the plot, the red curve is drawn there.
            const double px = 0.05 * W + (i * 5.0 / N - t0) / (t1 - t0) * 0.9 * W;
            const double py = 0.95 * H - (series.Y[i] - v0) / (v1 - v0) * 0.9 * H;
            if (px < 0.05 * W + 3 || px > 0.95 * W - 3 || py < 0.05 * H + 3 || py > 0.95 * H - 3)
                continue;
            bool red = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    red |= QColor(picture.pixel(int(std::lround(px)) + dx,
                                                int(std::lround(py)) + dy)) == QColor(255, 0, 0);
            QVERIFY2(red,
                     qPrintable(QStringLiteral("sample %1 at (%2, %3)").arg(i).arg(px).arg(py)));
            ++checked;
        }
        QVERIFY(checked >= 5);
    }

    // Kept charts are drawn beneath the next ones in lighter colours; clearing them gives back
    // the chart alone, pixel for pixel.
    void comparison() {
        SimulationWindow<TCalcOptForm> w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        kalvor::PaintBox *pbox = w.pbox();
        const auto runWith = [&](const char *y0) {
            w.edit("y0Edit")->setText(QString::fromLatin1(y0));
            w.form.recompute();
            QTRY_VERIFY(w.done());
        };
        runWith("5");
        const QImage alone = pbox->shownPicture();
        const QColor keptRed = kalvor::keptColor(kalvor::colors::red, 0);
        const QColor olderRed = kalvor::keptColor(kalvor::colors::red, 1);
        QCOMPARE(pixelsOf(alone, keptRed), 0);
        QVERIFY(!menuAction(pbox, "clearComparisonAction")->isVisible());

        runWith("10");
        menuAction(pbox, "keepForComparisonAction")->trigger();
        runWith("15");
        menuAction(pbox, "keepForComparisonAction")->trigger();
        runWith("5");
        const QImage compared = pbox->shownPicture();
        QVERIFY(compared != alone);
        QVERIFY(pixelsOf(compared, keptRed) > 50);  // y(0) = 15, kept last
        QVERIFY(pixelsOf(compared, olderRed) > 50); // y(0) = 10
        // The comparison survives a zoom and Ctrl+0.
        QTest::keyClick(pbox, Qt::Key_Plus);
        QTest::keyClick(pbox, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(pbox->shownPicture(), compared);

        pbox->contextMenu()->popup(pbox->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(menuAction(pbox, "clearComparisonAction")->isVisible());
        pbox->contextMenu()->close();
        menuAction(pbox, "clearComparisonAction")->trigger();
        QCOMPARE(pbox->shownPicture(), alone);
    }

    // The legend line of a kept chart names the inputs it differs in.
    void keptLegends_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("legend");
        QTest::addRow("none: its q") << 0 << QStringLiteral("q = 0,15");
        QTest::addRow("y(0)") << 1 << QStringLiteral("y(0) = 10");
        QTest::addRow("q and N") << 2 << QStringLiteral("q = 0,15, N = 50");
        QTest::addRow("three: the first two") << 3 << QStringLiteral("q = 0,15, y'(0) = 3");
    }
    void keptLegends() {
        QFETCH(int, change);
        QFETCH(QString, legend);
        kalvor::ChartSamples kept;
        kept.data = defaultRecord();
        kept.inputs = {10, 3, 5, 50};
        kalvor::ChartSamples shown = kept;
        if (change == 1)
            shown.inputs.y0 = 2;
        if (change == 2) {
            shown.data.q = 1;
            shown.inputs.N = 100;
        }
        if (change == 3) {
            shown.data.q = 1;
            shown.inputs.y1 = 0;
            shown.inputs.tEnd = 9;
        }
        QCOMPARE(kalvor::keptLegend(kept, shown), legend);
    }

    // The large view fills its resizable window with the chart drawn at its size, and reads,
    // zooms and returns to the whole chart as the window's picture does.
    void largeView() {
        SimulationWindow<TCalcOptForm> w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        w.calculate();
        QTRY_VERIFY(w.done());
        Series series = optimalSeries(w.data, 10, 50);
        QCOMPARE(w.pbox()->shownPicture().convertToFormat(QImage::Format_RGB32),
                 chartOf(series, W, H).convertToFormat(QImage::Format_RGB32));
        menuAction(w.pbox(), "largeViewAction")->trigger();
        auto *large = w.form.template findChild<kalvor::LargeChartWindow *>();
        QVERIFY(large);
        QVERIFY(QTest::qWaitForWindowExposed(large));
        kalvor::PaintBox *box = large->box();
        for (const QSize size : {QSize(900, 620), QSize(700, 450), QSize(1280, 800)}) {
            large->resize(size);
            QTRY_COMPARE(large->size(), size);
            const QSize inside = size - QSize(8, 8);
            QCOMPARE(box->size(), inside);
            QCOMPARE(box->image(), chartOf(series, inside.width(), inside.height()));
        }
        const QImage whole = box->image();
        large->activateWindow();
        box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Plus);
        QVERIFY(box->image() != whole);
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_Right);
        QCOMPARE(box->readingLines(), linesOf(series, 1, 50));
        QTest::keyClick(box, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(box->image(), whole);
        QVERIFY(box->hasData());
        // Another run shows in the large view too.
        w.edit("y0Edit")->setText(QStringLiteral("4"));
        w.form.recompute();
        QTRY_VERIFY(w.done());
        Series next = optimalSeries(w.data, 4, 50);
        QCOMPARE(box->image(), chartOf(next, box->width(), box->height()));
        // The window closed, its chart is gone from the large view.
        w.form.close();
        QVERIFY(isEmpty(box->image()));
    }

    // The D-partition curve's large view draws the curve at the window's size, zooms, and
    // comes back to the whole curve.
    void dCurveLargeView() {
        const TRegulatorData data = defaultRecord();
        kalvor::RecordedMessages messages;
        // The curve alone, as DrawDCurve draws it, without the marks of stable intervals.
        TDCurveForm::markStableIntervalsAtStart(false);
        TDCurveForm form(data, messages);
        TDCurveForm::markStableIntervalsAtStart(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *pbox = form.findChild<kalvor::PaintBox *>(QStringLiteral("pbox"));
        menuAction(pbox, "largeViewAction")->trigger();
        TDCurveForm *large = form.largeView();
        QVERIFY(large);
        QVERIFY(QTest::qWaitForWindowExposed(large));
        auto *box = large->findChild<kalvor::PaintBox *>(QStringLiteral("pbox"));
        const kalvor::DCurve curve =
            kalvor::ComputeDCurve(data.a1, data.a2, data.b0, data.b1, data.r0, data.r1);
        for (const QSize size : {QSize(900, 700), QSize(640, 420)}) {
            large->resize(size);
            QTRY_COMPARE(box->size(), size - QSize(16, 16));
            QImage expected(box->size(), QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::transparent);
            kalvor::ImageCanvas canvas(expected, kalvor::chartFont());
            kalvor::DrawDCurve(canvas, box->width(), box->height(), curve);
            QTRY_COMPARE(box->shownPicture().convertToFormat(QImage::Format_RGB32),
                         expected.convertToFormat(QImage::Format_RGB32));
        }
        const QImage whole = box->shownPicture();
        large->activateWindow();
        box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Plus);
        QVERIFY(box->shownPicture() != whole);
        QTest::keyClick(box, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(box->shownPicture(), whole);
        // Its own menu opens no further window.
        box->contextMenu()->popup(box->mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY(box->contextMenu()->isVisible());
        QVERIFY(!menuAction(box, "largeViewAction")->isVisible());
        box->contextMenu()->close();
    }
};

QTEST_MAIN(TestChartExplore)
#include "test_chart_explore.moc"
