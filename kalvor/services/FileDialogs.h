#pragma once

// Where the windows ask the user for a file name. Production shows Qt's file dialog; tests
// put in answers of their own, so that no modal dialog waits for input.

#include <QString>
#include <QStringList>

class QFileDialog;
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
    // Asks whether the existing file `path` may be replaced (replaceQuestion()): for a name
    // that the program completed after the dialog, which asked about the name it was given.
    virtual bool replaceFile(QWidget *parent, const QString &path) = 0;
};

// Qt's own file dialog (not the desktop's), modal, named for a screen reader. A name typed
// without a suffix takes the one of the chosen file type.
class QtFileDialogs final : public FileDialogs {
public:
    FileAnswer openFile(QWidget *parent, const FileQuestion &question) override;
    FileAnswer saveFile(QWidget *parent, const FileQuestion &question) override;
    // A plain-text box with "Заменить" and "Отмена", "Отмена" the default.
    bool replaceFile(QWidget *parent, const QString &path) override;
};

// "Файл «…» уже существует. Заменить его?"
QString replaceQuestion(const QString &path);

// A save's final name, after the program has completed the name that the dialog gave: true
// when it may be written, asking first when the name was completed and names an existing file
// (the dialog asked about the name it gave, so no name is asked about twice).
bool mayWrite(QWidget *parent, const QString &given, const QString &completed);

// The dialogs the windows use: Qt's unless a test put others in (nullptr puts Qt's back).
FileDialogs &fileDialogs();
void setFileDialogs(FileDialogs *dialogs);

// Gives a name to each part of Qt's own file dialog that a screen reader would meet without
// one: the lists of its combo boxes, the panes around its file view, their handles and the
// size grip.
void nameFileDialogParts(QFileDialog &dialog);

// The file suffix of a filter such as "Рисунок SVG (*.svg)": "svg".
QString filterSuffix(const QString &filter);

} // namespace kalvor
