// The paint boxes on a screen of device pixel ratio 2: pictures drawn at device resolution
// (one-device-pixel lines, text rendered at that resolution), and the context menu that
// copies the picture to the clipboard at that resolution.

#include "CalcOpt.h"
#include "DCurve.h"
#include "test_chart_support.h"

#include "test_screen_support.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QtTest>

using namespace charttest;
namespace colors = kalvor::colors;

namespace {

using Window = SimulationWindow<TCalcOptForm>;

// The recorded drawing replayed on an empty image of the box at the given ratio.
QImage replay(const std::vector<Call> &calls, const QFont &font, int W, int H, qreal ratio) {
    QImage image(static_cast<int>(W * ratio), static_cast<int>(H * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    kalvor::ImageCanvas canvas(image, font);
    kalvor::replayCalls(calls, canvas);
    return image;
}

qsizetype count(const QImage &image, const QColor &color) {
    qsizetype n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == color;
    return n;
}

// Whether some 2 x 2 block of device pixels (at even coordinates) in `area` is not of one
// colour: the picture is finer than logical pixels scaled up.
bool finerThanLogicalPixels(const QImage &image, const QRect &area) {
    for (int y = area.top(); y < area.bottom(); y += 2)
        for (int x = area.left(); x < area.right(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p ||
                image.pixel(x + 1, y + 1) != p)
                return true;
        }
    return false;
}

bool isBlack(const QImage &image, int x, int y) {
    return image.pixelColor(x, y) == colors::black;
}

} // namespace

class TestHiDpi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
    }

    // The optimal transient at ratio 2: the box's image has twice its size in each
    // direction, the left axis is one device pixel wide, the red curve takes about twice
    // its pixels at ratio 1 (a logical picture scaled up takes four times), and the legend
    // text is rendered finer than logical pixels.
    void chartAtRatioTwo() {
        Window w;
        w.calculate();
        QVERIFY(w.done());
        const QImage &image = w.pbox()->image();
        QCOMPARE(image.size(), QSize(1186, 754));
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QCOMPARE(image, replay(w.recorder.calls, w.pbox()->font(), 593, 377, 2));

        QVERIFY(isBlack(image, 60, 200)); // the axis at x = 30, y = 100
        QVERIFY(!isBlack(image, 59, 200));
        QVERIFY(!isBlack(image, 61, 200));
        QCOMPARE(image.pixelColor(948, 60), colors::green); // the legend square's outline
        QCOMPARE(image.pixelColor(949, 61), colors::white);

        const QImage atOne = replay(w.recorder.calls, w.pbox()->font(), 593, 377, 1);
        const double redRatio = double(count(image, colors::red)) / count(atOne, colors::red);
        QVERIFY2(redRatio > 1.6 && redRatio < 2.4, qPrintable(QString::number(redRatio)));
        QVERIFY(finerThanLogicalPixels(image, QRect(978, 58, 30, 26))); // "X1"
    }

    // The D-partition picture at ratio 2: the middle axis is one device pixel high.
    void dCurveAtRatioTwo() {
        TRegulatorData data = defaultRecord();
        kalvor::RecordedMessages messages;
        TDCurveForm form(data, messages);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *pbox = form.findChild<kalvor::PaintBox *>(QStringLiteral("pbox"));
        QTRY_COMPARE(pbox->image().size(), QSize(1186, 978));
        const QImage &image = pbox->image();
        QVERIFY(isBlack(image, 100, 488)); // yM = 244, at x = 50
        QVERIFY(!isBlack(image, 100, 487));
        QVERIFY(!isBlack(image, 100, 489));
        QVERIFY(messages.boxes.isEmpty());
    }

    // The context menu of a box copies its picture, as shown, at device resolution, and
    // leaves the focus where it was.
    void contextMenuCopiesThePicture() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        w.calculate();
        QGuiApplication::clipboard()->clear();
        QWidget *focused = w.form.focusWidget();
        // The picture takes the focus by Tab only: the mouse leaves it where it was.
        QCOMPARE(w.pbox()->focusPolicy(), Qt::TabFocus);

        const QPoint at(100, 100);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w.pbox()->mapToGlobal(at));
        QCoreApplication::sendEvent(w.pbox(), &event);
        QMenu *menu = w.pbox()->contextMenu();
        QTRY_VERIFY(menu->isVisible());
        QAction *first = menu->actions().value(0);
        QVERIFY(first);
        QCOMPARE(first->text(), QStringLiteral("Копировать рисунок"));
        menu->setActiveAction(first);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!menu->isVisible());

        const QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(copied.size(), QSize(1186, 754));
        QCOMPARE(copied.convertToFormat(QImage::Format_RGB32),
                 w.pbox()->shownPicture().convertToFormat(QImage::Format_RGB32));
        QVERIFY(isBlack(copied, 60, 200));
        QCOMPARE(w.form.focusWidget(), focused);

        // The D-partition box has the same menu.
        TRegulatorData data = defaultRecord();
        kalvor::RecordedMessages messages;
        TDCurveForm form(data, messages);
        auto *dbox = form.findChild<kalvor::PaintBox *>(QStringLiteral("pbox"));
        QCOMPARE(dbox->contextMenu()->actions().value(0)->text(),
                 QStringLiteral("Копировать рисунок"));
    }
};

int main(int argc, char *argv[]) {
    qputenv("QT_SCALE_FACTOR", "2");
    // A screen of 1600 x 1200 device pixels holds the windows at their designed size at ratio 2.
    QTemporaryFile screens;
    if (!screentest::useOffscreenScreen(screens, 1600, 1200))
        return 1;
    QApplication app(argc, argv);
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_hidpi.moc"
