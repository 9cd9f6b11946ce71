// The common file dialog: the properties a caller sets, then Show Open or Show Save.
//
// CommonDialog keeps the properties between uses, so a caller sets only what changes. Show Open and
// Show Save hand the properties to the installed FileDialogService; on a confirmed name they set
// FileName (the full path) and FileTitle (its last component). On cancel they raise the
// cancel failure (32755) when CancelError is set, and leave FileName as it was otherwise.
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

class QUANDREL_EXPORT CommonDialog {
  public:
    FileDialogProperties properties;

    void showOpen() { show(FileDialogKind::Open); }
    void showSave() { show(FileDialogKind::Save); }

  private:
    void show(FileDialogKind kind);
};

}  // namespace quandrel::platform
