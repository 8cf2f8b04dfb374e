#pragma once

// The report of a design: the summary's text and the three pictures as the windows draw
// them (the optimal transient, the D-partition curve, the tuned loop), in a printable PDF.

#include "SummaryTexts.h"
#include "VectorPicture.h"

#include <QByteArray>
#include <QImage>
#include <QLocale>
#include <QString>

#include <vector>

class QPrinter;

namespace kalvor {

struct ReportPicture {
    QString title;
    int width = 0, height = 0;
    PictureDrawing draw;
};

struct DesignReport {
    QString summary;
    std::vector<ReportPicture> pictures; // those that could be computed, in the windows' order
};

// The report of a summary's state: the pictures of the clicks it holds and, after a
// synthesis, the D-partition curve of its record. A picture whose series cannot be computed
// is left out, and the summary says why.
DesignReport designReport(const SummaryState &state, const QLocale &locale);

// The report as an A4 PDF: the summary on the first pages, then a picture a page, each
// under its title. Empty when it could not be written.
QByteArray reportPdf(const DesignReport &report);

// The same pages on a printer whose page layout the print dialog has set; false when the
// printer could not be painted on.
bool printReport(QPrinter &printer, const DesignReport &report);

// The report as one HTML file: the summary as plain text (escaped, in a <pre> block under its
// first line as the heading), then each picture under its title as a PNG embedded in a data
// URI, drawn as the window draws it. Empty when a picture could not be encoded.
QByteArray reportHtml(const DesignReport &report);

// The kinds of report file: by the name's ending (.html or .htm, any case, is HTML), or else
// by the file type chosen in the save dialog; PDF otherwise.
enum class ReportFormat { Pdf, Html };
ReportFormat reportFormatOf(const QString &path, const QString &chosenFilter = {});
QString htmlReportFilter();
QByteArray reportBytes(const DesignReport &report, ReportFormat format);

// A picture of the report on a white image of its size.
QImage reportPictureImage(const ReportPicture &picture);

} // namespace kalvor
