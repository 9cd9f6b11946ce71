/*
 * Checks the existence tests, the file walk and the deleting of files against real files in a
 * scratch directory. ControlledDir with a pattern starts a walk and without arguments takes its
 * next step, so the order of calls inside a test matters. FileExists and DirExists go through the
 * same search and so disturb a walk under way. Boxes are scripted: each expected box, with its
 * answer where that matters, is queued before the call that shows it.
 */
#include "fileutil/file_tests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "fileutil/directory_search.h"
#include "platform/services.h"
#include "support/access_guard.h"
#include "support/files.h"
#include "support/fixture.h"

namespace quandrel::fileutil {
namespace {

namespace fs = std::filesystem;
namespace box = platform::box;
using quandrel::testing::PermissionsEnforced;
using quandrel::testing::ScratchDir;
using quandrel::testing::writeFile;

const std::string kUnstable = "Ernstige Systeemfout in ControlledDir. Systeem is onstabiel!";
const std::string kKillTitle = "Verwijderen bestand(en)";

class FileTestsTest : public quandrel::testing::PlatformTest {
  protected:
    // The xml names differ in case, so "*.XML" finds all three only when case is ignored. Sorted
    // by bytes, B.XML would come before a.xml, so the walks below also show that the listing order
    // ignores case.
    FileTestsTest() {
        for (const char* name : {"a.xml", "B.XML", "c.Xml", "notes.txt", ".hidden.xml"})
            writeFile(dir / name, name);
        fs::create_directory(dir / "sub");
        fs::create_directory(dir / "empty");
    }

    // The pattern is joined to the scratch directory as it stands, wildcards included. It must be
    // relative, because joining an absolute path would replace the directory.
    Variant in(std::string_view pattern) const { return Variant((dir.path() / pattern).string()); }

