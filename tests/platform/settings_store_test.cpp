/*
 * Runs IniSettingsStore on real files in scratch directories, from choosing the file's place to
 * failed saves. A store made without arguments finds its directory through the environment, so
 * those tests set the variables before making it; the others pass the directory in. Lookups and
 * saves treat trouble differently: get answers the caller's default when nothing can be read,
 * while save throws a Failure. ScopedEnv changes the environment of the whole process and puts it
 * back when the guard ends.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "support/files.h"

namespace quandrel::platform {
namespace {

namespace fs = std::filesystem;
using quandrel::testing::readFile;
using quandrel::testing::ScratchDir;
using quandrel::testing::writeFile;

// Sets (or, with nullopt, removes) an environment variable for the guard's lifetime.
class ScopedEnv {
  public:
    // The old value is copied into a string before apply runs, since setenv may invalidate the
    // pointer getenv returned. A variable that wasn't set leaves old_ empty, and the destructor
    // then removes it again.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = getenv(name))
            old_ = old;
        apply(value);
    }
    // Guards on the same variable must end in the reverse order of their making, or an older value
    // is put back too early.
    ~ScopedEnv() { apply(old_); }
    // A copy would restore the variable a second time, perhaps after someone else had changed it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
    }
    // Not owned: the name must outlive the guard, as the string literals used here do.
    const char* name_;
    std::optional<std::string> old_;
};

std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no specified order, so sorting is what lets callers
    // compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(IniSettingsStore, LivesUnderXdgConfigHomeOrElseDotConfig) {
    // Declared before the guards, so it is destroyed after them.
    ScratchDir scratch;
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", scratch.path().string());
        EXPECT_EQ(IniSettingsStore().fileOf("QuandrelOCX"), scratch / "QuandrelOCX.ini");
    }
    // Removed explicitly, because the machine running the test may have it set and the fallback
    // under HOME would then not be reached.
    ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", scratch.path().string());
    EXPECT_EQ(IniSettingsStore().fileOf("QuandrelOCX"), scratch / ".config" / "QuandrelOCX.ini");
}

TEST(IniSettingsStore, AnswersTheDefaultForWhatIsNotStored) {
    ScratchDir scratch;
    ScopedEnv xdg("XDG_CONFIG_HOME", scratch.path().string());
    IniSettingsStore store;
    EXPECT_EQ(store.get("QuandrelOCX", "Main", "LogFile", "geen"), "geen") << "no file yet";
    // Creates the file with one entry. Each lookup below differs from that entry in just one part:
    // key, section or application.
    store.save("QuandrelOCX", "Main", "CommandMode", "1");
    EXPECT_EQ(store.get("QuandrelOCX", "Main", "LogFile", "geen"), "geen") << "missing key";
    EXPECT_EQ(store.get("QuandrelOCX", "Other", "CommandMode", "d"), "d") << "other section";
    EXPECT_EQ(store.get("Ander", "Main", "CommandMode", "d"), "d") << "other application";
}

TEST(IniSettingsStore, KeepsWhatIsSavedAcrossInstances) {
    ScratchDir scratch;
    // Neither "nieuw" nor "config" exists yet, so the first save has to create both levels.
    ScopedEnv xdg("XDG_CONFIG_HOME", (scratch / "nieuw" / "config").string());
    {
        IniSettingsStore store;
        store.save("QuandrelOCX", "Main", "LogFile", "/data/log/meldingen.txt");
        store.save("QuandrelOCX", "Main", "CommandMode", "3");
        store.save("QuandrelOCX", "Bestanden", "Laatste", "/data/ontvangen/één.XML");
        // Saves the same key again: "1" must replace the "3" above.
        store.save("QuandrelOCX", "Main", "CommandMode", "1");
    }
    // A fresh instance, so the values must come from what the first one left behind.
    IniSettingsStore store;
    EXPECT_EQ(store.get("QuandrelOCX", "Main", "LogFile", ""), "/data/log/meldingen.txt");
    EXPECT_EQ(store.get("QuandrelOCX", "Main", "CommandMode", ""), "1") << "overwritten";
    EXPECT_EQ(store.get("QuandrelOCX", "Bestanden", "Laatste", ""), "/data/ontvangen/één.XML");
    EXPECT_NE(readFile(store.fileOf("QuandrelOCX")).find("[Main]"), std::string::npos);
}

TEST(IniSettingsStore, WritesAtomicallyAndLeavesNoTemporaryFile) {
    ScratchDir scratch;
    IniSettingsStore store(scratch.path());
    for (int i = 0; i < 5; ++i)
        store.save("QuandrelOCX", "Main", "Teller", std::to_string(i));
    store.save("Ander", "Main", "Sleutel", "waarde");
    // The exact listing is the check: a temporary file left by any of the six saves would show up
    // as an extra name.
    EXPECT_EQ(namesIn(scratch.path()), (std::vector<std::string>{"Ander.ini", "QuandrelOCX.ini"}));
    EXPECT_EQ(store.get("QuandrelOCX", "Main", "Teller", ""), "4");
}

// A file where the directory should be: the store cannot be made, whoever runs the test.
TEST(IniSettingsStore, ADirectoryThatCannotBeWrittenFailsTheSave) {
    ScratchDir scratch;
    writeFile(scratch / "blokkade", "geen map");
    // "blokkade" is a regular file, so no directory can be made beneath it. The constructor is
    // outside the try: only the save is expected to fail.
    IniSettingsStore store(scratch / "blokkade" / "config");
    try {
        store.save("QuandrelOCX", "Main", "LogFile", "x");
        FAIL() << "saved into a directory that cannot exist";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), failures::kPathFileAccess);
        // The description has to contain the path, so that a user can tell which place failed.
        EXPECT_NE(f.description().find("blokkade"), std::string::npos) << f.description();
    }
    // After the failed save a lookup still answers the default and does not throw.
    EXPECT_EQ(store.get("QuandrelOCX", "Main", "LogFile", "d"), "d");
    EXPECT_EQ(namesIn(scratch.path()), (std::vector<std::string>{"blokkade"}));
}

// A directory where the settings file should be: nothing to read, and nothing saved over it.
TEST(IniSettingsStore, ADirectoryInPlaceOfTheFileIsNoStore) {
    ScratchDir scratch;
    fs::create_directory(scratch / "QuandrelOCX.ini");
    IniSettingsStore store(scratch.path());
    EXPECT_EQ(store.get("QuandrelOCX", "Main", "LogFile", "standaard"), "standaard");
    try {
        store.save("QuandrelOCX", "Main", "LogFile", "x");
        FAIL() << "saved over a directory";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), failures::kPathFileAccess);
    }
    // The directory must still be there, with no temporary file left beside it by the failed save.
    EXPECT_EQ(namesIn(scratch.path()), (std::vector<std::string>{"QuandrelOCX.ini"}));
}

}  // namespace
}  // namespace quandrel::platform
