// The common file dialog: the properties a caller sets, then Show Open or Show Save.
//
// CommonDialog keeps the properties between uses, so a caller sets only what changes. Show Open and
// Show Save hand the properties to the installed FileDialogService; on a confirmed name they set
// FileName (the full path) and FileTitle (its last component). On cancel they raise the
// cancel failure (32755) when CancelError is set, and leave FileName as it was otherwise.
#pragma once

#include "common/export.h"
#include "platform/file_dialog.h"

namespace quandrel::platform {

class QUANDREL_EXPORT CommonDialog {
  public:
    FileDialogProperties properties;

    void showOpen() { show(FileDialogKind::Open); }
    void showSave() { show(FileDialogKind::Save); }

  private:
    void show(FileDialogKind kind);
};

}  // namespace quandrel::platform
