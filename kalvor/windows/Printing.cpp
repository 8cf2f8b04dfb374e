/*
 * Prints a picture scaled to one page, and runs print jobs on a printer that is either chosen in
 * the dialog or set beforehand. A job reports failure by returning false, which printWithDialog
 * turns into a message; a cancelled dialog stays silent.
 */
#include "Printing.h"

#include "MessageBoxes.h"
#include "PictureFiles.h"
#include "VectorPicture.h"

#include <kalvor/Arith.h>

#include <QPainter>

#include <algorithm>
#include <optional>

#include <QPrintDialog>
#include <QPrinter>

namespace kalvor {

namespace {

// Not owned: whoever sets it keeps the printer alive while it is set. Null brings the dialog back.
QPrinter *printerWithoutDialog = nullptr;

} // namespace

bool printPicture(QPrinter &printer, const PictureSource &source) {
    const PictureDrawing &drawing = source.drawing;
    // At 96 dots per inch, as the picture's PDF is written; scaled to the page below.
    printer.setResolution(96);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = painter.viewport();
    // The smaller ratio fits both sides and keeps the proportions: a 350 by 200 box on a 700 by
    // 1000 page gets min(2, 5) = 2 and prints 700 by 400.
    const double scale =
        std::min(double(page.width()) / source.width, double(page.height()) / source.height);
    painter.scale(scale, scale);
    const QRect box(0, 0, source.width, source.height);
    if (drawing) {
        painter.fillRect(box, source.background);
        // Set after the scaling, so the clip is in the box's own units and cuts off whatever the
        // drawing puts outside it.
        painter.setClipRect(box);
        try {
            PainterCanvas canvas(painter, source.width, source.height, source.font);
            // After an FpError the page is still finished below, so a partly drawn picture can
            // count as printed; other exceptions pass to the caller.
            drawing(canvas, source.width, source.height);
        } catch (const FpError &) {
            // Drawn as far as the window draws it.
        }
    } else {
        painter.drawImage(box, source.shown);
    }
    return painter.end();
}

void printWithoutDialog(QPrinter *printer) {
    printerWithoutDialog = printer;
}

void printWithDialog(QWidget *parent, const QString &documentName, const PrintJob &job,
                     MessageSink &messages) {
    // The name is set before the job runs, because the job starts the painting and with it the
    // print document.
    const auto run = [&](QPrinter &printer) {
        printer.setDocName(documentName);
        if (!job(printer))
            messages.show(MessageKind::File,
                          QStringLiteral("Не удалось напечатать «%1».").arg(documentName));
    };
    if (printerWithoutDialog) {
        run(*printerWithoutDialog);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    run(printer);
}

} // namespace kalvor
