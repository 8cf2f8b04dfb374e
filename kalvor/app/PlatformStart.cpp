/*
 * Swaps Qt's message handler while the platform plugin starts: messages are queued, a fatal one
 * ends the process with one line, and release() restores the old handler and replays the queue.
 * The state is file-wide because a handler is a plain function.
 */
#include "PlatformStart.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kalvor {

namespace {

QtMessageHandler previousHandler = nullptr;
bool holding = false;
std::vector<std::pair<QtMsgType, QString>> heldMessages;

void holdOrEnd(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (!holding) {
        previousHandler(type, context, message);
        return;
    }
    if (type != QtFatalMsg) {
        heldMessages.emplace_back(type, message);
        return;
    }
    // The first message names the cause (the display that did not answer); the fatal one
    // only says that no plugin started.
    const QString cause = heldMessages.empty() ? message : heldMessages.front().second;
    std::fprintf(stderr, "kalvor: cannot start on the graphical display (%s)\n",
                 qPrintable(cause.section(QLatin1Char('\n'), 0, 0)));
    std::fflush(stderr);
    // Returning would let Qt abort; _Exit runs no destructors of the half-built application.
    std::_Exit(1);
}

} // namespace

PlatformStartGuard::PlatformStartGuard() {
    // Set before the installation: until that returns, previousHandler may be null, and holding
    // keeps it from being called.
    holding = true;
    previousHandler = qInstallMessageHandler(holdOrEnd);
}

PlatformStartGuard::~PlatformStartGuard() {
    release();
}

void PlatformStartGuard::release() {
    if (!holding)
        return;
    holding = false;
    qInstallMessageHandler(previousHandler);
    const QMessageLogContext noContext;
    for (const auto &[type, message] : std::exchange(heldMessages, {}))
        previousHandler(type, noContext, message);
}

} // namespace kalvor
