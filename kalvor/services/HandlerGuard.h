#pragma once

#include "MessageBoxes.h"
#include "WorkProgress.h"

#include <kalvor/Arith.h>

#include <new>
#include <utility>

namespace kalvor {

// Runs the body of an event handler. An arithmetic fault or a failed allocation ends the
// body (whatever it owns is freed on the way out) and is reported with the fault box:
// the fault's message with a full stop, or "Out of memory.". Work that the user stopped ends
// the body without a box. Nothing escapes into Qt.
template <class Body> void guardHandler(MessageSink &messages, Body &&body) noexcept {
    QString message;
    try {
        std::forward<Body>(body)();
        return;
    } catch (const FpError &error) {
        message = QString::fromLatin1(error.what()) + QLatin1Char('.');
    } catch (const std::bad_alloc &) {
        message = QStringLiteral("Out of memory.");
    } catch (const WorkStopped &) {
        return;
    }
    // Shown after the body's locals are gone, so the box never holds the busy cursor or
    // an array of the handler.
    messages.fault(message);
}

} // namespace kalvor
