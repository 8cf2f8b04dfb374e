#include "PictureFiles.h"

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
        // A chart too large to keep a copy of is on the box as pixels only.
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
    const WriteProblem problem = writePicture(source, format, path);
    if (!problem.isEmpty()) {
        messages.show(MessageKind::File, saveFailureText(path, problem));
        return;
    }
    rememberFolder(path);
}

QString dataWritingStage(int percent) {
    return QStringLiteral("Запись файла данных: %1 %").arg(percent);
}

void saveDataAs(QWidget *parent, const QString &proposedName, const std::vector<CsvColumn> &columns,
                std::int64_t rows, ProgressPanel *panel, MessageSink &messages,
                const std::function<void(const QString &)> &observer) {
    const QString filter = QStringLiteral("Данные CSV (*.csv)");
    const FileAnswer answer =
        fileDialogs().saveFile(parent, {QStringLiteral("Сохранить данные"),
                                        {filter},
                                        filter,
                                        QDir(lastFolder()).filePath(proposedName)});
    if (answer.path.isEmpty())
        return;
    QString path = answer.path;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    WriteProblem problem;
    const auto write = [&](const std::function<void(double)> &progress) {
        problem = saveAtomically(path, [&](QIODevice &device, QString &) {
            return writeCsv(device, columns, rows, progress);
        });
    };
    if (panel) {
        runOffThread(
            *panel,
            [&](WorkStages &stages) {
                int shown = -1;
                write([&](double share) {
                    const int percent = static_cast<int>(share * 100.0);
                    if (percent != shown)
                        stages.begin(dataWritingStage(percent));
                    shown = percent;
                });
            },
            observer);
    } else {
        write({});
    }
    if (!problem.isEmpty()) {
        messages.show(MessageKind::File, saveFailureText(path, problem));
        return;
    }
    rememberFolder(path);
}

} // namespace kalvor
