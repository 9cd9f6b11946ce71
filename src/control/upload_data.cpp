#include "control/upload_data.h"

#include <filesystem>

#include "common/failure.h"
#include "control/identity.h"
#include "dbase/engine_notices.h"
#include "dbase/registry.h"
#include "dbase_logged/recordset_slots.h"
#include "fileutil/directory_search.h"
#include "fileutil/file_tests.h"
#include "messages/alg.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "xmlimport/lees_xml.h"

namespace quandrel::control {
namespace {

// The received directory's name; the intake looks for it in the same case-sensitive way.
constexpr std::string_view kReceived = "ontvangen";

}  // namespace

UploadData::UploadData(FileListView& view) : view_(view) {
    ScaleWidth = view_.innerWidth();
    ScaleHeight = view_.innerHeight();
    Version = identity::kControlVersion;
    view_.setStatusText(Version.toText());
    // What the database server says beside its results belongs in the messages log, with the
    // rest of what happened, not on the host's standard error.
    dbase::setNoticeSink([](std::string_view text) {
        messages::alg().AddMelding(Variant("Melding van de database: " + std::string(text)),
                                   Variant(int16_t(0)), false, messages::kRed);
    });
}

void UploadData::setOnline(const Variant& vData) {
    onlineValue_ = vData;
    view_.propertyChanged("Online");
    platform::messageBox(vData.toText(), platform::box::kOk);
}

Variant UploadData::SetWS(Variant& Ws) {
    dbase::registerWorkspace(Ws);
    return {};
}

Variant UploadData::SetDatabase(Variant& Database) {
    dbase::registerDatabase(Database);
    DbMain = int16_t(dbase::kHostDatabase);
    return {};
}

void UploadData::InputDirectory(Variant& InputDir) {
    inputDirectoryPath_ = InputDir;
    if (inputDirectoryPath_.looseEquals(Variant(""))) {
        inputDirectoryPath_ = std::filesystem::current_path().string();
    }
    Variant directory = inputDirectoryPath_;
    const bool usable = fileutil::DirExists(directory) &&
                        inputDirectoryPath_.toText().find(kReceived) != std::string::npos;
    if (!usable)
        pickFolder();

    auto& search = fileutil::directorySearch();
    for (std::string name = search.first(inputDirectoryPath_.toText() + "/*.XML", 0); !name.empty();
         name = search.next()) {
        view_.appendEntry(name);
    }
}

void UploadData::pickFolder() {
    auto& dialog = messages::alg().CommonDialogAlg;
    dialog.properties.cancelError = true;
    dialog.properties.dialogTitle = "Select Folders";
    dialog.properties.filter = "All files (*.*)|*.*";
    dialog.properties.fileName = "Project";
    dialog.properties.initDir = "/";
    dialog.properties.flags = platform::dialogflags::kHideReadOnly;
    dialog.showOpen();
    // The folder is what the confirmed name leaves without its last component; it keeps its
    // case and loses its final separator, so the listing and the intake see a plain path.
    std::string folder = dialog.properties.fileName;
    folder.resize(folder.size() - std::min(folder.size(), dialog.properties.fileTitle.size()));
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    inputDirectoryPath_ = folder;
}

bool UploadData::processEntry(int16_t index, const dbase::SlotDatabase& slot,
                              xmlimport::IntakeOutcome& outcome) {
    Variant path = inputDirectoryPath_.toText() + "/" + view_.entryText(index);
    const std::string text = path.toText();
    if (onFileStarting)
        onFileStarting(text);
    const bool stored = xmlimport::intakeFile(slot, path, outcome, xmlimport::IntakeMode::Store,
                                              dbase::askOnLock, {});
    if (onFileDone)
        onFileDone(text, outcome);
    return stored;
}

void UploadData::cmdQuandrelClick() {
    platform::messageBox("Tryout:" + Version.toText(), platform::box::kCritical,
                         ">" + onlineValue_.toText() + "<");
    // The batch goes on by the database DbMain names as it starts.
    const dbase::SlotDatabase slot = dbase::resolveSlot(DbMain);
    try {
        for (int16_t i = 0; i <= view_.entryCount() - 1; ++i) {
            if (!view_.isSelected(i))
                continue;
            xmlimport::IntakeOutcome outcome;
            if (processEntry(i, slot, outcome)) {
                view_.removeEntry(i);
                if (view_.entryCount() >= 1 && i >= 0)
                    --i;
            }
            // The database is out of reach: the files after this one stay, untouched.
            if (outcome.kind == xmlimport::IntakeOutcome::Kind::DatabaseLost)
                break;
        }
    } catch (const Failure& f) {
        platform::messageBox(std::to_string(f.number()) + " - " + f.description(),
                             platform::box::kOk, "Foutje");
    }
    xmlimport::EndIntakeBatch();
}

void UploadData::lstFilenamesDblClick() {
    const int16_t index = view_.currentIndex();
    if (index < 0)
        return;  // no current entry: nothing to process or remove
    xmlimport::IntakeOutcome outcome;
    processEntry(index, dbase::resolveSlot(DbMain), outcome);
    xmlimport::EndIntakeBatch();
    view_.removeEntry(index);
}

}  // namespace quandrel::control
