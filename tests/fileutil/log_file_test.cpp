/*
 * Checks how opening a log file sets the state of the message window and which messages then reach
 * the file. OpenLogFile settles the name, opens the file, puts its number and the mode in the
 * shared message object and saves both as settings. AddMelding afterwards writes to whatever
 * number is set there. The tests look at all three places: the file on disk, the window's text and
 * the stored settings.
 */
#include "fileutil/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/failure_numbers.h"
#include "file_services_fixture.h"
#include "fileutil/open_files.h"
#include "fileutil/remembered_locations.h"

namespace quandrel::fileutil {
namespace {

namespace fs = std::filesystem;
using quandrel::testing::readFile;
using quandrel::testing::writeFile;

class LogFileTest : public testing::FileServicesTest {
  protected:
    std::string stored(const std::string& key) {
        // The fallback text tells a key that was never saved from one saved as an empty string.
        return settings().get(kApplicationTitle, "Main", key, "<unset>");
    }

    static void addMessages() {
        messages::Alg& window = messages::alg();
        window.AddMelding(Variant("eerste melding"), Variant(int16_t(0)));
        window.AddMelding(Variant("café "), Variant(int16_t(8)));  // the window's line goes on
        window.AddMelding(Variant("zonder fase"));  // not added to the window, still written
    }
};

// Runs the test in another current directory and goes back afterwards.
class InDirectory {
  public:
    // The old directory is kept before the change, since the member is initialized ahead of the
    // constructor's body.
    explicit InDirectory(const fs::path& directory) : previous_(fs::current_path()) {
        fs::current_path(directory);
    }
    ~InDirectory() { fs::current_path(previous_); }

