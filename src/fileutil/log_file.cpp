/*
 * Connects the messages window to the table of open files. Opening stores a write callback, a file
 * number and a mode in the window; a line handed to the callback is then converted and written
 * under that number. The name comes from the caller or the settings store and goes back to both.
 */
#include "fileutil/log_file.h"

#include <string>

#include "common/codepage.h"
#include "common/text.h"
#include "fileutil/file_open.h"
#include "fileutil/open_files.h"
#include "fileutil/remembered_locations.h"
#include "messages/alg.h"
#include "platform/services.h"

namespace quandrel::fileutil {
namespace {

void writeLogLine(int16_t fileNumber, const std::string& line) {
    openFiles().write(fileNumber, codepage::utf8ToCp1252(line) + std::string(kCrLf));
}

bool holdsNoName(const Variant& name) {
    return name.isEmpty() || (name.isText() && name.text()->empty());
}

}  // namespace

void OpenLogFile(Variant& LogFileName, const Variant& FileMode, const Variant& FileCommandMode,
                 const Variant& FileDir) {
    platform::SettingsStore& store = platform::settingsStore();
    if (holdsNoName(LogFileName)) {
        LogFileName = Variant(store.get(kApplicationTitle, "Main", "LogFile",
                                        std::string(kApplicationTitle) + ".Log"));
    }
    messages::Alg& window = messages::alg();
    window.writeLogLine = &writeLogLine;
    window.LogFileNumber =
        FileOpen(LogFileName, Variant(kLogFileFilter), FileMode, FileDir).toInteger();
    window.LogFileCommandMode = FileCommandMode.toInteger();
    // Saved after FileOpen, which may change the name, so a later call with an empty name starts
    // from the last one used.
    store.save(kApplicationTitle, "Main", "LogFile", LogFileName.toText());
    store.save(kApplicationTitle, "Main", "CommandMode", std::to_string(window.LogFileCommandMode));
}

}  // namespace quandrel::fileutil
