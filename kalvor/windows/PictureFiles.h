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
    // Where the file is written off the user-interface thread, with its progress and
    // "Отменить": the window's panel; none writes it on this thread. `observer`, when given,
    // is told the stages there.
    ProgressPanel *panel = nullptr;
    std::function<void(const QString &)> observer;
};

// Writes the picture to `path` as `format`, whole or not at all. With `stages`, the painting
// and the writing stop (WorkStopped) when the work is to stop: the old file stays and no
// temporary is left.
WriteProblem writePicture(const PictureSource &source, PictureFormat format, const QString &path,
                          WorkStages *stages = nullptr);

// The stage that the progress panel shows while a picture file is painted and written.
QString pictureWritingStage();

// The picture's file type for a chosen path and file type: the path's own suffix when it is
// one of the picture types, otherwise the chosen type (the path then gets its suffix).
PictureFormat pictureFormatFor(QString &path, const QString &filter);

// "Сохранить рисунок…": asks for a file (kalvor::fileDialogs()) and writes the picture; a
// failure is shown in a box naming the file and the reason. A name that gets the chosen type's
// suffix here and so names another, existing file is written only after the question whether
// to replace it; "Отмена" asks for a name again.
void savePictureAs(QWidget *parent, const PictureSource &source, MessageSink &messages);

// "Сохранить данные…": asks for a CSV file and writes `rows` rows of the columns, off the
// user-interface thread with the window's progress panel when one is given.
// `observer`, when given, is told the stages on the writing thread too. The dialog's file types
// offer every sample (first, as chosen at first) and, for a long series, every k-th sample
// (dataChoices()), each with the size that its file reaches at most.
void saveDataAs(QWidget *parent, const QString &proposedName, const std::vector<CsvColumn> &columns,
                std::int64_t rows, ProgressPanel *panel, MessageSink &messages,
                const std::function<void(const QString &)> &observer = {});

// The columns of a data file, with what holds the numbers that they point to.
struct DataColumns {
    std::vector<CsvColumn> columns;
    std::shared_ptr<const void> holder;
};

// The same for numbers that are computed again for the file: `prepare` computes them on the
// thread that then writes the file, after the file has been chosen. `columnCount` is the
// number of columns that it gives, for the sizes that the dialog shows.
// What it throws (a fault, or WorkStopped when "Отменить" stopped it) comes back from here,
// and no file is written then.
void saveDataAs(QWidget *parent, const QString &proposedName,
                const std::function<DataColumns(WorkStages &)> &prepare, int columnCount,
                std::int64_t rows, ProgressPanel &panel, MessageSink &messages,
                const std::function<void(const QString &)> &observer = {});

// A choice of the data file's type: every `step`-th sample (1: every one), with its filter in
// the dialog naming the most bytes the file can have.
struct DataChoice {
    std::int64_t step;
    QString filter;
};
// Every sample, then every 10th, 100th, ... while the file keeps at least 1000 samples.
std::vector<DataChoice> dataChoices(int columnCount, std::int64_t rows);
// The most bytes a CSV file of these columns can have with every `step`-th of `rows` rows.
std::int64_t mostCsvBytes(int columnCount, std::int64_t rows, std::int64_t step);
// A size in bytes as the dialog shows it, rounded up: "820 Б", "6,5 КБ", "24 МБ", "1,9 ГБ".
QString byteSizeText(std::int64_t bytes);

// The stage that the progress panel shows while a data file is written.
QString dataWritingStage(int percent);

} // namespace kalvor
