/*
 * Fills in the messages window's common dialog, shows it and copies the chosen name back to the
 * caller. That dialog object is shared, so the properties used here are set again on every call
 * and nothing is left over from an earlier one. The whole body sits in one try: an argument that
 * does not convert ends the same way as a cancel.
 */
#include "fileutil/file_open_dialog.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/text.h"
#include "fileutil/path_names.h"
#include "messages/alg.h"
#include "platform/common_dialog.h"

namespace quandrel::fileutil {
namespace {

constexpr std::array<std::string_view, 9> kSaveModes{
    "OUTPUT", "OUTPUT-Q", "OUTPUT-BINARY", "OUTPUT-BINARY-Q", "OUTPUT-QU",
    "APPEND", "APPEND-Q", "BINARY",        "BINARY-Q",
};

bool isSaveMode(const Variant& FileMode) {
    const std::string mode = toUpperAscii(FileMode.toText());
    return std::find(kSaveModes.begin(), kSaveModes.end(), mode) != kSaveModes.end();
}

// Moment "E" goes first, so after a failed open the title reports the failure even when the name
// is empty.
std::string titleFor(const std::string& name, const Variant& Moment) {
    if (Moment.toText() == "E")
        return "Kan bestand:" + name + " niet vinden, geef de bestandsnaam";
    if (!name.empty())
        return "Geef de plaats van bestand: " + name;
    return "Geef de bestandsnaam:";
}

// When the directory cannot be determined the answer is an empty path, not an exception.
std::string currentDirectory() {
    std::error_code ignored;
    return std::filesystem::current_path(ignored).string();
}

}  // namespace

int16_t FileOpenDialog(Variant& Filenaam, const Variant& FileTypes, const Variant& FileMode,
                       const Variant& Moment, const Variant& FileDir) {
    try {
        const std::string name = Filenaam.toText();
        const bool hasDirectory = name.find(kSeparator) != std::string::npos;
        platform::CommonDialog& dialog = messages::alg().CommonDialogAlg;
        platform::FileDialogProperties& properties = dialog.properties;

        properties.dialogTitle = titleFor(name, Moment);
        const std::string types = FileTypes.toText();
        properties.filter = types.empty() ? kAllFilesFilter : types;
        properties.fileName =
            hasDirectory ? StripLeftTo(Variant(name), Variant(kSeparator), false) : name;
        // A given FileDir wins over the directory in the name: "/data/in.txt" with "/work" starts
        // in "/work" with "in.txt" filled in.
        if (!FileDir.isMissing())
            properties.initDir = FileDir.toText();
        else if (hasDirectory)
            properties.initDir = StripRightTo(Variant(name), Variant(kSeparator), false);
        else
            properties.initDir = currentDirectory();
        const bool save = isSaveMode(FileMode);
        properties.flags = save ? kSaveDialogFlags : kOpenDialogFlags;
        // Makes Cancel arrive as a failure. Otherwise the call would return normally and the name
        // filled in above would pass for the user's choice.
        properties.cancelError = true;

        if (save)
            dialog.showSave();
        else
            dialog.showOpen();
        // Reached only when the dialog returned without a failure, so fileName now holds the
        // choice.
        Filenaam = Variant(properties.fileName);
        return 0;
    } catch (const std::exception&) {
        // Cancel arrives here as the dialog's cancel failure, like any failure of the dialog.
        Filenaam = Variant(std::string());
        return -1;
    }
}

}  // namespace quandrel::fileutil
