/*
 * Computes the charts of a design from the recorded inputs and lays them out with the summary text
 * as PDF, printed pages or HTML. designReport gathers the text and a list of pictures, each
 * carrying a draw function that holds its own computed data, and the writers later run those
 * functions on the canvas they paint on. PDF and printer share paintReport, while HTML goes
 * through reportPictureImage and embeds pixels. A numeric fault during computation drops the
 * picture; one during drawing leaves it partly drawn.
 */
#include "Report.h"

#include "Appearance.h"
#include "DCurvePicture.h"
#include "DPartition.h"
#include "LibCall.h"
#include "NumberText.h"
#include "OptimalControl.h"
#include "SeriesMemory.h"
#include "SimulationForm.h"
#include "TimeHistory.h"
#include "Tuning.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <memory>
#include <new>

namespace kalvor {

namespace {

// The picture sizes of the windows' paint boxes.
constexpr int kChartWidth = 593, kChartHeight = 377;
// Both kinds of picture are 593 wide, so on a narrow page paintReport scales them by the same
// factor.
constexpr int kCurveWidth = 593, kCurveHeight = 489;

// One computed transient, filled by the library routines and then shared with the draw function
// that plots it.
struct Series {
    std::vector<double> T, X1, X2, Y, U;
    // N steps have N + 1 points, so N = 50 gives vectors of 51. N is widened before one is added,
    // so the largest N does not overflow; a negative N would wrap to an unsigned size, which is
    // why both users turn away N below 1 first.
    explicit Series(std::int32_t N)
        : T(std::size_t(N) + 1), X1(std::size_t(N) + 1), X2(std::size_t(N) + 1),
          Y(std::size_t(N) + 1), U(std::size_t(N) + 1) {}
};

// The optimal control window's chart for its click.
std::optional<ReportPicture> optimalPicture(const TRegulatorData &data,
                                            const SimulationInputs &in) {
    // Without a single step there is nothing to plot; the empty result makes addPicture pass over
    // the picture.
    if (in.N < 1)
        return std::nullopt;
    // The 5 is the number of vectors in Series and has to change with them. The check stands
    // before the allocation it is about.
    checkSeriesMemory(5, in.N);
    // The draw function captures this pointer, so the series live on after this function returns,
    // and copies of the function share them.
    auto s = std::make_shared<Series>(in.N);
    const OptimalLoop loop = optimalLoop(data, in.y0, in.y1);
    callLibrary([&] {
        RK2(in.N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, in.tEnd, s->T.data(), s->X1.data(),
            s->X2.data());
    });
    // RK2 was given only T, X1 and X2. Y and U come from the states here, so this call has to
    // follow the integration.
    const ValueRange range = optimalOutputAndControl(data, loop, in.N, s->X1.data(), s->X2.data(),
                                                     s->Y.data(), s->U.data());
    return ReportPicture{
        QStringLiteral("Оптимальный переходный процесс и управляющий сигнал"), kChartWidth,
        kChartHeight, [s, range, in](Canvas &canvas, int width, int height) {
            DrawTimeHistory(canvas, width, height, in.tEnd, in.N,
                            chartSeries(s->X1.data(), s->X2.data(), s->Y.data(), s->U.data()),
                            range.min, range.max);
        }};
}

// The tuning window's chart for its click, with the final m under it.
std::optional<ReportPicture> tuningPicture(const TRegulatorData &data, const SimulationInputs &in,
                                           const QLocale &locale) {
    if (in.N < 1)
        return std::nullopt;
    // The start state is needed twice, for tuning the gain and then for integrating with the gain
    // found.
    const TuningStart start = tuningStart(data, in.y0, in.y1);
    checkSeriesMemory(5, in.N);
    const double m = tuneGain(data, start, in.tEnd, in.N);
    // The coefficients depend on m, so the gain has to be tuned before they can be computed and
    // passed to RK4.
    const RegulatorCoefficients c = regulatorCoefficients(data, m);
    auto s = std::make_shared<Series>(in.N);
    callLibrary([&] {
        // RK4 takes U along with the states, and T comes last, unlike in RK2 above. All of these
        // are plain double pointers, so a changed order would still compile.
        RK4(in.N, start.x10, start.x20, kInitialControl, 0.0, data.a1, data.a2, c.c0, c.c1, c.c2,
            in.tEnd, s->X1.data(), s->X2.data(), s->U.data(), s->T.data());
    });
    const ValueRange range =
        tuningOutput(data, in.N, s->X1.data(), s->X2.data(), s->U.data(), s->Y.data());
    // The text starts from 0.6 of the chart's width, 0.6 * 593 = 355.8 before rounding, and from
    // the frame's yB. Both are fixed for the chart's own size, so the picture has to be drawn at
    // that size and scaled through the canvas or painter.
    const ChartCaption caption{QStringLiteral("m = ") + writeNumber(m, locale),
                               static_cast<int>(nearest(Ext(0.6L) * kChartWidth)),
                               chartFrame(kChartWidth, kChartHeight).yB};
    return ReportPicture{
        QStringLiteral("Моделирование оптимального процесса настройки коэффициента усиления"),
        kChartWidth, kChartHeight, [s, range, in, caption](Canvas &canvas, int width, int height) {
            DrawTimeHistory(canvas, width, height, in.tEnd, in.N,
                            chartSeries(s->X1.data(), s->X2.data(), s->Y.data(), s->U.data()),
                            range.min, range.max, caption);
        }};
}

// Needs only the synthesis record, no click inputs. It returns a picture whenever nothing throws;
// the optional is there to suit addPicture.
std::optional<ReportPicture> curvePicture(const TRegulatorData &d) {
    auto curve = std::make_shared<DCurve>(ComputeDCurve(d.a1, d.a2, d.b0, d.b1, d.r0, d.r1));
    // With its marks of stable m, as the window draws it at start.
    const Figure<std::vector<GainInterval>> stable =
        stableGainIntervals(d.a1, d.a2, d.b0, d.b1, d.r0, d.r1);
    // An empty optional means the intervals could not be given, and the curve is then drawn
    // without marks. That is kept apart from a computed list that happens to be empty.
    auto intervals = std::make_shared<std::optional<std::vector<GainInterval>>>();
    if (stable)
        *intervals = *stable;
    return ReportPicture{QStringLiteral("Кривая D-разбиения в плоскости m"), kCurveWidth,
                         kCurveHeight, [curve, intervals](Canvas &canvas, int width, int height) {
                             // The curve goes first, so that the marks lie over it.
                             DrawDCurve(canvas, width, height, *curve);
                             if (*intervals)
                                 DrawStableIntervals(canvas, width, height, *curve, **intervals);
                         }};
}

// A picture that a fault or the memory stops is left out of the report.
template <class Make> void addPicture(std::vector<ReportPicture> &pictures, Make &&make) {
    // Each picture has its own try block, so one that fails does not stop those after it.
    // Exceptions other than these two kinds pass on to the caller.
    try {
        if (std::optional<ReportPicture> picture = make())
            pictures.push_back(std::move(*picture));
    } catch (const FpError &) {
    } catch (const std::bad_alloc &) {
    }
}

} // namespace

// Each part of the state is optional and is tested separately: a missing click leaves its figures
// empty for summaryText and adds no picture. The order of the addPicture calls is the order of the
// pages.
DesignReport designReport(const SummaryState &state, const QLocale &locale) {
    DesignReport report;
    DesignSummary synthesis;
    // The click inputs are zeros here because the figures of real clicks are computed below, each
    // from the record stored with its click rather than from the synthesis record.
    if (state.synthesis)
        synthesis =
            summarizeDesign(*state.synthesis, ClickInputs{0, 0, 0, 0}, ClickInputs{0, 0, 0, 0});
    const auto click = [](const SimulationInputs &in) {
        return ClickInputs{in.y0, in.y1, in.tEnd, in.N};
    };
    std::optional<TransientFigures> transient;
    std::optional<TuningFigures> tuning;
    if (state.optimal)
        transient = optimalTransientFigures(state.optimal->first, click(state.optimal->second),
                                            checkSeriesMemory);
    if (state.tuning)
        tuning = tuningFigures(state.tuning->first, click(state.tuning->second), checkSeriesMemory);
    report.summary = summaryText(state, synthesis, transient, tuning, locale);
    // Capturing by reference is enough, since addPicture runs the function before it returns.
    if (state.optimal)
        addPicture(report.pictures,
                   [&] { return optimalPicture(state.optimal->first, state.optimal->second); });
    if (state.synthesis)
        addPicture(report.pictures, [&] { return curvePicture(*state.synthesis); });
    if (state.tuning)
        addPicture(report.pictures, [&] {
            return tuningPicture(state.tuning->first, state.tuning->second, locale);
        });
    return report;
}

namespace {

// Paints the report on a paged device whose page layout is set: the summary on the first
// pages, then a picture a page under its title.
bool paintReport(QPagedPaintDevice &device, const DesignReport &report) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // The page's size in device pixels; line wrapping, page breaks and the scale of the pictures
    // are all worked out from it.
    const QRect page = painter.viewport();
    QFont text = windowFont();
    text.setPointSizeF(9);
    QFont heading = text;
    heading.setBold(true);
    heading.setPointSizeF(11);
    // The summary, a line of the text at a time, on as many pages as it takes.
    int y = 0;
    painter.setPen(Qt::black);
    const QStringList lines = report.summary.split(QLatin1Char('\n'));
    for (qsizetype k = 0; k < lines.size(); ++k) {
        painter.setFont(k == 0 ? heading : text);
        // Measured with the font and the flag that drawText uses below, so a long line that wraps
        // reserves the height of all its rows.
        const QRect bounds = painter.boundingRect(QRect(0, 0, page.width(), page.height()),
                                                  Qt::TextWordWrap, lines[k]);
        // The font's height is the lower limit, so that an empty line of the summary still takes
        // up a line on the page.
        const int height = std::max(bounds.height(), QFontMetrics(painter.font()).height());
        // A line is moved whole to the next page: on a page 1000 high, a line of 15 at y = 990
        // would end at 1005, so it is drawn at the top of a new one.
        if (y + height > page.height()) {
            device.newPage();
            y = 0;
        }
        painter.drawText(QRect(0, y, page.width(), height), Qt::TextWordWrap, lines[k]);
        y += height;
    }
    // The pictures, one a page under its title, as the windows draw them.
    for (const ReportPicture &picture : report.pictures) {
        // The break comes before each picture, so none shares the summary's last page and no blank
        // page follows the last picture.
        device.newPage();
        painter.setFont(heading);
        // Room for two lines of heading; under a title of one line the second serves as a gap.
        const int titleHeight = QFontMetrics(heading).height() * 2;
        painter.drawText(QRect(0, 0, page.width(), titleHeight), Qt::TextWordWrap, picture.title);
        // Keeps the shift and the scale to this picture; without the matching restore the next
        // title would be drawn displaced.
        painter.save();
        painter.translate(0, titleHeight);
        // Wider than the page only on a page narrower than the box: scaled down then.
        const double scale = std::min(1.0, double(page.width()) / picture.width);
        // One factor for both directions keeps the proportions. A picture 593 wide on a page 400
        // wide is drawn at about 0.67; on a page 680 wide it stays at 1.
        painter.scale(scale, scale);
        {
            // The enclosing block ends the canvas before the painter's state is restored.
            PainterCanvas canvas(painter, picture.width, picture.height, chartFont());
            try {
                picture.draw(canvas, picture.width, picture.height);
            } catch (const FpError &) {
                // Drawn as far as the window draws it.
            }
        }
        painter.restore();
    }
    return painter.end();
}

} // namespace

