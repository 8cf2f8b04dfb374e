#include "MessageBoxes.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

namespace kalvor {

namespace {

// The longest part between « and » that a box shows whole, and how much of each end of a
// longer one it shows.
constexpr qsizetype kQuotedMax = 160;
constexpr qsizetype kQuotedEnd = 60;
// The longest text that a box shows whole.
constexpr qsizetype kShownMax = 1000;

const QChar kOpenQuote(0x00AB), kCloseQuote(0x00BB);
const QChar kEllipsis(0x2026);

// Never a cut between the two halves of a surrogate pair.
qsizetype cutBefore(const QString &text, qsizetype at) {
    return at > 0 && at < text.size() && text[at].isLowSurrogate() ? at - 1 : at;
}

} // namespace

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

BoxText boxText(const QString &text) {
    QString shown;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype open = text.indexOf(kOpenQuote, from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(kCloseQuote, open + 1);
        if (close < 0) {
            shown += QStringView(text).mid(from);
            break;
        }
        const qsizetype inner = open + 1, length = close - inner;
        shown += QStringView(text).mid(from, inner - from);
        if (length > kQuotedMax) {
            const qsizetype headEnd = cutBefore(text, inner + kQuotedEnd);
            const qsizetype tailStart = cutBefore(text, close - kQuotedEnd);
            shown += QStringView(text).mid(inner, headEnd - inner);
            shown += kEllipsis;
            shown += QStringView(text).mid(tailStart, close - tailStart);
        } else {
            shown += QStringView(text).mid(inner, length);
        }
        shown += kCloseQuote;
        from = close + 1;
    }
    if (shown.size() > kShownMax)
        shown = shown.left(cutBefore(shown, kShownMax)) + kEllipsis;
    if (shown == text)
        return {text, {}};
    return {shown, text};
}

void QtMessageBoxes::show(MessageKind kind, const QString &text) {
    const QMessageBox::Icon icon =
        kind == MessageKind::Warning ? QMessageBox::Warning : QMessageBox::Critical;
    const BoxText parts = boxText(text);
    QMessageBox box(icon, captionOf(kind), QString(), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setText(parts.shown);
    if (!parts.details.isEmpty())
        box.setDetailedText(parts.details); // a plain text view, which the user can copy from
    // Every label of the box plain text and without links, should any of them take text.
    for (QLabel *label : box.findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    box.exec();
}

} // namespace kalvor
