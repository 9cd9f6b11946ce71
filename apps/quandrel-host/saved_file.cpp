/*
 * Asks for a path through the platform's file dialog service and writes bytes to a path through
 * QSaveFile. The two functions share no state, so the caller passes the path from the first to the
 * second.
 */
#include "saved_file.h"

#include <QSaveFile>

#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/services.h"

namespace quandrel::apps {

std::optional<QString> askSavePath(const std::string& title, const std::string& filter,
                                   const std::string& fileName) {
    platform::FileDialogProperties properties;
    properties.dialogTitle = title;
    properties.filter = filter;
    properties.fileName = fileName;
    properties.flags = platform::dialogflags::kOverwritePrompt;
    const auto path =
        platform::fileDialogService().show(platform::FileDialogKind::Save, properties);
    if (!path)
        return std::nullopt;
    return QString::fromStdString(*path);
}

bool saveWhole(const QString& path, const QByteArray& bytes, const std::string& what,
               const std::string& title) {
    QSaveFile file(path);
    // The steps run in this order and stop at the first that fails. After a short write commit()
    // is skipped, and QSaveFile discards its temporary file on destruction, leaving an existing
    // file untouched.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    platform::messageBox(what + " is niet opgeslagen in " + path.toStdString() + ": " +
                             file.errorString().toStdString() + ". Kies een andere map of naam.",
                         platform::box::kExclamation, title);
    return false;
}

}  // namespace quandrel::apps