QByteArray reportPdf(const DesignReport &report) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer is gone before the bytes are returned, as it writes into them through the
        // buffer. A failed painting returns an empty array instead of whatever had been written by
        // then.
        QPdfWriter pdf(&buffer);
        pdf.setTitle(QStringLiteral("Сводка проекта"));
        pdf.setCreator(QStringLiteral("Kalvor"));
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        // The margins leave 180 of A4's 210 mm, about 680 pixels at 96 per inch, so the pictures
        // 593 wide go on the page unscaled.
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        if (!paintReport(pdf, report))
            return {};
    }
    return bytes;
}

bool printReport(QPrinter &printer, const DesignReport &report) {
    // At 96 dots per inch, as the PDF is written: the pages hold the same lines.
    printer.setResolution(96);
    // The resolution has to be set before this call, because paintReport takes its page size in
    // device pixels.
    return paintReport(printer, report);
}

// A known ending outweighs the filter: "plan.PDF" is PDF even with the HTML filter chosen, while
// "plan" with that filter is HTML.
ReportFormat reportFormatOf(const QString &path, const QString &chosenFilter) {
    const QString name = path.toLower();
    if (name.endsWith(QLatin1String(".html")) || name.endsWith(QLatin1String(".htm")))
        return ReportFormat::Html;
    if (name.endsWith(QLatin1String(".pdf")))
        return ReportFormat::Pdf;
    return chosenFilter == htmlReportFilter() ? ReportFormat::Html : ReportFormat::Pdf;
}