    ScratchDir dir;
};

TEST_F(FileTestsTest, DirExistsForDirectoriesAndOrdinaryFiles) {
    writeFile(dir / "readonly.txt", "r");
    fs::permissions(dir / "readonly.txt", fs::perms::owner_read);
    struct Case {
        std::string path;
        bool exists;
    };
    // A name without wildcards is looked up as spelled, so "A.XML" is missing while "*.XML" finds
    // a.xml. This needs a file system that keeps upper and lower case apart.
    const Case cases[] = {
        {dir.path().string(), true},
        {dir.path().string() + "/", true},
        {(dir / "empty").string() + "/", true},  // "." and ".." count
        {(dir / "a.xml").string(), true},
        {(dir / "readonly.txt").string(), true},
        {(dir / "*.XML").string(), true},
        {(dir / "missing").string(), false},
        {(dir / "missing").string() + "/", false},
        {(dir / "A.XML").string(), false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DirExists(Variant(c.path)), c.exists) << c.path;
    // Null and an unset value both count as "no" and do not fail.
    EXPECT_FALSE(DirExists(Variant::null()));
    EXPECT_FALSE(DirExists(Variant()));
}

TEST_F(FileTestsTest, FileExistsForOrdinaryFilesOnly) {
    writeFile(dir / "readonly.txt", "r");
    fs::permissions(dir / "readonly.txt", fs::perms::owner_read);
    struct Case {
        std::string path;
        bool exists;
    };
    // A final "/" asks about the contents of the directory, without it the question is about the
    // directory itself. So the scratch directory answers yes with the "/" and no without it, and
    // "empty" answers no even with it.
    const Case cases[] = {
        {(dir / "a.xml").string(), true},        {(dir / "readonly.txt").string(), true},
        {(dir / "*.XML").string(), true},        {(dir / "n?tes.*").string(), true},
        {(dir / "*.pdf").string(), false},       {(dir / ".hidden.xml").string(), false},
        {(dir / "sub").string(), false},         {dir.path().string(), false},
        {dir.path().string() + "/", true},  // the directory holds ordinary files
        {(dir / "empty").string() + "/", false}, {(dir / "missing" / "a.xml").string(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileExists(Variant(c.path)), c.exists) << c.path;
    EXPECT_FALSE(FileExists(Variant::null()));
}

TEST_F(FileTestsTest, ControlledDirWalksTheMatchesInOrder) {
    EXPECT_EQ(ControlledDir(in("*.XML")), "a.xml");
    EXPECT_EQ(ControlledDir(), "B.XML");
    EXPECT_EQ(ControlledDir(), "c.Xml");
    // The end of the walk is an empty string, and stepping on past the end keeps giving it.
    EXPECT_EQ(ControlledDir(), "");
    EXPECT_EQ(ControlledDir(), "");

    // The directory mask adds directories to the ordinary files and does not replace them. The dot
    // file stays out: it would otherwise stand between ".." and "a.xml".
    EXPECT_EQ(ControlledDir(in("*"), Variant(attribute::kDirectory)), ".");
    EXPECT_EQ(ControlledDir(), "..");
    EXPECT_EQ(ControlledDir(), "a.xml");
    // The text is converted to the number 18, and with this mask the dot file does appear, right
    // after "..".
    EXPECT_EQ(ControlledDir(in("*"), Variant("18")), ".");  // a mask given as text
    EXPECT_EQ(ControlledDir(), "..");
    EXPECT_EQ(ControlledDir(), ".hidden.xml");
}

TEST_F(FileTestsTest, TheYesNoTestsEndARunningWalk) {
    EXPECT_EQ(ControlledDir(in("*.XML")), "a.xml");
    // The test puts its own pattern into the shared search. Only notes.txt matches that, so the
    // next step gives "" where the old walk would have given "B.XML".
    EXPECT_TRUE(FileExists(in("notes.txt")));
    EXPECT_EQ(ControlledDir(), "");

    EXPECT_EQ(ControlledDir(in("*.XML")), "a.xml");
    // "s*" matches nothing but the directory "sub", so here too no match is left for the step that
    // follows.
    EXPECT_TRUE(DirExists(in("s*")));
    EXPECT_EQ(ControlledDir(), "");
}

TEST_F(FileTestsTest, ValidPathnaamIsLeftAlone) {
    Variant validPathnaam(true);
    // The third argument is handed in as a variable, so a change made by the call would show up
    // here. Both a set and an unset one must come back as they were.
    EXPECT_EQ(ControlledDir(in("a.xml"), Variant(0), validPathnaam), "a.xml");
    EXPECT_EQ(validPathnaam, Variant(true));
    Variant unset;
    EXPECT_EQ(ControlledDir(in("a.xml"), Variant::missing(), unset), "a.xml");
    EXPECT_EQ(unset, Variant());
}

TEST_F(FileTestsTest, OtherFailuresAnswerEmptySilently) {
    fs::create_directory(dir / "closed");
    writeFile(dir / "closed" / "x.xml", "x");
    fs::permissions(dir / "closed", fs::perms::none);
    {
        // The guard lives in a block of its own, so it is gone before the rights on "closed" are
        // given back.
        PermissionsEnforced enforced;
        EXPECT_EQ(ControlledDir(in("closed/*")), "");
        EXPECT_FALSE(FileExists(in("closed/*")));
    }
    // Without these rights the owner could not remove x.xml, nor the directory that holds it.
    fs::permissions(dir / "closed", fs::perms::owner_all);
    // A missing directory, a file used as a directory, Null and a mask that is no number all end
    // in "", and no box is expected for them.
    EXPECT_EQ(ControlledDir(in("missing/*")), "");
    EXPECT_EQ(ControlledDir(in("a.xml/*")), "");
    EXPECT_EQ(ControlledDir(Variant::null()), "");
    EXPECT_EQ(ControlledDir(in("*"), Variant("abc")), "");
}

// The second ordinary file of the root, where a later step continues after a bad name.
std::string secondNameOfTheRoot() {
    // The expected name is looked up with a separate search, because the files in the root differ
    // from one machine to the next. The separate object also leaves the shared search where it
    // stands.
    DirectorySearch root;
    root.first("/", attribute::kNormal);
    return root.next();
}

TEST_F(FileTestsTest, ABadNameRestartsTheSearchOnTheRootAndWarns) {
    // One name is longer than the 255 bytes that common file systems allow, the other has a NUL
    // inside. The length 4 is given because a plain literal would end at the NUL.
    const std::string names[] = {dir.path().string() + "/" + std::string(300, 'x'),
                                 dir.path().string() + std::string("/a\0b", 4)};
    for (const std::string& bad : names) {
        // A walk is begun first, to show that the bad name replaces it and does not leave it
        // waiting.
        EXPECT_EQ(ControlledDir(in("*.XML")), "a.xml");
        boxes().expect(kUnstable, box::kOk | box::kCritical, "Directory:" + bad + "/");
        EXPECT_EQ(ControlledDir(Variant(bad)), "");
        // The caller gets "", but the shared search now stands on the first ordinary file of the
        // root. The next step therefore gives the second one.
        EXPECT_EQ(directorySearch().pattern(), "/");
        EXPECT_EQ(directorySearch().mask(), attribute::kNormal);
        EXPECT_EQ(ControlledDir(), secondNameOfTheRoot());
    }
}

TEST_F(FileTestsTest, TheYesNoTestsAnswerNoForABadName) {
    const std::string bad = (dir / std::string(300, 'x')).string();
    // Each call shows the box once, so every call needs an expectation of its own.
    boxes().expect(kUnstable, box::kCritical, "Directory:" + bad + "/");
    EXPECT_FALSE(DirExists(Variant(bad)));
    boxes().expect(kUnstable, box::kCritical, "Directory:" + bad + "/");
    EXPECT_FALSE(FileExists(Variant(bad)));
}

std::string notFoundText() {
    // The text is compared exactly, down to the two spaces before the number and the bare CR
    // between the lines.
    return "Fout #  53 was aangemaakt door Quandrel\rBestand niet gevonden";
}

TEST_F(FileTestsTest, FileKillDeletesEveryOrdinaryFileThatMatches) {
    writeFile(dir / "readonly.xml", "r");
    // Deleting a file takes write permission on its directory, not on the file, so a read-only
    // file goes like the others.
    fs::permissions(dir / "readonly.xml", fs::perms::owner_read);
    fs::create_directory(dir / "dir.xml");
    EXPECT_TRUE(FileKill(in("*.XML")));
    for (const char* gone : {"a.xml", "B.XML", "c.Xml", "readonly.xml"})
        EXPECT_FALSE(fs::exists(dir / gone)) << gone;
    // dir.xml and .hidden.xml match the pattern by name, but one is a directory and the other a
    // dot file, so both stay.
    for (const char* kept : {"notes.txt", ".hidden.xml", "dir.xml", "sub"})
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;

    EXPECT_TRUE(FileKill(in("notes.txt")));
    EXPECT_FALSE(fs::exists(dir / "notes.txt"));
}

TEST_F(FileTestsTest, FileKillOfNothingAsksUntilCancelled) {
    boxes().expect(notFoundText(), box::kOkCancel, kKillTitle, box::kAnswerCancel);
    EXPECT_FALSE(FileKill(in("*.pdf")));

    // OK searches again and, as still nothing matches, brings the same box back. Two times OK and
    // one Cancel make three boxes, and only Cancel ends the call with false.
    boxes().expect(notFoundText(), box::kOkCancel, kKillTitle, box::kAnswerOk);
    boxes().expect(notFoundText(), box::kOkCancel, kKillTitle, box::kAnswerOk);
    boxes().expect(notFoundText(), box::kOkCancel, kKillTitle, box::kAnswerCancel);
    EXPECT_FALSE(FileKill(in("missing.xml")));
}

TEST_F(FileTestsTest, FileKillNeverDeletesDirectoriesOrDotFiles) {
    // Even when named exactly these two count as not found, so the user gets the box for number
    // 53.
    for (const char* name : {"sub", ".hidden.xml"}) {
        boxes().expect(notFoundText(), box::kOkCancel, kKillTitle, box::kAnswerCancel);
        EXPECT_FALSE(FileKill(in(name))) << name;
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
}

TEST_F(FileTestsTest, FileKillNamesOtherFailuresByTheirNumber) {
    // A missing directory has its own number, 76, apart from the 53 for a directory without a
    // match.
    boxes().expect("Fout #  76 was aangemaakt door Quandrel\rPad niet gevonden", box::kOkCancel,
                   kKillTitle, box::kAnswerCancel);
    EXPECT_FALSE(FileKill(in("missing/*.xml")));
    // Null does not reach the caller as a failure: it becomes a box like the rest, and Cancel
    // gives false.
    boxes().expect("Fout #  94 was aangemaakt door Quandrel\rOngeldig gebruik van Null",
                   box::kOkCancel, kKillTitle, box::kAnswerCancel);
    EXPECT_FALSE(FileKill(Variant::null()));
}

// Message boxes that do something as they are shown, as a user who puts things right before
// pressing OK.
class BoxesThatAct : public platform::MessageBoxService {
  public:
    BoxesThatAct(platform::MessageBoxService& inner, std::function<void()> action)
        : inner_(inner), action_(std::move(action)) {}
    int32_t show(const platform::MessageBoxRequest& request) override {
        // The action comes before the answer, so what it changes is in place when the caller sees
        // OK and tries again.
        action_();
        return inner_.show(request);
    }

  private:
    // Only a reference is kept, so the inner boxes must outlive this object.
    platform::MessageBoxService& inner_;
    std::function<void()> action_;
};

TEST_F(FileTestsTest, FileKillOfARefusedFileAsksToCloseTheOtherProgramAndRetries) {
    fs::create_directory(dir / "held");
    writeFile(dir / "held" / "x.xml", "x");
    // Without write permission on the directory the file can still be found but not deleted, which
    // is the case that counts as in use.
    fs::permissions(dir / "held", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string pattern = (dir / "held").string() + "/*.xml";
    const std::string inUse =
        "Fout #  75 Bestand is in gebruik. Sluit eerst de andere applicatie en probeer "
        "vervolgens opnieuw door op 'OK' te drukken. \r\n\r\nBestand=" +
        pattern;

    PermissionsEnforced enforced;
    // OK leads to one more attempt, which is refused as well, and Cancel at the second box leaves
    // the file in place.
    boxes().expect(inUse, box::kOkCancel, kKillTitle, box::kAnswerOk);
    boxes().expect(inUse, box::kOkCancel, kKillTitle, box::kAnswerCancel);
    EXPECT_FALSE(FileKill(Variant(pattern)));
    EXPECT_TRUE(fs::exists(dir / "held" / "x.xml"));

    // The second time the other side lets go while the box is up: OK deletes the file.
    int shown = 0;
    // A copy of the current services is changed in one member only, so everything else stays
    // shared. The scope below puts the copy in force for the rest of the test.
    platform::Services acting = platform::services();
    acting.messageBoxes = std::make_shared<BoxesThatAct>(boxes(), [&] {
        ++shown;
        fs::permissions(dir / "held", fs::perms::owner_all);
    });
    platform::ScopedServices scope(acting);
    boxes().expect(inUse, box::kOkCancel, kKillTitle, box::kAnswerOk);
    EXPECT_TRUE(FileKill(Variant(pattern)));
    // A single box shows that the attempt after OK succeeded at once.
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(fs::exists(dir / "held" / "x.xml"));
}

}  // namespace
}  // namespace quandrel::fileutil
