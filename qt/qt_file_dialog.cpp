/*
 * Asks the user for one file in a modal QFileDialog and returns its path as UTF-8 text, or nothing
 * when the dialog is dismissed. nameFilters turns the request's filter string into Qt's syntax
 * before the dialog is built.
 */
#include "qt_file_dialog.h"

#include <QFileDialog>
#include <QStringList>

namespace quandrel::qt {

QString QtFileDialog::nameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    // Parts are taken in pairs: a last description without a pattern is dropped, and an empty
    // filter splits into one part and gives no filters.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Qt separates patterns by spaces: "Text|*.txt;*.csv" becomes "Text (*.txt *.csv)".
        patterns.replace(';', ' ');
        filters << parts[i] + " (" + patterns + ")";
    }
    return filters.join(";;");
}

std::optional<std::string> QtFileDialog::show(platform::FileDialogKind kind,
                                              const platform::FileDialogProperties& properties) {
    namespace flags = platform::dialogflags;
    QFileDialog dialog(parent_, QString::fromStdString(properties.dialogTitle),
                       QString::fromStdString(properties.initDir), nameFilters(properties.filter));
    const bool save = kind == platform::FileDialogKind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save) {
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting by default, so the option is needed only when the flag is
        // absent.
        if (!(properties.flags & flags::kOverwritePrompt)) {
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        }
    } else {
        // An open dialog may confirm a name that does not exist unless the file must exist.
        dialog.setFileMode((properties.flags & flags::kFileMustExist) ? QFileDialog::ExistingFile
                                                                      : QFileDialog::AnyFile);
    }
    dialog.selectFile(QString::fromStdString(properties.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first().toStdString();
}

}  // namespace quandrel::qt