// reportFormatOf compares the chosen filter with this exact text, so a save dialog has to offer
// this string; another wording would select PDF.
QString htmlReportFilter() {
    return QStringLiteral("Отчёт HTML (*.html *.htm)");
}

QByteArray reportBytes(const DesignReport &report, ReportFormat format) {
    return format == ReportFormat::Html ? reportHtml(report) : reportPdf(report);
}

QImage reportPictureImage(const ReportPicture &picture) {
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so whatever the drawing does not cover would
    // otherwise show arbitrary colours.
    image.fill(Qt::white);
    ImageCanvas canvas(image, chartFont());
    try {
        picture.draw(canvas, picture.width, picture.height);
    } catch (const FpError &) {
        // Drawn as far as the window draws it.
    }
    return image;
}

QByteArray reportHtml(const DesignReport &report) {
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n"
                                  "<meta charset=\"utf-8\">\n<title>Сводка проекта</title>\n"
                                  "</head>\n<body>\n");
    // The summary's lines as they stand, plain text: nothing in them is markup.
    const QStringList lines = report.summary.split(QLatin1Char('\n'));
    // The first line becomes the heading and the loop below starts at 1, so it does not appear
    // twice.
    if (!lines.isEmpty())
        html += QStringLiteral("<h1>") + lines.first().toHtmlEscaped() + QStringLiteral("</h1>\n");
    html += QStringLiteral("<pre>");
    for (qsizetype k = 1; k < lines.size(); ++k)
        html += lines[k].toHtmlEscaped() + QLatin1Char('\n');
    html += QStringLiteral("</pre>\n");
    for (const ReportPicture &picture : report.pictures) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The format is named because a buffer has no file name to tell it from.
        if (!reportPictureImage(picture).save(&buffer, "PNG"))
            return {};
        const QString title = picture.title.toHtmlEscaped();
        // %1 serves both the heading and the alternative text. The two strings are put in together
        // and the numbers then fill the lowest markers left, %3 and %4, so a title must not
        // contain a percent sign followed by a digit.
        html += QStringLiteral("<h2>%1</h2>\n<p><img src=\"data:image/png;base64,%2\" "
                               "width=\"%3\" height=\"%4\" alt=\"%1\"></p>\n")
                    .arg(title, QString::fromLatin1(png.toBase64()))
                    .arg(picture.width)
                    .arg(picture.height);
    }
    html += QStringLiteral("</body>\n</html>\n");
    // The encoding has to agree with the charset declared in the head.
    return html.toUtf8();
}

} // namespace kalvor
