#pragma once

// Pictures and the numbers behind them saved as files, from the context menu of a paint box.

#include "FileDialogs.h"
#include "SafeFile.h"
#include "SeriesCsv.h"
#include "VectorPicture.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kalvor {

class MessageSink;
class ProgressPanel;
class WorkStages;

// Makes the drawing of a picture for its vector file, when its numbers are not kept with it:
// nullopt when that was stopped, or failed and has said so (no file is written then).
using DrawingPreparation = std::function<std::optional<PictureDrawing>()>;

enum class PictureFormat { Png, Svg, Pdf };

// The file types of a picture, as the save dialog offers them, PNG first.
struct PictureFileType {
    PictureFormat format;
    QString suffix;
    QString filter;
};
const std::vector<PictureFileType> &pictureFileTypes();

// What a picture file is made of: the pixels as the box shows them, at its device resolution
// (PNG), and the drawing that made them, painted again as vector drawing (SVG, PDF).
struct PictureSource {
    QImage shown;
    PictureDrawing drawing; // empty: the picture can be written as pixels only
    int width = 0;          // of the box, in logical pixels
    int height = 0;
    QFont font;
    QColor background;
    QString title;
    DrawingPreparation prepareDrawing; // when given, makes the drawing in place of `drawing`
};

// Writes the picture to `path` as `format`, whole or not at all.
WriteProblem writePicture(const PictureSource &source, PictureFormat format, const QString &path);

// The picture's file type for a chosen path and file type: the path's own suffix when it is
// one of the picture types, otherwise the chosen type (the path then gets its suffix).
PictureFormat pictureFormatFor(QString &path, const QString &filter);

// "Сохранить рисунок…": asks for a file (kalvor::fileDialogs()) and writes the picture; a
// failure is shown in a box naming the file and the reason.
void savePictureAs(QWidget *parent, const PictureSource &source, MessageSink &messages);

// "Сохранить данные…": asks for a CSV file and writes `rows` rows of the columns, off the
// user-interface thread with the window's progress panel when one is given.
// `observer`, when given, is told the stages on the writing thread too.
void saveDataAs(QWidget *parent, const QString &proposedName, const std::vector<CsvColumn> &columns,
                std::int64_t rows, ProgressPanel *panel, MessageSink &messages,
                const std::function<void(const QString &)> &observer = {});

// The columns of a data file, with what holds the numbers that they point to.
struct DataColumns {
    std::vector<CsvColumn> columns;
    std::shared_ptr<const void> holder;
};

// The same for numbers that are computed again for the file: `prepare` computes them on the
// thread that then writes the file, after the file has been chosen.
// What it throws (a fault, or WorkStopped when "Отменить" stopped it) comes back from here,
// and no file is written then.
void saveDataAs(QWidget *parent, const QString &proposedName,
                const std::function<DataColumns(WorkStages &)> &prepare, std::int64_t rows,
                ProgressPanel &panel, MessageSink &messages,
                const std::function<void(const QString &)> &observer = {});

// The stage that the progress panel shows while a data file is written.
QString dataWritingStage(int percent);

} // namespace kalvor
