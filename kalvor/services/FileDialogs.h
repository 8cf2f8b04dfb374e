#pragma once

// Where the windows ask the user for a file name. Production shows Qt's file dialog; tests
// put in answers of their own, so that no modal dialog waits for input.

#include <QString>
#include <QStringList>

class QWidget;

namespace kalvor {

// A question for a file name: the dialog's caption, the file types offered ("Рисунок PNG
// (*.png)"), the one chosen at first, and the name proposed.
struct FileQuestion {
    QString caption;
    QStringList filters;
    QString selectedFilter;
    QString proposedPath;
};

// The answer: the chosen path (empty when the dialog was cancelled) and the file type chosen.
struct FileAnswer {
    QString path;
    QString filter;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual FileAnswer openFile(QWidget *parent, const FileQuestion &question) = 0;
    virtual FileAnswer saveFile(QWidget *parent, const FileQuestion &question) = 0;
};

// Qt's own file dialog (not the desktop's), modal, named for a screen reader. A name typed
// without a suffix takes the one of the chosen file type.
class QtFileDialogs final : public FileDialogs {
public:
    FileAnswer openFile(QWidget *parent, const FileQuestion &question) override;
    FileAnswer saveFile(QWidget *parent, const FileQuestion &question) override;
};

// The dialogs the windows use: Qt's unless a test put others in (nullptr puts Qt's back).
FileDialogs &fileDialogs();
void setFileDialogs(FileDialogs *dialogs);

// The file suffix of a filter such as "Рисунок SVG (*.svg)": "svg".
QString filterSuffix(const QString &filter);

} // namespace kalvor
