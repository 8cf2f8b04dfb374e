#include "FileDialogs.h"

#include "Accessibility.h"
#include "OutsideText.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSizeGrip>
#include <QSplitter>

namespace kalvor {

namespace {

FileAnswer ask(QWidget *parent, const FileQuestion &question, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, question.caption);
    dialog.setObjectName(mode == QFileDialog::AcceptSave ? QStringLiteral("SaveFileDialog")
                                                         : QStringLiteral("OpenFileDialog"));
    dialog.setAccessibleName(question.caption);
    // Qt's dialog, the same on every desktop, with names for a screen reader and Enter and
    // Escape as its buttons take them.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    dialog.setNameFilters(question.filters);
    if (!question.selectedFilter.isEmpty())
        dialog.selectNameFilter(question.selectedFilter);
    const QString suffix = filterSuffix(dialog.selectedNameFilter());
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &f) { dialog.setDefaultSuffix(filterSuffix(f)); });
    nameFileDialogParts(dialog);
    if (!question.proposedPath.isEmpty()) {
        const QFileInfo proposed(question.proposedPath);
        dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return {dialog.selectedFiles().constFirst(), dialog.selectedNameFilter()};
}

QtFileDialogs qtDialogs;
FileDialogs *current = &qtDialogs;

} // namespace

FileAnswer QtFileDialogs::openFile(QWidget *parent, const FileQuestion &question) {
    return ask(parent, question, QFileDialog::AcceptOpen);
}

FileAnswer QtFileDialogs::saveFile(QWidget *parent, const FileQuestion &question) {
    return ask(parent, question, QFileDialog::AcceptSave);
}

bool QtFileDialogs::replaceFile(QWidget *parent, const QString &path) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Kalvor"), replaceQuestion(path),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("ReplaceFileQuestion"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *replace = box.addButton(QStringLiteral("Заменить"), QMessageBox::AcceptRole);
    QPushButton *keep = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == replace;
}

QString replaceQuestion(const QString &path) {
    return QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(visibleFileName(path));
}

bool mayWrite(QWidget *parent, const QString &given, const QString &completed) {
    if (completed == given)
        return true;
    // A dangling link is a name that exists too: the save writes through it.
    const QFileInfo target(completed);
    if (!target.exists() && !target.isSymLink())
        return true;
    return fileDialogs().replaceFile(parent, completed);
}

FileDialogs &fileDialogs() {
    return *current;
}

// The pointer is not owned: an object put in must stay alive until it is replaced.
void setFileDialogs(FileDialogs *dialogs) {
    current = dialogs ? dialogs : &qtDialogs;
}

void nameFileDialogParts(QFileDialog &dialog) {
    // Qt's dialog names its controls; these parts, found by the names Qt gives them, it leaves
    // unnamed. A part that a later Qt renames or drops is skipped.
    const struct {
        const char *objectName;
        const char *accessibleName;
    } panes[] = {
        {"splitter", "Места и файлы"},
        {"frame", "Файлы папки"},
        {"stackedWidget", "Вид файлов"},
    };
    for (const auto &pane : panes)
        if (QWidget *part = dialog.findChild<QWidget *>(QLatin1String(pane.objectName));
            part && part->accessibleName().isEmpty())
            part->setAccessibleName(QString::fromUtf8(pane.accessibleName));
    // The combo boxes by what they choose (their current text is their value), and their lists.
    const struct {
        const char *objectName;
        const char *name;
        const char *listName;
    } combos[] = {
        {"lookInCombo", "Папка", "Список папок"},
        {"fileTypeCombo", "Тип файла", "Список типов файлов"},
    };
    for (const auto &combo : combos) {
        auto *box = dialog.findChild<QComboBox *>(QLatin1String(combo.objectName));
        if (!box)
            continue;
        if (box->accessibleName().isEmpty())
            box->setAccessibleName(QString::fromUtf8(combo.name));
        if (box->view()->accessibleName().isEmpty())
            box->view()->setAccessibleName(QString::fromUtf8(combo.listName));
    }
    // A type chosen with the arrow keys is said: Qt reports the change only to the box's list,
    // which a screen reader does not follow while the box has the focus.
    if (auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
        QObject::connect(
            types, &QComboBox::currentTextChanged, types, [types](const QString &type) {
                if (types->hasFocus() && !types->view()->isVisible() && !type.isEmpty())
                    announce(*types, type);
            });
    for (QSplitter *splitter : dialog.findChildren<QSplitter *>())
        for (int i = 0; i < splitter->count(); ++i)
            splitter->handle(i)->setAccessibleName(QStringLiteral("Граница панелей"));
    for (QSizeGrip *grip : dialog.findChildren<QSizeGrip *>())
        grip->setAccessibleName(QStringLiteral("Размер окна"));
}

// The first "*.suffix" in the filter counts: "Image (*.png *.jpg)" gives "png". A filter such as
// "All files (*)" has no match and gives an empty string.
QString filterSuffix(const QString &filter) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace kalvor
