/*
 * Saves the picture of a paint box as PNG, SVG or PDF and the numbers behind it as CSV. Both
 * routes repeat the file dialog until mayWrite agrees or the user cancels, then write through
 * saveAtomically, and after a success remember the folder that both propose next. With a progress
 * panel the writing goes through runOffThread, and a request to stop becomes a WorkStopped thrown
 * from inside the drawing or the writing. A picture is first built whole in memory, while CSV rows
 * go straight to the device. Faults in saving a picture end in guardHandler; those in saving data
 * go on to the caller.
 */
#include "PictureFiles.h"

#include "Accessibility.h"
#include "HandlerGuard.h"
#include "LongWork.h"
#include "MessageBoxes.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kalvor {

namespace {

// The folder where the last file was saved, proposed for the next one.
QString &lastFolder() {
    // Shared by the picture and the data dialogs, and kept only while the program runs; the home
    // folder stands until a first save succeeds.
    static QString folder = QDir::homePath();
    return folder;
}

// Takes the path of the file and keeps its folder: "/a/b/c.png" leaves "/a/b". Called only after a
// successful write, so a failed one does not move the next proposal.
void rememberFolder(const QString &path) {
    lastFolder() = QFileInfo(path).absolutePath();
}

} // namespace

// The order counts: savePictureAs selects the first filter and proposes a name ending in .png with
// it. The filter texts must differ, since pictureFormatFor finds the chosen type by comparing them
// whole.
const std::vector<PictureFileType> &pictureFileTypes() {
    static const std::vector<PictureFileType> types = {
        {PictureFormat::Png, QStringLiteral("png"), QStringLiteral("Рисунок PNG (*.png)")},
        {PictureFormat::Svg, QStringLiteral("svg"), QStringLiteral("Рисунок SVG (*.svg)")},
        {PictureFormat::Pdf, QStringLiteral("pdf"), QStringLiteral("Документ PDF (*.pdf)")},
    };
    return types;
}

// A known suffix wins over the filter, in any case of letters: "a.SVG" is written as SVG even
// under the PNG filter. An unknown suffix counts as part of the name, so "plot.v2" under the PDF
// filter becomes "plot.v2.pdf".
PictureFormat pictureFormatFor(QString &path, const QString &filter) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const PictureFileType &type : pictureFileTypes())
        if (type.suffix == suffix)
            return type.format;
    for (const PictureFileType &type : pictureFileTypes())
        if (type.filter == filter) {
            path += QLatin1Char('.') + type.suffix;
            return type.format;
        }
    // Neither the suffix nor the filter is known; the path gets a suffix here too, so that name
    // and format still agree.
    path += QStringLiteral(".png");
    return PictureFormat::Png;
}

QString pictureWritingStage() {
    return QStringLiteral("Запись файла рисунка");
}

namespace {

// Passes a drawing on to `canvas`, and ends it (WorkStopped) once its work is to stop.
class StoppableCanvas final : public Canvas {
public:
    // Holds only references, so both arguments must outlive it; writePicture makes one for the
    // length of a single drawing call.
    StoppableCanvas(Canvas &canvas, const WorkStages &stages) : canvas_(canvas), stages_(stages) {}
    void setPenColor(const QColor &color) override {
        check();
        canvas_.setPenColor(color);
    }
    void setBrushColor(const QColor &color) override {
        check();
        canvas_.setBrushColor(color);
    }
    void FillRect(int left, int top, int right, int bottom) override {
        check();
        canvas_.FillRect(left, top, right, bottom);
    }
    void MoveTo(int x, int y) override {
        check();
        canvas_.MoveTo(x, y);
    }
    void LineTo(int x, int y) override {
        check();
        canvas_.LineTo(x, y);
    }
    void Rectangle(int left, int top, int right, int bottom) override {
        check();
        canvas_.Rectangle(left, top, right, bottom);
    }
    void TextOut(int x, int y, const QString &text) override {
        check();
        canvas_.TextOut(x, y, text);
    }

private:
    // Asked at the first operation and every 256th after it.
    void check() {
        // The count is tested before it grows, so even a drawing of a few operations asks once.
        // Wrap-around of the unsigned counter keeps the rhythm, as its range is a multiple of 256.
        if ((calls_++ & 255u) == 0 && stages_.stopRequested())
            throw WorkStopped();
    }
    Canvas &canvas_;
    const WorkStages &stages_;
    unsigned calls_ = 0;
};

// Null stages mean work that nobody can stop, as when the file is written without a panel; the
// call then does nothing.
void stopIfAsked(const WorkStages *stages) {
    if (stages && stages->stopRequested())
        throw WorkStopped();
}

// Writes the bytes in parts of a mebibyte, stopping between them when asked; a stop after the
// last part still keeps the old file.
WriteProblem saveBytesStoppably(const QString &path, const QByteArray &bytes,
                                const WorkStages *stages) {
    return saveAtomically(path, [&](QIODevice &device, QString &) {
        constexpr qsizetype part = qsizetype{1} << 20;
        // For 2.5 MiB the parts are 1, 1 and 0.5 MiB, the last one cut by std::min. Empty bytes
        // skip the loop and meet only the check after it.
        for (qsizetype at = 0; at < bytes.size(); at += part) {
            stopIfAsked(stages);
            if (!writeAll(device, bytes.constData() + at, std::min(part, bytes.size() - at)))
                return false;
        }
        stopIfAsked(stages);
        return true;
    });
}

} // namespace

