// UploadData: the upload control without its face.
//
// The host hands it a workspace and a database (SetWS, SetDatabase), names the input
// directory (InputDirectory), and the user presses the button or double-clicks an entry.
// The control lists the directory's *.XML files in its view and hands the chosen ones, one at a
// time, to the file intake; an entry whose file was stored leaves the list.
//
// None of the public members catches failures: whatever fails in them reaches the host as the
// failure of the call. The file intake catches its own failures.
#pragma once

#include <functional>
#include <string>

#include "common/export.h"
#include "common/variant.h"
#include "control/file_list_view.h"
#include "xmlimport/intake_outcome.h"

namespace quandrel::dbase {
struct SlotDatabase;
}

namespace quandrel::control {

class QUANDREL_EXPORT UploadData {
  public:
    // Initialisation: reads the inner size, sets Version and shows it in the status box.
    explicit UploadData(FileListView& view);

    // Public members of _UploadData the host reads and assigns.
    Variant ScaleWidth;
    Variant ScaleHeight;
    Variant Version;
    Variant DbMain;

    // The write-only Online property: keeps the value, tells the container, shows it in a box.
    void setOnline(const Variant& vData);
    // Registers the workspace (an engine workspace object in the Variant). Always empty.
    Variant SetWS(Variant& Ws);
    // Registers the database in slot 40 and sets DbMain to 40. Always empty.
    Variant SetDatabase(Variant& Database);
    // Settles the input directory (asking for a folder when it is not usable) and appends its
    // *.XML files to the list.
    void InputDirectory(Variant& InputDir);

    // The control's own events.
    void cmdQuandrelClick();
    void lstFilenamesDblClick();

    const Variant& inputDirectoryPath() const { return inputDirectoryPath_; }
    const Variant& onlineValue() const { return onlineValue_; }
    FileListView& view() { return view_; }

    // Told before and after each file the commands hand to the intake (progress for hosts).
    std::function<void(const std::string& path)> onFileStarting;
    std::function<void(const std::string& path, const xmlimport::IntakeOutcome& outcome)>
        onFileDone;

  private:
    // The intake of entry `index` on the slot's database; `outcome` tells what became of it.
    bool processEntry(int16_t index, const dbase::SlotDatabase& slot,
                      xmlimport::IntakeOutcome& outcome);
    void pickFolder();

    FileListView& view_;
    Variant inputDirectoryPath_;
    Variant onlineValue_;
};

}  // namespace quandrel::control
