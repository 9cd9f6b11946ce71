/*
 * Keeps text settings in one INI file per application under a directory chosen when the store is
 * built. Both get and save load the file anew on each call, so no parsed state is shared between
 * calls and a get sees what an earlier save wrote. A get answers failures with the default value,
 * while save turns them into a thrown Failure.
 */
#include "platform/settings_store.h"

#include <SimpleIni.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace quandrel::platform {
namespace {

// An empty variable counts as unset, so XDG_CONFIG_HOME="" falls through to HOME, and without
// either the current directory is used.
std::filesystem::path defaultDirectory() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".config";
    }
    return std::filesystem::current_path();
}

[[noreturn]] void saveFailed(const std::filesystem::path& file) {
    throw Failure(failures::kPathFileAccess,
                  "De instelling kan niet worden opgeslagen in " + file.string() +
                      ": controleer of de map bestaat en schrijfbaar is",
                  "Instellingen");
}

}  // namespace

IniSettingsStore::IniSettingsStore() : directory_(defaultDirectory()) {}
IniSettingsStore::IniSettingsStore(std::filesystem::path directory)
    : directory_(std::move(directory)) {}

// With directory /home/u/.config, application "viewer" gives /home/u/.config/viewer.ini.
std::filesystem::path IniSettingsStore::fileOf(const std::string& application) const {
    return directory_ / (application + ".ini");
}

std::string IniSettingsStore::get(const std::string& application, const std::string& section,
                                  const std::string& key, const std::string& defaultValue) {
    const std::filesystem::path file = fileOf(application);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return defaultValue;
    CSimpleIniA ini;
    ini.SetUnicode(true);
    if (ini.LoadFile(file.c_str()) < 0)
        return defaultValue;
    // The nullptr default tells a missing key from one stored with an empty value, which is
    // returned as it is.
    const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return value ? std::string(value) : defaultValue;
}

void IniSettingsStore::save(const std::string& application, const std::string& section,
                            const std::string& key, const std::string& value) {
    const std::filesystem::path file = fileOf(application);
    std::error_code ec;
    // An error here is not examined: if the directory is still missing, opening the temporary file
    // below fails and throws.
    std::filesystem::create_directories(directory_, ec);
    if (std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec)) {
        saveFailed(file);
    }
    CSimpleIniA ini;
    ini.SetUnicode(true);
    ini.LoadFile(file.c_str());  // a missing file is a fresh store
    // The whole file was loaded first, so the other sections and keys are written back along with
    // this one.
    ini.SetValue(section.c_str(), key.c_str(), value.c_str());
    std::string text;
    if (ini.Save(text) < 0)
        saveFailed(file);
    // Write beside the file, flush, then rename over it: a crash leaves the old or the new file.
    const std::filesystem::path temporary = file.string() + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        // Checked after the flush, since a full disk may only show once the buffered text is
        // written out.
        if (!out) {
            std::filesystem::remove(temporary, ec);
            saveFailed(file);
        }
    }
    if (FILE* f = std::fopen(temporary.c_str(), "rb")) {
        fsync(fileno(f));
        std::fclose(f);
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        saveFailed(file);
    }
}

}  // namespace quandrel::platform
