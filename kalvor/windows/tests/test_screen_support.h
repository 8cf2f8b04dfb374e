#pragma once

// An offscreen screen of a given size in device pixels, for the tests of windows at their
// designed places: the offscreen platform's own 800 x 600 screen is too small for them, and the
// windows move and shrink to fit the screen they open on.

#include <QByteArray>
#include <QTemporaryFile>

namespace screentest {

// Writes the screen's description to `file` and makes the offscreen platform read it; called
// before the application object exists.
inline bool useOffscreenScreen(QTemporaryFile &file, int width, int height) {
    if (!file.open())
        return false;
    file.write(QByteArrayLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": )") +
               QByteArray::number(width) + QByteArrayLiteral(R"(, "height": )") +
               QByteArray::number(height) +
               QByteArrayLiteral(R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})"));
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file.fileName().toLocal8Bit());
    return true;
}

} // namespace screentest

// QTEST_MAIN on a screen of the given size.
#define KALVOR_TEST_MAIN_ON_SCREEN(TestClass, width, height)                                       \
    int main(int argc, char *argv[]) {                                                             \
        QTemporaryFile screens;                                                                    \
        if (!screentest::useOffscreenScreen(screens, width, height))                               \
            return 1;                                                                              \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
