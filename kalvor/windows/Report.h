#pragma once

// The report of a design: the summary's text and the three pictures as the windows draw
// them (the optimal transient, the D-partition curve, the tuned loop), in a printable PDF.

#include "SummaryTexts.h"
#include "VectorPicture.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <vector>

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

} // namespace kalvor
