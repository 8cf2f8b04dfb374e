/*
 * Paints a line edit's number in shortened form when it is too wide, by stepping in ahead of the
 * box's own painting. The event filter works out the text area from the style and asks
 * fittedNumberText what to show. If that is the text itself, the event goes on to the box;
 * otherwise the filter paints frame and text and ends the event.
 */
#include "ResultBox.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kalvor {

namespace {

const QChar ellipsis(0x2026);

// The mantissa cut at its end to fit `width` with an ellipsis; at least its first character.
QString shortened(const QString &mantissa, const QFontMetrics &metrics, int width) {
    const QString cut = metrics.elidedText(mantissa, Qt::ElideRight, width);
    if (cut.size() > 1 || mantissa.isEmpty())
        return cut;
    // Hardly anything but the ellipsis was left. The first character is kept even where the result
    // is then wider than `width`.
    return mantissa.left(1) + ellipsis;
}

// QLineEdit's own space between its contents rectangle and its text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

class FittedPainting final : public QObject {
public:
    // The box is made the parent, so it deletes the filter along with itself.
    explicit FittedPainting(QLineEdit &box) : QObject(&box), box_(box) {
        box.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        // With the focus in it the box paints itself, since its cursor and selection belong to the
        // whole text.
        if (watched != &box_ || event->type() != QEvent::Paint || box_.hasFocus())
            return false;
        QStyleOptionFrame option;
        option.initFrom(&box_);
        option.rect = box_.rect();
        option.lineWidth = box_.hasFrame() ? box_.style()->pixelMetric(QStyle::PM_DefaultFrameWidth,
                                                                       &option, &box_)
                                           : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        if (box_.isReadOnly())
            option.state |= QStyle::State_ReadOnly;
        option.features = QStyleOptionFrame::None;
        // Follows the steps by which the line edit places its own text, so that the width tested
        // is the one really available.
        QRect textArea = box_.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box_);
        textArea = textArea.marginsRemoved(box_.textMargins());
        textArea.adjust(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
        const QString text = box_.text();
        const QString shown =
            fittedNumberText(text, box_.fontMetrics(), textArea.width(), QLocale().decimalPoint());
        if (shown == text)
            return false; // it fits: the box draws itself
        QPainter painter(&box_);
        box_.style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, &box_);
        painter.setPen(box_.palette().color(
            box_.isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        // Ends the event, or the box would paint its full text over this.
        return true;
    }

private:
    QLineEdit &box_;
};

} // namespace

QString fittedNumberText(const QString &text, const QFontMetrics &metrics, int width,
                         const QString &separator) {
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    qsizetype exponentAt = text.indexOf(QLatin1Char('E'));
    if (exponentAt < 0)
        exponentAt = text.indexOf(QLatin1Char('e'));
    if (exponentAt >= 0) {
        // The exponent's width is taken off first, and only the mantissa is cut to what remains.
        const QString exponent = text.mid(exponentAt);
        return shortened(text.left(exponentAt), metrics,
                         width - metrics.horizontalAdvance(exponent)) +
               exponent;
    }
    // Searching for an empty separator would find it at 0 and leave no integer part, so that case
    // counts as not found.
    const qsizetype separatorAt = separator.isEmpty() ? -1 : text.indexOf(separator);
    const QString integerPart = separatorAt < 0 ? text : text.left(separatorAt);
    // The whole integer part stays visible here, so cutting the fraction does not hide the
    // magnitude.
    if (metrics.horizontalAdvance(integerPart + ellipsis) <= width)
        return metrics.elidedText(text, Qt::ElideRight, width);
    // The integer part alone is too wide: its digits as the mantissa of an exponent.
    const bool signed_ = !integerPart.isEmpty() && !integerPart[0].isDigit();
    const QString sign = signed_ ? integerPart.left(1) : QString();
    const QString digits = integerPart.mid(sign.size());
    // With a single digit an exponent would be E0 and save no room.
    if (digits.size() < 2)
        return metrics.elidedText(text, Qt::ElideRight, width);
    const QString fraction = separatorAt < 0 ? QString() : text.mid(separatorAt + separator.size());
    // "-12345,678" becomes "-1,2345678" with the exponent E4, the count of digits less one, and
    // may be drawn as "-1,23…E4".
    const QString mantissa = sign + digits.left(1) + separator + digits.mid(1) + fraction;
    const QString exponent = QLatin1Char('E') + QString::number(digits.size() - 1);
    return shortened(mantissa, metrics, width - metrics.horizontalAdvance(exponent)) + exponent;
}

void fitResults(QLineEdit &box) {
    new FittedPainting(box);
}

} // namespace kalvor
