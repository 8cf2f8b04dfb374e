// The guard around every event handler, the library call wrapper, and the production
// message boxes.
#include "HandlerGuard.h"
#include "LibCall.h"
#include "MessageBoxes.h"

#include <kalvor/Arith.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cfenv>
#include <new>

using kalvor::FpFault;
using kalvor::MessageKind;
using Box = kalvor::RecordedMessages::Box;

Q_DECLARE_METATYPE(MessageKind)

namespace {

// Counts how many boxes were shown while it was alive.
struct Witness {
    explicit Witness(const kalvor::RecordedMessages &messages, int &boxesAtEnd)
        : messages(messages), boxesAtEnd(boxesAtEnd) {}
    ~Witness() { boxesAtEnd = static_cast<int>(messages.boxes.size()); }
    const kalvor::RecordedMessages &messages;
    int &boxesAtEnd;
};

} // namespace

class TestHandlerGuard : public QObject {
    Q_OBJECT
private slots:
    void guardShowsFaultBox_data();
    void guardShowsFaultBox();
    void guardLetsNormalBodyThrough();
    void libraryFlagBecomesFault_data();
    void libraryFlagBecomesFault();
    void libraryCallWithoutFlag();
    void qtMessageBoxes_data();
    void qtMessageBoxes();
};

void TestHandlerGuard::guardShowsFaultBox_data() {
    QTest::addColumn<int>("thrown"); // a fault, or -1 for a failed allocation
    QTest::addColumn<QString>("text");
    QTest::newRow("division by zero")
        << int(FpFault::DivisionByZero) << QStringLiteral("Floating point division by zero.");
    QTest::newRow("invalid operation")
        << int(FpFault::InvalidOperation) << QStringLiteral("Invalid floating point operation.");
    QTest::newRow("overflow") << int(FpFault::Overflow)
                              << QStringLiteral("Floating point overflow.");
    QTest::newRow("allocation") << -1 << QStringLiteral("Out of memory.");
}

// The body ends at the fault, what it owns is gone before the box, and the box is the
// program's fault box.
void TestHandlerGuard::guardShowsFaultBox() {
    QFETCH(int, thrown);
    QFETCH(QString, text);
    kalvor::RecordedMessages messages;
    int boxesAtEnd = -1;
    bool ranOn = false;
    kalvor::guardHandler(messages, [&] {
        Witness owned(messages, boxesAtEnd);
        if (thrown < 0)
            throw std::bad_alloc();
        kalvor::raiseFault(static_cast<FpFault>(thrown));
        ranOn = true;
    });
    QVERIFY(!ranOn);
    QCOMPARE(boxesAtEnd, 0);
    QCOMPARE(messages.boxes, (QList<Box>{{MessageKind::Fault, QStringLiteral("Kalvor"), text}}));
}

void TestHandlerGuard::guardLetsNormalBodyThrough() {
    kalvor::RecordedMessages messages;
    int runs = 0;
    kalvor::guardHandler(messages, [&] {
        ++runs;
        messages.warning(QStringLiteral("own box"));
    });
    QCOMPARE(runs, 1);
    QCOMPARE(messages.boxes, (QList<Box>{{MessageKind::Warning, QStringLiteral("Warning"),
                                          QStringLiteral("own box")}}));
}

void TestHandlerGuard::libraryFlagBecomesFault_data() {
    QTest::addColumn<int>("flag");
    QTest::addColumn<FpFault>("fault");
    QTest::newRow("FE_DIVBYZERO") << FE_DIVBYZERO << FpFault::DivisionByZero;
    QTest::newRow("FE_INVALID") << FE_INVALID << FpFault::InvalidOperation;
    QTest::newRow("FE_OVERFLOW") << FE_OVERFLOW << FpFault::Overflow;
}

// A call that returns with a flag raised, as the library does after a fault.
void TestHandlerGuard::libraryFlagBecomesFault() {
    QFETCH(int, flag);
    QFETCH(FpFault, fault);
    try {
        kalvor::callLibrary([&] {
            std::feraiseexcept(flag);
            return 1;
        });
        QFAIL("no fault");
    } catch (const kalvor::FpError &error) {
        QCOMPARE(error.fault(), fault);
    }
}

// Flags left from before the call, and inexact or underflow from it, are no fault.
void TestHandlerGuard::libraryCallWithoutFlag() {
    std::feraiseexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
    const int result = kalvor::callLibrary([] {
        std::feraiseexcept(FE_INEXACT | FE_UNDERFLOW);
        return 42;
    });
    QCOMPARE(result, 42);
    int calls = 0;
    kalvor::callLibrary([&] { ++calls; });
    QCOMPARE(calls, 1);
}

void TestHandlerGuard::qtMessageBoxes_data() {
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::newRow("error") << MessageKind::Error << QStringLiteral("Error")
                           << QMessageBox::Critical;
    QTest::newRow("warning") << MessageKind::Warning << QStringLiteral("Warning")
                             << QMessageBox::Warning;
    QTest::newRow("fault") << MessageKind::Fault << QStringLiteral("Kalvor")
                           << QMessageBox::Critical;
}

// The production box is modal, has one OK button, and takes caption and icon from its
// kind; show() returns when it is closed.
void TestHandlerGuard::qtMessageBoxes() {
    QFETCH(MessageKind, kind);
    QFETCH(QString, caption);
    QFETCH(QMessageBox::Icon, icon);
    QString seenCaption, seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QList<QAbstractButton *> buttons;
    bool modal = false;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        closer.stop();
        seenCaption = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        buttons = box->buttons();
        modal = box->isModal();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    closer.start(10);
    kalvor::QtMessageBoxes boxes;
    boxes.show(kind, QStringLiteral("Неверно введено число!"));
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenText, QStringLiteral("Неверно введено число!"));
    QCOMPARE(seenIcon, icon);
    QCOMPARE(buttons.size(), 1);
    QVERIFY(modal);
}

QTEST_MAIN(TestHandlerGuard)
#include "test_handlerguard.moc"
