// The appearance of the windows on other screens and palettes: where a window opens, the colour
// of the headings and of the focus indicator.
#include "Appearance.h"
#include "QtTexts.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// A dark palette of high contrast: white text on black, a yellow highlight.
QPalette highContrast() {
    QPalette palette;
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, Qt::black);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(255, 255, 0));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    return palette;
}

// A light palette whose highlight is too pale for a heading or a focus ring.
QPalette paleHighlight() {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(20, 20, 60));
    palette.setColor(QPalette::Highlight, QColor(40, 40, 90));
    palette.setColor(QPalette::WindowText, QColor(250, 250, 250));
    return palette;
}

} // namespace

class TestAppearance : public QObject {
    Q_OBJECT
private slots:
    void fitInside_data() {
        QTest::addColumn<QRect>("outer");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("fitted");
        const QRect large(0, 0, 1280, 1024);
        // QT_SCALE_FACTOR=2 on 1600 x 1000: 800 x 500 logical pixels.
        const QRect scaled(0, 0, 800, 500);
        QTest::newRow("main window, fits")
            << QRect(192, 107, 662, 404) << large << QRect(192, 107, 662, 404);
        QTest::newRow("task window 1, fits")
            << QRect(196, 146, 617, 480) << large << QRect(196, 146, 617, 480);
        QTest::newRow("main window, scale 2")
            << QRect(192, 107, 662, 404) << scaled << QRect(138, 96, 662, 404);
        QTest::newRow("task window 1, scale 2")
            << QRect(196, 146, 617, 480) << scaled << QRect(183, 20, 617, 480);
        QTest::newRow("task window 3, scale 2")
            << QRect(213, 231, 631, 480) << scaled << QRect(169, 20, 631, 480);
        QTest::newRow("D-partition window, scale 2: smaller")
            << QRect(192, 107, 619, 527) << scaled << QRect(181, 0, 619, 500);
        QTest::newRow("area beside a panel")
            << QRect(10, 10, 300, 200) << QRect(40, 30, 1000, 700) << QRect(40, 30, 300, 200);
    }
    void fitInside() {
        QFETCH(QRect, outer);
        QFETCH(QRect, area);
        QFETCH(QRect, fitted);
        QCOMPARE(kalvor::fitInside(outer, area), fitted);
    }

