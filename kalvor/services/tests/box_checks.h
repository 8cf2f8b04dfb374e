#pragma once

// The production message box as the user meets it, read while it stands open: how its labels
// take their text, what its text label draws, what its details hold.

#include "MessageBoxes.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace boxtest {

struct OpenedBox {
    bool opened = false;
    QString title;
    Qt::TextFormat format = Qt::AutoText;
    QString text;                   // the box's text
    QString detailed;               // its details
    QString detailsShown;           // what the view of the details holds
    bool everyLabelPlain = true;    // no label would take its text for markup
    bool anyLabelLinks = false;     // a label would open a link in the browser
    bool detailsHaveMarkup = false; // the view of the details holds a link or a picture
    int colouredPixels = -1;        // pixels of the text label drawn in a colour, not a grey
};

// Pixels of `image` that are clearly coloured (a text drawn in the palette's colours is grey).
inline int colouredPixels(const QImage &image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int high = std::max({c.red(), c.green(), c.blue()});
            const int low = std::min({c.red(), c.green(), c.blue()});
            if (high - low > 60)
                ++count;
        }
    return count;
}

inline bool hasLinkOrPicture(const QTextDocument &document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() || format.isImageFormat())
                return true;
        }
    return false;
}

// Shows `text` through QtMessageBoxes and reads the box once it is open; closes it with OK.
inline OpenedBox openProductionBox(kalvor::MessageKind kind, const QString &text) {
    OpenedBox seen;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer.stop();
        seen.opened = true;
        seen.title = box->windowTitle();
        seen.format = box->textFormat();
        seen.text = box->text();
        seen.detailed = box->detailedText();
        for (QLabel *label : box->findChildren<QLabel *>()) {
            const bool rich =
                label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            seen.everyLabelPlain = seen.everyLabelPlain && !rich;
            seen.anyLabelLinks = seen.anyLabelLinks || label->openExternalLinks();
            if (!label->text().isEmpty() && label->text() == box->text())
                seen.colouredPixels = colouredPixels(label->grab().toImage());
        }
        if (auto *details = box->findChild<QTextEdit *>()) {
            seen.detailsShown = details->toPlainText();
            seen.detailsHaveMarkup = hasLinkOrPicture(*details->document());
        }
        box->accept();
    });
    timer.start();
    kalvor::QtMessageBoxes().show(kind, text);
    return seen;
}

} // namespace boxtest
