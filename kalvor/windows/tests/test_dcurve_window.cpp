// The D-partition window on the offscreen platform: its layout, a picture drawn from the
// record as it stands at each paint, and faults reported once, after the paint.
#include "Appearance.h"
#include "Canvas.h"
#include "DCurve.h"
#include "DCurvePicture.h"
#include "DPartition.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "NumberText.h"
#include "PaintBox.h"
#include "RegulatorData.h"
#include "Summary.h"

#include "test_screen_support.h"

#include <kalvor/Arith.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

Q_DECLARE_METATYPE(TRegulatorData)
Q_DECLARE_METATYPE(std::vector<kalvor::GainInterval>)
Q_DECLARE_METATYPE(std::optional<kalvor::DCurveView>)

using kalvor::MessageKind;
using kalvor::PaintBox;
using kalvor::RecordedMessages;

namespace {

TRegulatorData record(double a1, double a2, double b0, double b1, double r0, double r1) {
    TRegulatorData d;
    d.q = 0.15;
    d.a1 = a1;
    d.a2 = a2;
    d.b0 = b0;
    d.b1 = b1;
    d.r0 = r0;
    d.r1 = r1;
    return d;
}

const TRegulatorData kExample = record(3, 2.5, 6, 0.1, -0.125, -0.05);
const TRegulatorData kDefault = record(3, 2.5, 6, 0.1, -0.1356245652, -0.05010681319);

// The picture that the curve of a record gives on an empty image of the box, drawn up to
// the fault if there is one.
QImage expectedPicture(const TRegulatorData &d, const QFont &font) {
    QImage image(593, 489, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    kalvor::ImageCanvas canvas(image, font);
    try {
        kalvor::DrawDCurve(canvas, 593, 489,
                           kalvor::ComputeDCurve(d.a1, d.a2, d.b0, d.b1, d.r0, d.r1));
    } catch (const kalvor::FpError &) {
    }
    return image;
}

bool hasColor(const QImage &image, const QColor &color) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color)
                return true;
    return false;
}

RecordedMessages::Box faultBox(const QString &text) {
    return {MessageKind::Fault, QStringLiteral("Kalvor"), text};
}

// The window system tells the window that it is uncovered.
void expose(QWidget &window) {
    QExposeEvent event(QRegion(QRect(QPoint(0, 0), window.size())));
    QCoreApplication::sendEvent(window.windowHandle(), &event);
}

} // namespace

class TestDCurveWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // The curve alone, as DrawDCurve draws it: the marks of stable m are tested apart.
        TDCurveForm::markStableIntervalsAtStart(false);
    }

    void layout() {
        TRegulatorData data = kExample;
        RecordedMessages messages;
        TDCurveForm form(data, messages);
        QCOMPARE(form.windowTitle(),
                 QStringLiteral(
                     "Кривая D-разбиения в плоскости параметра m квазиоптимального регулятора"));
        QCOMPARE(form.size(), QSize(619 - kalvor::kFrameWidth, 527 - kalvor::kFrameHeight));
        QCOMPARE(form.pos(), QPoint(192, 107));
        QCOMPARE(form.font(), kalvor::windowFont());
        const QList<QWidget *> children = form.findChildren<QWidget *>();
        QCOMPARE(children.size(), 1);
        auto *pbox = form.findChild<PaintBox *>(QStringLiteral("pbox"));
        QVERIFY(pbox);
        QCOMPARE(pbox->geometry(), QRect(8, 8, 593, 489));
        QCOMPARE(pbox->font(), kalvor::windowFont());
        QVERIFY(!form.isVisible());
    }

    // Every paint computes the curve from the record's values at that moment.
    void paintsTheCurrentRecord() {
        TRegulatorData data = kExample;
        RecordedMessages messages;
        TDCurveForm form(data, messages);
        auto *pbox = form.findChild<PaintBox *>(QStringLiteral("pbox"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        pbox->repaint();
        const QImage example = expectedPicture(kExample, pbox->font());
        QCOMPARE(pbox->image(), example);
        QCOMPARE(pbox->image().pixelColor(30, 100), kalvor::colors::black); // axis on xL

        data = kDefault;
        QCOMPARE(pbox->image(), example); // nothing repaints on its own
        pbox->repaint();
        QCOMPARE(pbox->image(), expectedPicture(kDefault, pbox->font()));
        QVERIFY(pbox->image() != example);
        QTest::qWait(20);
        QCOMPARE(messages.boxes.size(), 0);
    }

    void faults_data() {
        QTest::addColumn<TRegulatorData>("data");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("cleared");   // the white box and the U(0) text
        QTest::addColumn<bool>("gridDrawn"); // the vertical grid
        const QString invalid = QStringLiteral("Invalid floating point operation.");
        QTest::newRow("a1 = 0") << record(0, 2.5, 6, 0.1, -0.125, -0.05) << invalid << false
                                << false;
        QTest::newRow("r0 = 0") << record(3, 2.5, 6, 0.1, 0, -0.05) << invalid << false << false;
        // a2 = b1 = r1 = 0 with a1 < 0 and b0 < 0: V = 0, and U falls from U(0) on.
        QTest::newRow("V = 0 everywhere, U(0) the largest real part")
            << record(-2, 0, -1, 0, 1, 0) << invalid << true << true;
        QTest::newRow("V = 0 everywhere") << record(2, 0, 1, 0, 1, 0) << invalid << true << true;
    }

    // A fault is reported once for the values that caused it, after the paint; the box
    // keeps what was drawn before it and the window stays usable.
    void faults() {
        QFETCH(TRegulatorData, data);
        QFETCH(QString, message);
        QFETCH(bool, cleared);
        QFETCH(bool, gridDrawn);
        TRegulatorData shown = kExample;
        RecordedMessages messages;
        TDCurveForm form(shown, messages);
        auto *pbox = form.findChild<PaintBox *>(QStringLiteral("pbox"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        shown = data;
        pbox->repaint();
        QCOMPARE(messages.boxes.size(), 0); // not from inside the paint
        QTRY_COMPARE(messages.boxes.size(), 1);
        QCOMPARE(messages.boxes[0], faultBox(message));

        const QImage &image = pbox->image();
        QCOMPARE(image, expectedPicture(data, pbox->font()));
        QCOMPARE(hasColor(image, kalvor::colors::white), cleared);
        QCOMPARE(hasColor(image, kalvor::colors::black), cleared);
        QCOMPARE(hasColor(image, kalvor::colors::silver), gridDrawn);
        QVERIFY(!hasColor(image, kalvor::colors::green));

        // The same values fault at every repaint, and are not reported again.
        for (int i = 0; i < 3; ++i) {
            pbox->repaint();
            form.update();
            QTest::qWait(10);
        }
        QCOMPARE(messages.boxes.size(), 1);
        QCOMPARE(pbox->image(), expectedPicture(data, pbox->font()));

        // A good record draws again; the faulty one coming back is reported again.
        shown = kDefault;
        pbox->repaint();
        QCOMPARE(pbox->image(), expectedPicture(kDefault, pbox->font()));
        shown = data;
        pbox->repaint();
        QTRY_COMPARE(messages.boxes.size(), 2);
        QCOMPARE(messages.boxes[1], faultBox(message));
    }

    void otherFaultyValuesReportAgain() {
        TRegulatorData shown = record(0, 2.5, 6, 0.1, -0.125, -0.05);
        RecordedMessages messages;
        TDCurveForm form(shown, messages);
        auto *pbox = form.findChild<PaintBox *>(QStringLiteral("pbox"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(messages.boxes.size(), 1);

        shown = record(1e300, 2.5, 6, 0.1, -0.125, -0.05); // another synthesis, another fault
        pbox->repaint();
        QTRY_COMPARE(messages.boxes.size(), 2);
        QCOMPARE(messages.boxes[0], faultBox("Invalid floating point operation."));
        QCOMPARE(messages.boxes[1], faultBox("Floating point overflow."));
        QTest::qWait(20);
        QCOMPARE(messages.boxes.size(), 2);
    }

    // Where U(0) is the smallest real part the whole curve is drawn, without a fault box.
    void u0SmallestDraws_data() {
        QTest::addColumn<TRegulatorData>("data");
        QTest::newRow("U(0) = -2") << record(1, 2, -1, 0, 1, 0);
        QTest::newRow("U(0) = 0") << record(1, 2, -1, 0, -1, 0);
    }

    void u0SmallestDraws() {
        QFETCH(TRegulatorData, data);
        TRegulatorData shown = data;
        RecordedMessages messages;
        TDCurveForm form(shown, messages);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *pbox = form.findChild<PaintBox *>(QStringLiteral("pbox"));
        pbox->repaint();
        QTest::qWait(20);
        QCOMPARE(messages.boxes.size(), 0);
        QCOMPARE(pbox->image(), expectedPicture(data, pbox->font()));
        QVERIFY(hasColor(pbox->image(), kalvor::colors::green));
    }

    // Records far from the usual still paint: a pole on the frequency grid, and faults
    // met late in the computation or the drawing.
    void extremeRecords_data() {
        QTest::addColumn<TRegulatorData>("data");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("undamped, pole at the grid point ω ≈ 1")
            << record(1, 0, 6, 0.1, -0.125, -0.05) << QStringList();
        // ω = 0.5 is a grid point exactly: m is infinite there, and the picture is drawn.
        QTest::newRow("undamped, pole on the grid point ω = 0.5")
            << record(0.25, 0, 6, 0.1, -0.125, -0.05) << QStringList();
        QTest::newRow("20·U(0) beyond 64 bits") << record(3, 2.5, 6, 0.1, -1e-18, -0.05)
                                                << QStringList{"Invalid floating point operation."};
        QTest::newRow("denominator beyond the double range")
            << record(1e300, 2.5, 6, 0.1, -0.125, -0.05) << QStringList{"Floating point overflow."};
    }

    void extremeRecords() {
        QFETCH(TRegulatorData, data);
        QFETCH(QStringList, messages);
        TRegulatorData shown = data;
        RecordedMessages recorded;
        TDCurveForm form(shown, recorded);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *pbox = form.findChild<PaintBox *>(QStringLiteral("pbox"));
        pbox->repaint();
        QTest::qWait(20);
        QStringList texts;
        for (const RecordedMessages::Box &box : recorded.boxes)
            texts << box.text;
        QCOMPARE(texts, messages);
        QCOMPARE(pbox->image(), expectedPicture(data, pbox->font()));
    }

    // The window's only control is its picture, focused whenever the window is active: the
    // focus ring lies around it in the window's margin, and the picture's pixels stay those of
    // the unfocused picture.
    void focusRingLeavesThePicture() {
        TRegulatorData shown = kExample;
        RecordedMessages messages;
        TDCurveForm form(shown, messages);
        auto *pbox = form.findChild<PaintBox *>(QStringLiteral("pbox"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const auto rgb = [](const QImage &image) {
            return image.convertToFormat(QImage::Format_RGB32);
        };
        const QRect around =
            pbox->geometry().adjusted(-kalvor::kFocusRingWidth, -kalvor::kFocusRingWidth,
                                      kalvor::kFocusRingWidth, kalvor::kFocusRingWidth);
        pbox->clearFocus();
        QTRY_VERIFY(!pbox->hasFocus());
        const QImage unfocused = rgb(pbox->grab().toImage());
        const QImage marginUnfocused = rgb(form.grab(around).toImage());

        form.activateWindow();
        pbox->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(pbox->hasFocus());
        QCOMPARE(rgb(pbox->grab().toImage()), unfocused);
        QCOMPARE(pbox->image(), expectedPicture(kExample, pbox->font()));
        // The ring: two pixels wide all round the box, in the window's margin.
        const QImage margin = rgb(form.grab(around).toImage());
        const QColor ring = kalvor::focusRingColor(pbox->palette());
        int ringPixels = 0;
        for (int y = 0; y < margin.height(); ++y) {
            for (int x = 0; x < margin.width(); ++x) {
                const bool inRing =
                    x < 2 || y < 2 || x >= margin.width() - 2 || y >= margin.height() - 2;
                if (inRing) {
                    QCOMPARE(margin.pixelColor(x, y), ring);
                    ++ringPixels;
                } else {
                    QCOMPARE(margin.pixelColor(x, y), unfocused.pixelColor(x - 2, y - 2));
                }
            }
        }
        QVERIFY(ringPixels > 0);
        QVERIFY(marginUnfocused.pixelColor(0, 0) != ring);

        // Without the focus, the margin is the window's again.
        pbox->clearFocus();
        QTRY_COMPARE(rgb(form.grab(around).toImage()), marginUnfocused);
    }

    // The mouse over the picture reads the nearest curve point: ω, U and V in a box beside
    // it, never over it; the keyboard walks the points in the order of growing ω, and a screen
    // reader gets them as the picture's value. None of it enters the copied picture.
    void readingValues() {
        TRegulatorData shown = kExample;
        RecordedMessages messages;
        TDCurveForm form(shown, messages);
        auto *pbox = form.findChild<PaintBox *>(QStringLiteral("pbox"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        pbox->repaint();
        const kalvor::DCurve curve = kalvor::ComputeDCurve(kExample.a1, kExample.a2, kExample.b0,
                                                           kExample.b1, kExample.r0, kExample.r1);
        const std::vector<double> omegas = kalvor::dCurveFrequencies();
        kalvor::RecordingCanvas recorded;
        kalvor::DrawDCurve(recorded, pbox->width(), pbox->height(), curve);
        // The pixels of the positive branch's points, as drawn.
        std::vector<QPoint> pixels;
        const auto green =
            std::find_if(recorded.calls.begin(), recorded.calls.end(), [](const auto &c) {
                return c.op == kalvor::RecordingCanvas::Op::PenColor &&
                       c.color == kalvor::colors::green;
            });
        for (std::size_t i = 0; i < curve.U.size(); ++i)
            pixels.emplace_back(green[1 + i].a, green[1 + i].b);
        const QLocale locale;
        const auto linesOf = [&](std::size_t i, bool mirror) {
            const auto number = [&](double v) { return kalvor::writeRoundedNumber(v, 6, locale); };
            return QStringList{QStringLiteral("ω = ") + number(mirror ? -omegas[i] : omegas[i]),
                               QStringLiteral("U = ") + number(curve.U[i]),
                               QStringLiteral("V = ") + number(mirror ? -curve.V[i] : curve.V[i])};
        };
        const QImage saved = pbox->shownPicture();
        const QImage screenBefore = pbox->grab().toImage();

        for (const std::size_t i :
             {std::size_t{3}, std::size_t{17}, std::size_t{60}, std::size_t{400}}) {
            for (const bool mirror : {false, true}) {
                const QPoint at(pixels[i].x(),
                                mirror ? pbox->height() - pixels[i].y() : pixels[i].y());
                QTest::mouseMove(pbox, at);
                QTRY_VERIFY(pbox->readingIndex().has_value());
                const std::int64_t k = *pbox->readingIndex();
                const bool shownMirror = k < 2000;
                const std::size_t j = static_cast<std::size_t>(shownMirror ? 2000 - k : k - 2000);
                QCOMPARE(pbox->readingLines(), linesOf(j, shownMirror));
                // The point shown is as near the mouse as the point aimed at.
                const QPoint drawn(pixels[j].x(),
                                   shownMirror ? pbox->height() - pixels[j].y() : pixels[j].y());
                QVERIFY2(std::abs(drawn.x() - at.x()) <= 1 && std::abs(drawn.y() - at.y()) <= 1,
                         qPrintable(QStringLiteral("aimed at %1, shown %2").arg(i).arg(j)));
                QVERIFY(!pbox->readingBox().isEmpty());
                QVERIFY(!pbox->readingBox().contains(at));
                QVERIFY(pbox->rect().contains(pbox->readingBox()));
            }
        }
        // On the screen, not in the picture.
        QVERIFY(pbox->grab().toImage() != screenBefore);
        QCOMPARE(pbox->shownPicture(), saved);

        // The keyboard, and what a screen reader is given.
        form.activateWindow();
        pbox->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(pbox->hasFocus());
        QAccessibleInterface *picture = QAccessible::queryAccessibleInterface(pbox);
        QVERIFY(picture);
        const struct {
            Qt::Key key;
            std::size_t sample;
            bool mirror;
        } walk[] = {{Qt::Key_Home, 2000, true},     {Qt::Key_Right, 1999, true},
                    {Qt::Key_PageUp, 1599, true},   {Qt::Key_End, 2000, false},
                    {Qt::Key_Right, 2000, false},   {Qt::Key_Left, 1999, false},
                    {Qt::Key_PageDown, 1599, false}};
        for (const auto &step : walk) {
            QTest::keyClick(pbox, step.key);
            QCOMPARE(pbox->readingLines(), linesOf(step.sample, step.mirror));
            QCOMPARE(picture->text(QAccessible::Value),
                     linesOf(step.sample, step.mirror).join(QStringLiteral("; ")));
        }
        QCOMPARE(pbox->shownPicture(), saved);
    }

    // Zoom and pan redraw the picture for a part of the plane; "Исходный масштаб" (Ctrl+0)
    // gives back the designed picture pixel for pixel. The wheel zooms about the mouse: the
    // point under it stays under it.
    void zoomAndWhole() {
        TRegulatorData shown = kExample;
        RecordedMessages messages;
        TDCurveForm form(shown, messages);
        auto *pbox = form.findChild<PaintBox *>(QStringLiteral("pbox"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        pbox->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(pbox->hasFocus());
        const QImage whole = expectedPicture(kExample, pbox->font());
        pbox->repaint();
        QCOMPARE(pbox->image(), whole);

        const auto zoomedBy = [&](const std::function<void()> &act) {
            act();
            pbox->repaint();
            QVERIFY(pbox->image() != whole);
            QVERIFY(hasColor(pbox->image(), kalvor::colors::green));
            QTest::keyClick(pbox, Qt::Key_0, Qt::ControlModifier);
            pbox->repaint();
            QCOMPARE(pbox->image(), whole);
        };
        zoomedBy([&] { QTest::keyClick(pbox, Qt::Key_Plus); });
        zoomedBy([&] { QTest::keyClick(pbox, Qt::Key_Minus); });
        zoomedBy([&] { QTest::keyClick(pbox, Qt::Key_Right, Qt::ShiftModifier); });
        zoomedBy([&] {
            QTest::mousePress(pbox, Qt::LeftButton, Qt::NoModifier, QPoint(100, 80));
            QTest::mouseMove(pbox, QPoint(200, 160));
            QTest::mouseRelease(pbox, Qt::LeftButton, Qt::NoModifier, QPoint(300, 240));
        });
        // The menu's item does what Ctrl+0 does.
        QTest::keyClick(pbox, Qt::Key_Plus);
        pbox->repaint();
        QVERIFY(pbox->image() != whole);
        auto *item = pbox->contextMenu()->findChild<QAction *>(QStringLiteral("wholeViewAction"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("Исходный масштаб"));
        QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
        item->trigger();
        pbox->repaint();
        QCOMPARE(pbox->image(), whole);

        // The wheel about a point of the curve: read before and after, the same point.
        const kalvor::DCurve curve = kalvor::ComputeDCurve(kExample.a1, kExample.a2, kExample.b0,
                                                           kExample.b1, kExample.r0, kExample.r1);
        const QPointF place = kalvor::dCurveMapping(curve, pbox->width(), pbox->height())
                                  ->place(curve.U[40], curve.V[40]);
        const QPoint at = place.toPoint();
        QTest::mouseMove(pbox, at);
        QTRY_VERIFY(pbox->readingIndex().has_value());
        const std::int64_t before = *pbox->readingIndex();
        for (int notch = 0; notch < 3; ++notch) {
            QWheelEvent wheel(QPointF(at), pbox->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(pbox, &wheel);
        }
        pbox->repaint();
        QVERIFY(pbox->image() != whole);
        QTest::mouseMove(pbox, at + QPoint(1, 0));
        QTest::mouseMove(pbox, at);
        QTRY_COMPARE(pbox->readingIndex(), std::optional<std::int64_t>(before));
        QVERIFY(messages.boxes.isEmpty());
    }

    // A synthesis in the main window repaints the open window at once with its new record.
    void repaintsAfterSynthesis() {
        RecordedMessages messages;
        TMainForm main(messages);
        TDCurveForm form(main.regulatorData(), messages);
        main.setTaskWindows(nullptr, &form, nullptr);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const auto synthesize = [&](const QString &a1) {
            main.findChild<QLineEdit *>(QStringLiteral("a1Edit"))->setText(a1);
            QTest::mouseClick(main.findChild<QPushButton *>(QStringLiteral("GetCoefButton")),
                              Qt::LeftButton);
        };
        synthesize(QStringLiteral("3"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *pbox = form.findChild<PaintBox *>(QStringLiteral("pbox"));
        const QImage first = expectedPicture(main.regulatorData(), pbox->font());
        QTRY_COMPARE(pbox->image(), first);

        synthesize(QStringLiteral("4"));
        QCOMPARE(main.regulatorData().a1, 4.0);
        const QImage second = expectedPicture(main.regulatorData(), pbox->font());
        QVERIFY(second != first);
        QTRY_COMPARE(pbox->image(), second);
        QVERIFY(messages.boxes.isEmpty());
    }

    // Uncovered, the window draws the record as it stands, not the picture it kept; a faulty
    // record is reported once however often it is uncovered, and never from inside a paint.
    void exposeDrawsTheCurrentRecord() {
        TRegulatorData shown = kExample;
        RecordedMessages messages;
        TDCurveForm form(shown, messages);
        auto *pbox = form.findChild<PaintBox *>(QStringLiteral("pbox"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(pbox->image(), expectedPicture(kExample, pbox->font()));

        shown = kDefault;
        expose(form);
        QTRY_COMPARE(pbox->image(), expectedPicture(kDefault, pbox->font()));

        shown = record(0, 2.5, 6, 0.1, -0.125, -0.05); // a1 = 0
        expose(form);
        QCOMPARE(messages.boxes.size(), 0); // not from inside the paint
        QTRY_COMPARE(messages.boxes.size(), 1);
        for (int i = 0; i < 3; ++i)
            expose(form);
        form.showMinimized();
        form.showNormal();
        QTRY_COMPARE(pbox->image(), expectedPicture(shown, pbox->font()));
        QCoreApplication::processEvents();
        QCOMPARE(messages.boxes, QList<RecordedMessages::Box>{faultBox(
                                     QStringLiteral("Invalid floating point operation."))});
    }

    // The marks of stable m alone on a white box: the stretches' columns on the real axis's
    // three rows where the curve's own mapping puts them (whole or zoomed), the legend where
    // one shows, and nothing for no stretch, one wholly off the picture, or an axis out of view.
    void stableIntervalMarks_data() {
        using Intervals = std::vector<kalvor::GainInterval>;
        using View = std::optional<kalvor::DCurveView>;
        QTest::addColumn<Intervals>("intervals");
        QTest::addColumn<View>("view");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none") << Intervals{} << View{} << false;
        QTest::newRow("off the picture, left")
            << Intervals{{std::nullopt, -1e6, false, false}} << View{} << false;
        QTest::newRow("off the picture, right")
            << Intervals{{1e6, std::nullopt, false, false}} << View{} << false;
        QTest::newRow("inside") << Intervals{{2.0, 5.0, true, true}} << View{} << true;
        QTest::newRow("two, one unbounded")
            << Intervals{{1.0, 3.0, false, false}, {7.5, std::nullopt, false, false}} << View{}
            << true;
        QTest::newRow("far ends") << Intervals{{-1e300, 1e300, false, false}} << View{} << true;
        QTest::newRow("zoomed, axis low in the view")
            << Intervals{{std::nullopt, 0.0, false, true}, {9.0, std::nullopt, false, false}}
            << View{kalvor::DCurveView{-2, 12, -1, 3}} << true;
        QTest::newRow("zoomed, axis out of view")
            << Intervals{{std::nullopt, std::nullopt, false, false}}
            << View{kalvor::DCurveView{-2, 12, 1, 3}} << false;
    }
    void stableIntervalMarks() {
        QFETCH(std::vector<kalvor::GainInterval>, intervals);
        QFETCH(std::optional<kalvor::DCurveView>, view);
        QFETCH(bool, shown);
        const int W = 593, H = 489;
        const kalvor::DCurve c = kalvor::ComputeDCurve(kExample.a1, kExample.a2, kExample.b0,
                                                       kExample.b1, kExample.r0, kExample.r1);
        QImage image(W, H, QImage::Format_RGB32);
        image.fill(Qt::white);
        kalvor::ImageCanvas canvas(image, kalvor::windowFont());
        kalvor::DrawStableIntervals(canvas, W, H, c, intervals, view);
        const auto mapping = kalvor::dCurveMapping(c, W, H, view);
        QVERIFY(mapping);
        const int yM = static_cast<int>(std::nearbyint(mapping->place(0, 0).y()));
        const auto columnOf = [&](double m) { return std::nearbyint(mapping->place(m, 0).x()); };
        const QRect legend(static_cast<int>(std::nearbyint(0.7 * W)),
                           static_cast<int>(std::nearbyint(0.95 * H)) - 24, W, 24);
        const QColor mark = kalvor::kStableMarkColor;
        bool legendShown = false;
        int marked = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool coloured = image.pixelColor(x, y) != QColor(Qt::white);
                if (legend.contains(x, y)) {
                    legendShown = legendShown || image.pixelColor(x, y) == mark;
                    continue;
                }
                bool expected = false;
                for (const kalvor::GainInterval &i : intervals) {
                    const double from = i.low ? std::max(0.0, columnOf(*i.low)) : 0.0;
                    const double to = i.high ? std::min(W - 1.0, columnOf(*i.high)) : W - 1.0;
                    expected = expected || (shown && std::abs(y - yM) <= 1 && x >= from && x <= to);
                }
                QVERIFY2(coloured == expected, qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
                if (coloured) {
                    QCOMPARE(image.pixelColor(x, y), mark);
                    ++marked;
                }
            }
        QCOMPARE(legendShown, shown);
        QCOMPARE(marked > 0, shown);
    }

    // The default loop is stable for m ≤ 0 and m > U(0): the mark's inner ends meet the
    // vertical axis and the curve where it leaves the real axis at ω = 0, as each is drawn,
    // in the whole picture and zoomed.
    void marksMeetTheCurve_data() {
        QTest::addColumn<std::optional<kalvor::DCurveView>>("view");
        QTest::newRow("whole") << std::optional<kalvor::DCurveView>{};
        QTest::newRow("zoomed") << std::optional<kalvor::DCurveView>{{-3, 13, -0.5, 2.5}};
    }
    void marksMeetTheCurve() {
        QFETCH(std::optional<kalvor::DCurveView>, view);
        const TRegulatorData d = kDefault;
        const kalvor::DCurve curve = kalvor::ComputeDCurve(d.a1, d.a2, d.b0, d.b1, d.r0, d.r1);
        const auto intervals = kalvor::stableGainIntervals(d.a1, d.a2, d.b0, d.b1, d.r0, d.r1);
        QVERIFY(intervals);
        QImage image(593, 489, QImage::Format_RGB32);
        kalvor::ImageCanvas canvas(image, kalvor::windowFont());
        if (view)
            kalvor::DrawDCurveView(canvas, 593, 489, curve, *view);
        else
            kalvor::DrawDCurve(canvas, 593, 489, curve);
        kalvor::DrawStableIntervals(canvas, 593, 489, curve, *intervals, view);
        const QColor mark = kalvor::kStableMarkColor;
        // The mark's middle row, from the left edge where m ≤ 0 leaves the picture.
        std::vector<int> rows;
        for (int y = 0; y < 489; ++y)
            if (image.pixelColor(0, y) == mark)
                rows.push_back(y);
        QCOMPARE(rows.size(), std::size_t{3});
        const int row = rows[1];
        std::vector<int> columns;
        for (int x = 0; x < 593; ++x)
            if (image.pixelColor(x, row) == mark)
                columns.push_back(x);
        QCOMPARE(columns.back(), 592); // m > U(0) runs to the right edge
        const auto gap = std::adjacent_find(columns.begin(), columns.end(),
                                            [](int a, int b) { return b != a + 1; });
        QVERIFY(gap != columns.end());
        // The vertical axis runs through the end of m ≤ 0: that column is black over most of
        // the frame's height (the curve crosses it in places).
        int black = 0;
        for (int y = 30; y < 460; ++y)
            black += image.pixelColor(*gap, y) == kalvor::colors::black;
        QVERIFY2(black > 300, qPrintable(QString::number(black)));
        // The curve crosses the rows next to the mark at the start of m > U(0).
        const auto greenNear = [&](int x, int y) {
            for (int dx = -2; dx <= 2; ++dx)
                if (image.pixelColor(x + dx, y) == kalvor::colors::green)
                    return true;
            return false;
        };
        QVERIFY(greenNear(*(gap + 1), row - 2));
        QVERIFY(greenNear(*(gap + 1), row + 2));
    }

    // The window's marks, on at start: the curve and its words with the marks, the menu's
    // switch taking them off, leaving the curve alone pixel for pixel.
    void marksStableIntervals() {
        const TRegulatorData data = kDefault;
        RecordedMessages messages;
        TDCurveForm::markStableIntervalsAtStart(true);
        TDCurveForm form(data, messages);
        TDCurveForm::markStableIntervalsAtStart(false);
        QVERIFY(form.marksStableIntervals());
        auto *pbox = form.findChild<PaintBox *>(QStringLiteral("pbox"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const kalvor::DCurve curve =
            kalvor::ComputeDCurve(data.a1, data.a2, data.b0, data.b1, data.r0, data.r1);
        const auto intervals =
            kalvor::stableGainIntervals(data.a1, data.a2, data.b0, data.b1, data.r0, data.r1);
        QVERIFY(intervals);
        QImage expected = expectedPicture(data, pbox->font());
        {
            kalvor::ImageCanvas canvas(expected, pbox->font());
            kalvor::DrawStableIntervals(canvas, 593, 489, curve, *intervals);
        }
        pbox->repaint();
        QCOMPARE(pbox->image(), expected);
        const QString described =
            QAccessible::queryAccessibleInterface(pbox)->text(QAccessible::Description);
        QVERIFY2(described.endsWith(
                     QStringLiteral("замкнутая система устойчива при m ≤ 0 и при m > 9,373.")),
                 qPrintable(described));
        QVERIFY(described.startsWith(kalvor::dCurveDescription(curve, QLocale())));

        auto *item = form.findChild<QAction *>(QStringLiteral("stableIntervalsAction"));
        QVERIFY(item && item->isCheckable() && item->isChecked());
        QCOMPARE(item->text(), QStringLiteral("Показывать устойчивые интервалы"));
        QVERIFY(pbox->contextMenu()->actions().contains(item));
        item->trigger();
        QVERIFY(!form.marksStableIntervals());
        pbox->repaint();
        QCOMPARE(pbox->image(), expectedPicture(data, pbox->font()));
        QCOMPARE(QAccessible::queryAccessibleInterface(pbox)->text(QAccessible::Description),
                 kalvor::dCurveDescription(curve, QLocale()));
    }

    // Closed and opened again, the window reports its fault again.
    void reopenedReportsAgain() {
        TRegulatorData shown = record(3, 2.5, 6, 0.1, 0, -0.05);
        RecordedMessages messages;
        TDCurveForm form(shown, messages);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(messages.boxes.size(), 1);
        form.close();
        QVERIFY(!form.isVisible());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(messages.boxes.size(), 2);
        QCOMPARE(messages.boxes[1], faultBox("Invalid floating point operation."));
    }
};

// A screen that holds the windows at their designed places.
KALVOR_TEST_MAIN_ON_SCREEN(TestDCurveWindow, 1280, 1024)
#include "test_dcurve_window.moc"