  private:
    fs::path previous_;
};

TEST_F(LogFileTest, AnEmptyNameTakesTheDefaultAndAnOddModeWritesEveryMessage) {
    // The default name has no directory, so the log lands in the current one. Without this line
    // the test would write outside the scratch directory.
    InDirectory inScratch(dir.path());
    Variant name;
    OpenLogFile(name, Variant("OUTPUT"), Variant(int16_t(1)));
    EXPECT_EQ(name, Variant("QuandrelOCX.Log"));
    EXPECT_EQ(messages::alg().LogFileNumber, 1);
    EXPECT_EQ(messages::alg().LogFileCommandMode, 1);
    EXPECT_EQ(stored("LogFile"), "QuandrelOCX.Log");
    EXPECT_EQ(stored("CommandMode"), "1");

    addMessages();
    // The file is in Windows-1252, where é is the single byte E9, and every message gets a line
    // end, even the one whose line goes on in the window. The window keeps UTF-8 and lacks the
    // third message.
    EXPECT_EQ(readFile(dir / "QuandrelOCX.Log"), "eerste melding\r\ncaf\xE9 \r\nzonder fase\r\n");
    EXPECT_EQ(logText(), "eerste melding\r\ncafé ");
}

TEST_F(LogFileTest, OnlyModesWithBitValueOneWrite) {
    struct Case {
        Variant mode;
        bool writes;
    };
    // The bit with value one decides: 0 and 2 (binary 10) lack it, 3 (11) and 5 (101) have it. The
    // mode may also be given as text.
    const Case cases[] = {
        {Variant(int16_t(0)), false},
        {Variant(int16_t(2)), false},
        {Variant(int16_t(3)), true},
        {Variant("5"), true},
    };
    for (const Case& c : cases) {
        const std::string file = at("log" + c.mode.toText() + ".txt");
        Variant name(file);
        OpenLogFile(name, Variant("APPEND"), c.mode);
        ASSERT_GT(messages::alg().LogFileNumber, 0);
        EXPECT_EQ(stored("CommandMode"), std::to_string(c.mode.toInteger()));
        addMessages();
        // The open itself creates the file, so it exists, empty, even when the mode keeps the
        // messages out.
        EXPECT_TRUE(fs::exists(file));
        EXPECT_EQ(readFile(file).empty(), !c.writes) << c.mode.toText();
    }
}

TEST_F(LogFileTest, ASecondLogFileTakesOverTheWriting) {
    Variant first(at("een.log")), second(at("twee.log"));
    OpenLogFile(first, Variant("OUTPUT"), Variant(int16_t(1)));
    messages::alg().AddMelding(Variant("naar een"), Variant(int16_t(0)));
    OpenLogFile(second, Variant("OUTPUT"), Variant(int16_t(1)));
    EXPECT_EQ(messages::alg().LogFileNumber, 2);
    EXPECT_TRUE(openFiles().isOpen(1));  // the earlier file stays open
    messages::alg().AddMelding(Variant("naar twee"), Variant(int16_t(0)));
    // Both files are still open while they are read, so a line must reach the disk as soon as it
    // is written.
    EXPECT_EQ(readFile(dir / "een.log"), "naar een\r\n");
    EXPECT_EQ(readFile(dir / "twee.log"), "naar twee\r\n");
    EXPECT_EQ(stored("LogFile"), at("twee.log"));
}

TEST_F(LogFileTest, TheStoredNameAndTheDirectoryOfTheOpenServe) {
    writeFile(dir / "bewaard.log", "vorige\r\n");
    // A stored name goes before the default name when the caller gives an empty one.
    settings().save(kApplicationTitle, "Main", "LogFile", "bewaard.log");
    Variant name("");
    // "INPUT" joins the directory, and the caller's name receives the joined path. An input
    // file takes no lines: the failed write drops the rest of the message, quietly.
    OpenLogFile(name, Variant("INPUT"), Variant(int16_t(1)), Variant(dir.path().string()));
    EXPECT_EQ(name, Variant(at("bewaard.log")));
    EXPECT_EQ(stored("LogFile"), at("bewaard.log"));
    messages::alg().AddMelding(Variant("niet geschreven"), Variant(int16_t(0)));
    EXPECT_EQ(readFile(dir / "bewaard.log"), "vorige\r\n");
    // The message is missing from the window too, although its phase would add it: the write comes
    // first, and its failure ends the work on that message.
    EXPECT_EQ(logText(), "");
}

TEST_F(LogFileTest, AFailedOpenSwitchesTheWritingOffAndStillSavesTheSettings) {
    Variant name(at("nodir/a.log"));
    // No value stands for a user who cancels the dialog that follows the failed open.
    dialogs().answer(std::nullopt);
    OpenLogFile(name, Variant("INPUT"), Variant(int16_t(1)));
    EXPECT_EQ(messages::alg().LogFileNumber, -1);
    EXPECT_EQ(onlyDialog().properties.filter, kLogFileFilter);
    // The cancelled open empties the caller's name, and that empty name is what gets saved, while
    // the mode is saved as given.
    EXPECT_EQ(name, Variant(""));
    EXPECT_EQ(stored("LogFile"), "");
    EXPECT_EQ(stored("CommandMode"), "1");
    // With the number at -1 messages go to the window alone, and no failure comes of it.
    messages::alg().AddMelding(Variant("alleen in het venster"), Variant(int16_t(0)));
    EXPECT_EQ(logText(), "alleen in het venster\r\n");
}

TEST_F(LogFileTest, AModeThatIsNoNumberReachesTheCallerAfterTheOpen) {
    Variant name(at("a.log"));
    EXPECT_EQ(
        testing::failureOf([&] { OpenLogFile(name, Variant("OUTPUT"), Variant("geen getal")); }),
        failures::kTypeMismatch);
    // The mode is converted after the open but before the settings are saved. So the file is open
    // under number 1 when the caller gets the failure, and no name has been stored.
    EXPECT_EQ(messages::alg().LogFileNumber, 1);
    EXPECT_EQ(stored("LogFile"), "<unset>");
}

}  // namespace
}  // namespace quandrel::fileutil
