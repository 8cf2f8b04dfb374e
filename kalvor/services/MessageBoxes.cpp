/*
 * Gives each kind of message its caption and shows it in a box that blocks the caller until the
 * user closes it.
 */
#include "MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace kalvor {

QString captionOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Error:
        return QStringLiteral("Error");
    case MessageKind::Warning:
        return QStringLiteral("Warning");
    case MessageKind::Fault:
    case MessageKind::File:
        return QStringLiteral("Kalvor");
    }
    return {};
}

void QtMessageBoxes::show(MessageKind kind, const QString &text) {
    const QMessageBox::Icon icon =
        kind == MessageKind::Warning ? QMessageBox::Warning : QMessageBox::Critical;
    // With no active window the parent is null, and the box opens as a top-level window of its
    // own.
    QMessageBox box(icon, captionOf(kind), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace kalvor
