/*
 * Shows the installed file dialog with the kept properties and stores the confirmed path; a cancel
 * leaves them unchanged, whether it throws or returns.
 */
#include "platform/common_dialog.h"

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "platform/services.h"

namespace quandrel::platform {

void CommonDialog::show(FileDialogKind kind) {
    const std::optional<std::string> chosen = fileDialogService().show(kind, properties);
    if (!chosen) {
        if (properties.cancelError) {
            throw Failure(failures::kDialogCancelled,
                          failures::describe(failures::kDialogCancelled), "CommonDialog");
        }
        return;
    }
    properties.fileName = *chosen;
    // "/data/scan.txt" gives the title "scan.txt"; a name without a slash is used whole.
    const size_t slash = chosen->find_last_of('/');
    properties.fileTitle = slash == std::string::npos ? *chosen : chosen->substr(slash + 1);
}

}  // namespace quandrel::platform
