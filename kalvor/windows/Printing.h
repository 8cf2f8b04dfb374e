#pragma once

// Printing through Qt's print dialog, with a way around the dialog for tests: a printer set
// by printWithoutDialog is printed on directly.

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace kalvor {

class MessageSink;
struct PictureSource;

// Paints on the printer; false when the printer could not be painted on.
using PrintJob = std::function<bool(QPrinter &printer)>;

// Asks in Qt's print dialog where and how to print, then runs `job` on the printer chosen.
// Cancelled, nothing is printed. A job that fails is reported as a file that could not be
// written, naming the document.
void printWithDialog(QWidget *parent, const QString &documentName, const PrintJob &job,
                     MessageSink &messages);

// A picture on the printer's page, as large as the page allows with its own proportions:
// drawn anew as lines and texts where the source can be drawn, else its pixels.
bool printPicture(QPrinter &printer, const PictureSource &source);

// From now on printWithDialog prints on `printer` without showing the dialog (nullptr
// restores the dialog). The printer outlives its use.
void printWithoutDialog(QPrinter *printer);

} // namespace kalvor
