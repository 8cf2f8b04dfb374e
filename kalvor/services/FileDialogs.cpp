/*
 * Asks the user for a file to open or save and hands back the path with the chosen file type.
 * Opening and saving differ only in the mode passed to one helper, which builds a fresh Qt dialog
 * for each question. Callers reach the dialogs through one replaceable pointer, which starts at
 * the Qt implementation.
 */
#include "FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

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
    // The signal connected below fires only on a later change of type, so the suffix of the filter
    // selected at first is set here.
    const QString suffix = filterSuffix(dialog.selectedNameFilter());
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &f) { dialog.setDefaultSuffix(filterSuffix(f)); });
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

FileDialogs &fileDialogs() {
    return *current;
}

// The pointer is not owned: an object put in must stay alive until it is replaced.
void setFileDialogs(FileDialogs *dialogs) {
    current = dialogs ? dialogs : &qtDialogs;
}

// The first "*.suffix" in the filter counts: "Image (*.png *.jpg)" gives "png". A filter such as
// "All files (*)" has no match and gives an empty string.
QString filterSuffix(const QString &filter) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace kalvor
