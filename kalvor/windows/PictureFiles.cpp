#include "PictureFiles.h"

#include "Accessibility.h"
#include "LongWork.h"
#include "MessageBoxes.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace kalvor {

namespace {

// The folder where the last file was saved, proposed for the next one.
QString &lastFolder() {
    static QString folder = QDir::homePath();
    return folder;
}

void rememberFolder(const QString &path) {
    lastFolder() = QFileInfo(path).absolutePath();
}

} // namespace

const std::vector<PictureFileType> &pictureFileTypes() {
    static const std::vector<PictureFileType> types = {
        {PictureFormat::Png, QStringLiteral("png"), QStringLiteral("Рисунок PNG (*.png)")},
        {PictureFormat::Svg, QStringLiteral("svg"), QStringLiteral("Рисунок SVG (*.svg)")},
        {PictureFormat::Pdf, QStringLiteral("pdf"), QStringLiteral("Документ PDF (*.pdf)")},
    };
    return types;
}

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
    path += QStringLiteral(".png");
    return PictureFormat::Png;
}

WriteProblem writePicture(const PictureSource &source, PictureFormat format, const QString &path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool made = false;
    switch (format) {
    case PictureFormat::Png: {
        QImage image = source.shown;
        // The size it has on the screen, in print as well: 96 pixels per inch per unit of
        // the device pixel ratio.
        const int dotsPerMeter =
            static_cast<int>(std::lround(96.0 * image.devicePixelRatio() / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        made = image.save(&buffer, "PNG");
        break;
    }
    case PictureFormat::Svg:
    case PictureFormat::Pdf: {
        // A picture that has neither a drawing nor a way to make one is kept as pixels only.
        if (!source.drawing)
            return QStringLiteral("для векторного рисунка не хватило памяти, сохраните его в "
                                  "формате PNG");
        made = format == PictureFormat::Svg
                   ? writeSvg(buffer, source.width, source.height, source.font, source.background,
                              source.title, source.drawing)
                   : writePdf(buffer, source.width, source.height, source.font, source.background,
                              source.title, source.drawing);
        break;
    }
    }
    if (!made)
        return QStringLiteral("рисунок не удалось построить");
    return saveBytes(path, bytes);
}

void savePictureAs(QWidget *parent, const PictureSource &source, MessageSink &messages) {
    QStringList filters;
    for (const PictureFileType &type : pictureFileTypes())
        filters << type.filter;
    const FileAnswer answer = fileDialogs().saveFile(
        parent, {QStringLiteral("Сохранить рисунок"), filters, filters.constFirst(),
                 QDir(lastFolder()).filePath(QStringLiteral("рисунок.png"))});
    if (answer.path.isEmpty())
        return;
    QString path = answer.path;
    const PictureFormat format = pictureFormatFor(path, answer.filter);
    WriteProblem problem;
    if (format != PictureFormat::Png && source.prepareDrawing) {
        std::optional<PictureDrawing> drawing = source.prepareDrawing();
        if (!drawing)
            return; // the old file stays
        PictureSource prepared = source;
        prepared.drawing = std::move(*drawing);
        problem = writePicture(prepared, format, path);
    } else {
        problem = writePicture(source, format, path);
    }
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

namespace {

// Asks for the data file; empty when none was chosen.
QString askDataPath(QWidget *parent, const QString &proposedName) {
    const QString filter = QStringLiteral("Данные CSV (*.csv)");
    const FileAnswer answer =
        fileDialogs().saveFile(parent, {QStringLiteral("Сохранить данные"),
                                        {filter},
                                        filter,
                                        QDir(lastFolder()).filePath(proposedName)});
    QString path = answer.path;
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    return path;
}

// Writes the file, telling `stages` each whole percent written. Stopped meanwhile, it throws
// WorkStopped: the file is left as it was and its temporary copy removed.
WriteProblem writeData(const QString &path, const std::vector<CsvColumn> &columns,
                       std::int64_t rows, WorkStages *stages) {
    int shown = -1;
    const auto progress = [&](double share) {
        if (stages->stopRequested())
            throw WorkStopped();
        const int percent = static_cast<int>(share * 100.0);
        if (percent != shown)
            stages->begin(dataWritingStage(percent));
        shown = percent;
    };
    return saveAtomically(path, [&](QIODevice &device, QString &) {
        return writeCsv(device, columns, rows,
                        stages ? std::function<void(double)>(progress) : nullptr);
    });
}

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

void saveDataAs(QWidget *parent, const QString &proposedName, const std::vector<CsvColumn> &columns,
                std::int64_t rows, ProgressPanel *panel, MessageSink &messages,
                const std::function<void(const QString &)> &observer) {
    const QString path = askDataPath(parent, proposedName);
    if (path.isEmpty())
        return;
    WriteProblem problem;
    if (panel)
        runOffThread(
            *panel, [&](WorkStages &stages) { problem = writeData(path, columns, rows, &stages); },
            observer);
    else
        problem = writeData(path, columns, rows, nullptr);
    reportOrRemember(parent, path, problem, messages);
}

void saveDataAs(QWidget *parent, const QString &proposedName,
                const std::function<DataColumns(WorkStages &)> &prepare, std::int64_t rows,
                ProgressPanel &panel, MessageSink &messages,
                const std::function<void(const QString &)> &observer) {
    const QString path = askDataPath(parent, proposedName);
    if (path.isEmpty())
        return;
    WriteProblem problem;
    runOffThread(
        panel,
        [&](WorkStages &stages) {
            // The numbers live until the file is written, on this thread, and no longer.
            const DataColumns data = prepare(stages);
            problem = writeData(path, data.columns, rows, &stages);
        },
        observer);
    reportOrRemember(parent, path, problem, messages);
}

} // namespace kalvor