    void headingColour_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<QColor>("heading");
        QTest::addColumn<bool>("bold");
        QTest::newRow("default: navy") << QApplication::palette() << QColor(0, 0, 128) << false;
        QTest::newRow("high contrast: the highlight")
            << highContrast() << QColor(255, 255, 0) << true;
        QTest::newRow("dark, pale highlight: the text")
            << paleHighlight() << QColor(250, 250, 250) << true;
    }
    // Navy on the default palette (today's pixels), otherwise a colour that stands 4.5:1.
    void headingColour() {
        QFETCH(QPalette, palette);
        QFETCH(QColor, heading);
        QCOMPARE(kalvor::headingColor(palette), heading);
        QVERIFY(kalvor::contrastRatio(heading, palette.color(QPalette::Window)) >= 4.5);

        QWidget window;
        window.setPalette(palette);
        QLabel label(QStringLiteral("Введите:"), &window);
        kalvor::makeHeading(label, 12);
        QCOMPARE(label.palette().color(QPalette::WindowText), heading);
        QCOMPARE(label.font().pixelSize(), 12);
        // Bold off the designed palette, and sized for its bold text.
        QFETCH(bool, bold);
        QCOMPARE(label.font().bold(), bold);
        QVERIFY(label.width() >= label.sizeHint().width());
    }

    // A heading follows a palette set on the application after it was made.
    void headingFollowsApplicationPalette() {
        const QPalette before = QApplication::palette();
        QLabel label(QStringLiteral("Введите:"));
        kalvor::makeHeading(label, 12);
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(0, 0, 128));
        QApplication::setPalette(highContrast());
        QTRY_COMPARE(label.palette().color(QPalette::WindowText), QColor(255, 255, 0));
        QApplication::setPalette(before);
        QTRY_COMPARE(label.palette().color(QPalette::WindowText), QColor(0, 0, 128));
    }

    // An edit box without the focus shows a border of the text colour where the style's own
    // outline fades into a black window (high contrast); on the designed palette the style's
    // drawing stays as it is.
    void boxBorderInHighContrast_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("border");
        QTest::newRow("default") << QApplication::palette() << false;
        QTest::newRow("high contrast") << highContrast() << true;
    }
    void boxBorderInHighContrast() {
        QFETCH(QPalette, palette);
        QFETCH(bool, border);
        const auto draw = [&](QStyle *style) {
            QStyleOptionFrame option;
            option.rect = QRect(0, 0, 60, 21);
            option.palette = palette;
            option.state = QStyle::State_Enabled;
            option.lineWidth = 1;
            QImage image(60, 21, QImage::Format_ARGB32);
            image.fill(palette.color(QPalette::Window));
            QPainter painter(&image);
            style->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter);
            return image;
        };
        if (!qobject_cast<QProxyStyle *>(QApplication::style()))
            kalvor::installFocusRing();
        auto *ring = qobject_cast<QProxyStyle *>(QApplication::style());
        QVERIFY(ring);
        const QImage before = draw(ring->baseStyle());
        const QImage after = draw(ring);
        if (!border) {
            QCOMPARE(after, before);
            return;
        }
        const QColor text = palette.color(QPalette::Text);
        for (const QPoint &p : {QPoint(0, 10), QPoint(59, 10), QPoint(30, 0), QPoint(30, 20)})
            QCOMPARE(after.pixelColor(p), text);
        QVERIFY(kalvor::contrastRatio(text, palette.color(QPalette::Window)) >= 3.0);
    }

    // A button and a combo box without the focus likewise show a border of their text colour
    // on a black window, where the style's outline is black; on the designed palette the style's
    // drawing stays as it is.
    void buttonAndComboBoxBorderInHighContrast_data() {
        QTest::addColumn<bool>("comboBox");
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("border");
        QTest::newRow("button, default") << false << QApplication::palette() << false;
        QTest::newRow("button, high contrast") << false << highContrast() << true;
        QTest::newRow("combo box, default") << true << QApplication::palette() << false;
        QTest::newRow("combo box, high contrast") << true << highContrast() << true;
    }
    void buttonAndComboBoxBorderInHighContrast() {
        QFETCH(bool, comboBox);
        QFETCH(QPalette, palette);
        QFETCH(bool, border);
        const QRect rect(0, 0, 80, 25);
        const auto draw = [&](QStyle *style) {
            QImage image(rect.size(), QImage::Format_ARGB32);
            image.fill(palette.color(QPalette::Window));
            QPainter painter(&image);
            if (comboBox) {
                QStyleOptionComboBox option;
                option.rect = rect;
                option.palette = palette;
                option.state = QStyle::State_Enabled;
                option.subControls = QStyle::SC_All;
                style->drawComplexControl(QStyle::CC_ComboBox, &option, &painter);
            } else {
                QStyleOptionButton option;
                option.rect = rect;
                option.palette = palette;
                option.state = QStyle::State_Enabled | QStyle::State_Raised;
                option.text = QStringLiteral("Выход");
                style->drawControl(QStyle::CE_PushButton, &option, &painter);
            }
            return image;
        };
        if (!qobject_cast<QProxyStyle *>(QApplication::style()))
            kalvor::installFocusRing();
        auto *ring = qobject_cast<QProxyStyle *>(QApplication::style());
        QVERIFY(ring);
        const QImage before = draw(ring->baseStyle());
        const QImage after = draw(ring);
        if (!border) {
            QCOMPARE(after, before);
            return;
        }
        const QColor text = palette.color(QPalette::ButtonText);
        for (const QPoint &p : {QPoint(0, 12), QPoint(79, 12), QPoint(40, 0), QPoint(40, 24)})
            QCOMPARE(after.pixelColor(p), text);
        QVERIFY(kalvor::contrastRatio(text, palette.color(QPalette::Window)) >= 3.0);
    }

    void focusRingColour_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("default") << QApplication::palette();
        QTest::newRow("high contrast") << highContrast();
        QTest::newRow("dark, pale highlight") << paleHighlight();
    }
    // At least 3:1 against the window, the buttons and the edit boxes, on every palette.
    void focusRingColour() {
        QFETCH(QPalette, palette);
        const QColor ring = kalvor::focusRingColor(palette);
        for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
            QVERIFY2(kalvor::contrastRatio(ring, palette.color(role)) >= 3.0,
                     qPrintable(ring.name()));
    }

    void contrastRatio() {
        QCOMPARE(kalvor::contrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(kalvor::contrastRatio(Qt::white, Qt::white), 1.0);
        // The former focus ring of a button on its face: 2.35:1.
        QVERIFY(qAbs(kalvor::contrastRatio(QColor(0xAB, 0xAB, 0xAB), QColor(0x26, 0x70, 0x9E)) -
                     2.35) < 0.01);
    }

    // Qt's own texts come in the program's language: the file dialog's buttons and labels and
    // the edit boxes' menu, which a user of the Russian windows meets.
    void qtTextsInRussian() {
        QVERIFY(kalvor::installQtRussianTexts(*qApp));
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        QStringList buttons;
        for (const QPushButton *button : dialog.findChildren<QPushButton *>())
            buttons << button->text();
        QVERIFY2(buttons.contains(QStringLiteral("&Сохранить")), qPrintable(buttons.join('|')));
        QVERIFY2(buttons.contains(QStringLiteral("Отмена")), qPrintable(buttons.join('|')));
        const auto *nameLabel = dialog.findChild<QLabel *>(QStringLiteral("fileNameLabel"));
        QVERIFY(nameLabel);
        QCOMPARE(nameLabel->text(), QStringLiteral("&Имя файла:"));
        QLineEdit edit;
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QVERIFY(menu->actions().value(0));
        QVERIFY2(menu->actions().value(0)->text().startsWith(QStringLiteral("&Отменить")),
                 qPrintable(menu->actions().value(0)->text()));
    }
};

QTEST_MAIN(TestAppearance)
#include "test_appearance.moc"
