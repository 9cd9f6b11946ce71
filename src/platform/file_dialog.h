// The file dialog a host installs (services.h): the properties a caller sets and the service
// that shows the dialog for them. Callers use it through CommonDialog (common_dialog.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/export.h"

namespace quandrel::platform {

enum class FileDialogKind { Open, Save };

// The dialog flags callers set, with the values hosts already pass.
namespace dialogflags {
inline constexpr int32_t kReadOnly = 0x1;
inline constexpr int32_t kOverwritePrompt = 0x2;
inline constexpr int32_t kHideReadOnly = 0x4;
inline constexpr int32_t kPathMustExist = 0x800;
inline constexpr int32_t kFileMustExist = 0x1000;
}  // namespace dialogflags

struct FileDialogProperties {
    bool cancelError = false;
    std::string dialogTitle;
    std::string filter;  // "description|pattern|description|pattern..."
    std::string fileName;
    std::string fileTitle;
    std::string initDir;
    int32_t flags = 0;
};

class QUANDREL_EXPORT FileDialogService {
  public:
    virtual ~FileDialogService() = default;
    // Shows the dialog; the confirmed full path, or nullopt when the user cancelled.
    virtual std::optional<std::string> show(FileDialogKind kind,
                                            const FileDialogProperties& properties) = 0;
};

}  // namespace quandrel::platform