// The file's bytes are complete before saveBytesStoppably is called, so a drawing that fails or is
// stopped never gets as far as saveAtomically. An empty result means success; any other is the
// reason that savePictureAs shows.
WriteProblem writePicture(const PictureSource &source, PictureFormat format, const QString &path,
                          WorkStages *stages) {
    if (stages)
        stages->begin(pictureWritingStage());
    stopIfAsked(stages);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool made = false;
    switch (format) {
    case PictureFormat::Png: {
        // A copy, so the density set below does not change source.shown. A device pixel ratio of 1
        // gives 96 / 0.0254 = 3779.5, rounded to 3780 dots per metre; a ratio of 2 gives 7559.
        QImage image = source.shown;
        // The size it has on the screen, in print as well: 96 pixels per inch per unit of
        // the device pixel ratio.
        const int dotsPerMeter =
            static_cast<int>(std::lround(96.0 * image.devicePixelRatio() / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        // The encoding is one call without a check inside; a stop requested during it is noticed
        // at the first check in saveBytesStoppably.
        made = image.save(&buffer, "PNG");
        break;
    }
    case PictureFormat::Svg:
    case PictureFormat::Pdf: {
        // A picture that has neither a drawing nor a way to make one is kept as pixels only.
        if (!source.drawing)
            return QStringLiteral("для векторного рисунка не хватило памяти, сохраните его в "
                                  "формате PNG");
        PictureDrawing drawing = source.drawing;
        // The wrapper must call source.drawing and not `drawing`, which it replaces: reached by
        // reference, that would call itself without end. Each run of the drawing gets a fresh
        // StoppableCanvas, so its first operation checks for a stop.
        if (stages)
            drawing = [&source, stages](Canvas &canvas, int width, int height) {
                StoppableCanvas stoppable(canvas, *stages);
                source.drawing(stoppable, width, height);
            };
        made = format == PictureFormat::Svg
                   ? writeSvg(buffer, source.width, source.height, source.font, source.background,
                              source.title, drawing)
                   : writePdf(buffer, source.width, source.height, source.font, source.background,
                              source.title, drawing);
        break;
    }
    }
    if (!made)
        return QStringLiteral("рисунок не удалось построить");
    return saveBytesStoppably(path, bytes, stages);
}

void savePictureAs(QWidget *parent, const PictureSource &source, MessageSink &messages) {
    QStringList filters;
    for (const PictureFileType &type : pictureFileTypes())
        filters << type.filter;
    FileQuestion question{QStringLiteral("Сохранить рисунок"), filters, filters.constFirst(),
                          QDir(lastFolder()).filePath(QStringLiteral("рисунок.png"))};
    QString path;
    PictureFormat format = PictureFormat::Png;
    for (;;) {
        const FileAnswer answer = fileDialogs().saveFile(parent, question);
        if (answer.path.isEmpty())
            return;
        path = answer.path;
        // This may lengthen `path`, while answer.path keeps the name as the dialog gave it.
        // mayWrite needs both to see whether the name was changed here.
        format = pictureFormatFor(path, answer.filter);
        if (mayWrite(parent, answer.path, path))
            break;
        // Asked again, from the name and type given.
        question.selectedFilter = answer.filter;
        question.proposedPath = answer.path;
    }
    WriteProblem problem;
    // Set as the last step under the guard, so it stays false when anything there threw. An empty
    // `problem` alone could not tell that from a success.
    bool written = false;
    guardHandler(messages, [&] {
        // The work fills `problem` by reference and it is read below, which relies on runOffThread
        // returning only once the work has ended.
        if (source.panel)
            runOffThread(
                *source.panel,
                [&](WorkStages &stages) { problem = writePicture(source, format, path, &stages); },
                source.observer);
        else
            problem = writePicture(source, format, path);
        written = true;
    });
    if (!written)
        return; // stopped, or a fault that has been shown: the old file stays
    if (!problem.isEmpty()) {
        messages.show(MessageKind::File, saveFailureText(path, problem));
        return;
    }
    rememberFolder(path);
    if (parent)
        announceFileSaved(*parent, path);
}

QString dataWritingStage(int percent) {
    return QStringLiteral("Запись файла данных: %1 %").arg(percent);
}

// For 2 columns a row takes up to 2 * 24 characters, one comma and CR LF: 51 = 25 * 2 + 1. With
// 1001 rows and step 10, 101 rows are kept and the header adds one, so the bound is 102 * 51 =
// 5202 bytes. `step` divides, so it must not be 0.
std::int64_t mostCsvBytes(int columnCount, std::int64_t rows, std::int64_t step) {
    // A number takes at most 24 characters ("-2.2250738585072014e-308"), a row its commas and
    // CR LF; the column names are no longer than a number.
    const std::int64_t rowBytes = 25 * std::int64_t{columnCount} + 1;
    // Counts rows 0, step, 2 * step and so on: 25 rows with step 10 keep 24 / 10 + 1 = 3. No rows
    // need their own case, since -1 / 10 + 1 would count one.
    const std::int64_t kept = rows <= 0 ? 0 : (rows - 1) / step + 1;
    return (kept + 1) * rowBytes;
}

QString byteSizeText(std::int64_t bytes) {
    static const char *const units[] = {"Б", "КБ", "МБ", "ГБ", "ТБ"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Units grow by 1000, not 1024. At the last unit the division stops and the number simply gets
    // longer.
    while (value >= 1000.0 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    // Rounded up, so that the file never exceeds what is shown: tenths below 10 units.
    const QLocale locale;
    if (unit > 0 && value < 10.0) {
        // 6450 bytes are 6.45 units and become 6.5. The tiny subtraction keeps floating-point
        // error from lifting an exact 6.5 to 6.6.
        const double tenths = std::ceil(value * 10.0 - 1e-9) / 10.0;
        if (tenths < 10.0)
            return locale.toString(tenths, 'f', 1) + QLatin1Char(' ') +
                   QString::fromUtf8(units[unit]);
        // Reached when the rounding itself arrives at 10: 9960 bytes are 9.96, then 10.0, and are
        // shown as 10 without a decimal, like larger values.
        value = 10.0;
    }
    return locale.toString(static_cast<qint64>(std::ceil(value - 1e-9))) + QLatin1Char(' ') +
           QString::fromUtf8(units[unit]);
}

// The first choice does not depend on `rows`, so the list is never empty and askDataPath can take
// its first filter.
std::vector<DataChoice> dataChoices(int columnCount, std::int64_t rows) {
    constexpr std::int64_t fewestKept = 1000;
    std::vector<DataChoice> choices;
    const auto most = [&](std::int64_t step) {
        return byteSizeText(mostCsvBytes(columnCount, rows, step));
    };
    choices.push_back(
        {1, QStringLiteral("Данные CSV, каждый отсчёт — до %1 (*.csv)").arg(most(1))});
    // 100000 rows offer steps 10 and 100, as step 100 still keeps 1000 rows and step 1000 only
    // 100. The shortest series with a second choice has 9991 rows: 9990 / 10 + 1 = 1000.
    for (std::int64_t step = 10; rows > 0 && (rows - 1) / step + 1 >= fewestKept; step *= 10)
        choices.push_back({step, QStringLiteral("Данные CSV, каждый %1-й отсчёт — до %2 (*.csv)")
                                     .arg(step)
                                     .arg(most(step))});
    return choices;
}

namespace {

// The data file chosen: its path (empty when none was chosen) and every how many samples a
// row is written.
struct DataTarget {
    QString path;
    std::int64_t step = 1;
};

// An empty path in the result means that the user cancelled. Unlike with pictures, any suffix
// already there is kept: "run" becomes "run.csv", but "run.dat" stays.
DataTarget askDataPath(QWidget *parent, const QString &proposedName, int columnCount,
                       std::int64_t rows) {
    const std::vector<DataChoice> choices = dataChoices(columnCount, rows);
    QStringList filters;
    for (const DataChoice &choice : choices)
        filters << choice.filter;
    FileQuestion question{QStringLiteral("Сохранить данные"), filters, filters.constFirst(),
                          QDir(lastFolder()).filePath(proposedName)};
    for (;;) {
        const FileAnswer answer = fileDialogs().saveFile(parent, question);
        if (answer.path.isEmpty())
            return {};
        DataTarget target{answer.path};
        if (QFileInfo(target.path).suffix().isEmpty())
            target.path += QStringLiteral(".csv");
        // The filter text is the only link back to the step; if it matches no choice, the step
        // stays 1 and every sample is written.
        for (const DataChoice &choice : choices)
            if (choice.filter == answer.filter)
                target.step = choice.step;
        if (mayWrite(parent, answer.path, target.path))
            return target;
        question.selectedFilter = answer.filter;
        question.proposedPath = answer.path;
    }
}

// Writes the file, telling `stages` each whole percent written. Stopped meanwhile, it throws
// WorkStopped: the file is left as it was and its temporary copy removed.
WriteProblem writeData(const DataTarget &target, const std::vector<CsvColumn> &columns,
                       std::int64_t rows, WorkStages *stages) {
    // No percentage equals -1, so 0 % is announced as well.
    int shown = -1;
    // Uses `stages` without a test, so it is passed to writeCsv only when they are given. A stop
    // is looked for at each call, but a stage begins only when the whole percent changes: shares
    // 0.421 and 0.428 both give 42.
    const auto progress = [&](double share) {
        if (stages->stopRequested())
            throw WorkStopped();
        const int percent = static_cast<int>(share * 100.0);
        if (percent != shown)
            stages->begin(dataWritingStage(percent));
        shown = percent;
    };
    return saveAtomically(target.path, [&](QIODevice &device, QString &) {
        return writeCsv(device, columns, rows,
                        stages ? std::function<void(double)>(progress) : nullptr, target.step);
    });
}

// The common end of both saveDataAs functions. An exception from the writing bypasses it, so a
// stopped save shows no message here and leaves the remembered folder alone.
void reportOrRemember(QWidget *parent, const QString &path, const WriteProblem &problem,
                      MessageSink &messages) {
    if (!problem.isEmpty()) {
        messages.show(MessageKind::File, saveFailureText(path, problem));
        return;
    }
    rememberFolder(path);
    if (parent)
        announceFileSaved(*parent, path);
}

} // namespace

// The writing thread uses `columns` by reference, so they and the numbers they point to must stay
// unchanged until this returns.
void saveDataAs(QWidget *parent, const QString &proposedName, const std::vector<CsvColumn> &columns,
                std::int64_t rows, ProgressPanel *panel, MessageSink &messages,
                const std::function<void(const QString &)> &observer) {
    const DataTarget target =
        askDataPath(parent, proposedName, static_cast<int>(columns.size()), rows);
    if (target.path.isEmpty())
        return;
    WriteProblem problem;
    if (panel)
        runOffThread(
            *panel,
            [&](WorkStages &stages) { problem = writeData(target, columns, rows, &stages); },
            observer);
    else
        problem = writeData(target, columns, rows, nullptr);
    reportOrRemember(parent, target.path, problem, messages);
}

void saveDataAs(QWidget *parent, const QString &proposedName,
                const std::function<DataColumns(WorkStages &)> &prepare, int columnCount,
                std::int64_t rows, ProgressPanel &panel, MessageSink &messages,
                const std::function<void(const QString &)> &observer) {
    // Asking first means that a cancelled dialog costs no computation. The sizes offered rest on
    // `columnCount`, so it has to match what `prepare` returns.
    const DataTarget target = askDataPath(parent, proposedName, columnCount, rows);
    if (target.path.isEmpty())
        return;
    WriteProblem problem;
    runOffThread(
        panel,
        [&](WorkStages &stages) {
            // The numbers live until the file is written, on this thread, and no longer.
            const DataColumns data = prepare(stages);
            problem = writeData(target, data.columns, rows, &stages);
        },
        observer);
    reportOrRemember(parent, target.path, problem, messages);
}

} // namespace kalvor
