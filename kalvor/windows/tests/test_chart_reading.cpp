// Reading values off the time-history chart: the mouse shows the nearest sample's time and
// four values, the keyboard walks the samples on the focused chart, a screen reader gets them
// as the picture's value, and none of it enters the copied picture.

#include "CalcOpt.h"
#include "Model.h"
#include "NumberText.h"
#include "OptimalControl.h"
#include "PaintBox.h"
#include "test_chart_support.h"

#include <QAccessible>
#include <QtTest>

#include <cmath>

using namespace charttest;

namespace {

// The series of the optimal control window for the default inputs y(0) = 10, y'(0) = 3,
// tкон = 5, N = 50, from the pure computations.
struct Series {
    std::vector<double> X1, X2, Y, U;
};

Series optimalSeries(const TRegulatorData &data, int N) {
    const kalvor::OptimalLoop loop = kalvor::optimalLoop(data, 10, 3);
    std::vector<double> T(N + 1);
    Series s{std::vector<double>(N + 1), std::vector<double>(N + 1), std::vector<double>(N + 1),
             std::vector<double>(N + 1)};
    RK2(N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, 5, T.data(), s.X1.data(), s.X2.data());
    kalvor::optimalOutputAndControl(data, loop, N, s.X1.data(), s.X2.data(), s.Y.data(),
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

} // namespace

class TestChartReading : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void optimalControlChart() {
        SimulationWindow<TCalcOptForm> w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        kalvor::PaintBox *pbox = w.pbox();
        // Nothing to read before a chart is drawn.
        QTest::mouseMove(pbox, QPoint(300, 200));
        QVERIFY(!pbox->readingIndex());
        w.calculate();
        QTRY_VERIFY(w.done());
        const int N = 50;
        const Series series = optimalSeries(w.data, N);
        const QImage saved = pbox->shownPicture();

        // Over the grid lines xg(j) lie the samples 5·j (xg(j) = nearest((0.05 + 0.09·j)·W)),
        // and a pixel off them the same samples still are the nearest.
        for (int j = 0; j <= 10; ++j) {
            const int x = static_cast<int>(std::nearbyint((0.05L + 0.09L * j) * 593));
            for (const int dx : {0, 1, -1}) {
                if (x + dx < 0 || x + dx >= pbox->width())
                    continue;
                const QPoint at(x + dx, 120 + 10 * j);
                QTest::mouseMove(pbox, at);
                QTRY_VERIFY(pbox->readingIndex().has_value());
                QCOMPARE(*pbox->readingIndex(), std::int64_t{5} * j);
                QCOMPARE(pbox->readingLines(), linesOf(series, 5 * j, N));
                QVERIFY(pbox->rect().contains(pbox->readingBox()));
            }
        }
        QCOMPARE(pbox->shownPicture(), saved);

        // The keyboard on the focused chart, and the value a screen reader reads.
        w.form.activateWindow();
        pbox->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(pbox->hasFocus());
        QAccessibleInterface *picture = QAccessible::queryAccessibleInterface(pbox);
        QVERIFY(picture);
        const struct {
            Qt::Key key;
            int sample;
        } walk[] = {{Qt::Key_Home, 0},      {Qt::Key_Left, 0}, {Qt::Key_Right, 1},
                    {Qt::Key_PageUp, 6},    {Qt::Key_End, 50}, {Qt::Key_Right, 50},
                    {Qt::Key_PageDown, 45}, {Qt::Key_Left, 44}};
        for (const auto &step : walk) {
            QTest::keyClick(pbox, step.key);
            QCOMPARE(pbox->readingLines(), linesOf(series, step.sample, N));
            QCOMPARE(picture->text(QAccessible::Value),
                     linesOf(series, step.sample, N).join(QStringLiteral("; ")));
        }
        QCOMPARE(pbox->shownPicture(), saved);
        // On the screen the read-out is drawn over the picture.
        QVERIFY(pbox->grab().toImage().convertToFormat(QImage::Format_RGB32) !=
                saved.convertToFormat(QImage::Format_RGB32));

        // Closed, the window's box forgets the chart and its values.
        w.form.close();
        QVERIFY(!pbox->readingIndex());
        QVERIFY(pbox->readingLines().isEmpty());
    }

    // The tuning window's chart reads its samples too: time from 0 to tкон, five values.
    void tuningChart() {
        SimulationWindow<TModelForm> w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        w.calculate();
        QTRY_VERIFY(w.done());
        kalvor::PaintBox *pbox = w.pbox();
        w.form.activateWindow();
        pbox->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(pbox->hasFocus());
        QTest::keyClick(pbox, Qt::Key_End);
        const QStringList last = pbox->readingLines();
        QCOMPARE(last.size(), 5);
        const QString tEnd = w.edit("t1Edit")->text();
        QCOMPARE(last[0], QStringLiteral("t = ") + tEnd);
        QCOMPARE(*pbox->readingIndex(), w.edit("NEdit")->text().toLongLong());
        QTest::keyClick(pbox, Qt::Key_Home);
        QCOMPARE(pbox->readingLines()[0], QStringLiteral("t = 0"));
    }
};

QTEST_MAIN(TestChartReading)
#include "test_chart_reading.moc"
