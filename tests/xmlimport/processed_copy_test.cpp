// The processed copy in hostile surroundings: a copy never lands on the source, on the
// database or on another source's copy, never writes through a link, never widens access, and a
// file that fails leaves the processed directory exactly as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "common/failure_numbers.h"
#include "dbase/registry.h"
#include "support/import_fixture.h"
#include "xmlimport/import_failure.h"
#include "xmlimport/lees_xml.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

// The smallest file these tests store: one CONTRACT holding one Polis whose Nummer is 1.
const std::string kPolis =
    "<?xml version=\"1.0\"?><ROOT><CONTRACT><Polis><Nummer>1</Nummer></Polis></CONTRACT></ROOT>";
// Differs from kPolis only in the empty Nummer. It is still well-formed XML, so the failure comes
// from storing the value: 3315 on Polis.Nummer.
const std::string kBroken =
    "<?xml version=\"1.0\"?><ROOT><CONTRACT><Polis><Nummer></Nummer></Polis></CONTRACT></ROOT>";

// Every entry under `root` (links not followed) with what it holds: a file's permission bits and
// bytes, a link's target. The database's own files are left out.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    // Keyed by path relative to root, so two trees compare equal only when they hold the same
    // names with the same contents. An added, missing or changed entry makes the comparison fail.
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = fs::relative(it->path(), root).string();
        // The database's bytes may change while its rows do not, so callers compare its contents
        // through snapshot() instead. The test is on a prefix and so also covers companion files
        // whose names begin the same way.
        if (name.starts_with("quandrel.sqlite"))
            continue;
        // The link test comes first because is_regular_file() follows links and would record a
        // link to a file as that file. A named pipe reaches the last branch, so it is never opened
        // for reading, which could block.
        if (it->is_symlink())
            tree[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            tree[name] = std::to_string(static_cast<int>(it->status().permissions())) + " " +
                         readFile(it->path());
        else
            tree[name] = "directory";
    }
    return tree;
}

// Follows links and keeps only the nine rwx bits. When stat fails, the test is marked failed and
// the zeroed struct makes the result 0.
mode_t permissionsOf(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 0777;
}

using ProcessedCopy = EngineImportTest;

// The copy's path is expected exactly as the intake spells it, with any ".." left in, so callers
// pass the unnormalised path.
std::string landsOnItsSource(const std::string& copy) {
    return "De verwerkt-kopie zou het bestand zelf zijn (" + copy +
           "): de verwerkt-directory mag niet naar de ontvangen-directory leiden";
}
std::string noPlaceForTheCopy(const std::string& copy) {
    return "Op de plaats van de verwerkt-kopie staat geen gewoon bestand maar een map, pijp of "
           "apparaat (" +
           copy + "): haal het daar weg";
}
const std::string kLinkRefused =
    "Het bestand is een symbolische koppeling en wordt niet verwerkt: lever het bestand zelf aan";

// A file the intake must refuse, with the box it shows; nothing anywhere may change.
struct Refused {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Makes the surroundings and answers the path handed to the intake.
    std::function<std::string(const fs::path& scratch)> arrange;
    int32_t number;
    // The description, given the path of the copy.
    std::function<std::string(const std::string& scratch)> description;
};

const Refused kRefused[] = {
    {"ProcessedDirectoryIsALinkToTheReceivedOne",
     [](const fs::path& scratch) {
         // The link below needs this name, so the directory has to go first. fs::remove takes away
         // a directory only while it is empty.
         fs::remove(scratch / "verwerkt");
         // A relative target is resolved from the directory that holds the link, so verwerkt leads
         // to its sibling ontvangen, and verwerkt/a.xml is the source itself.
         fs::create_directory_symlink("ontvangen", scratch / "verwerkt");
         writeFile(scratch / "ontvangen" / "a.xml", kPolis);
         return (scratch / "ontvangen" / "a.xml").string();
     },
     failures::kPathFileAccess,
     [](const std::string& scratch) { return landsOnItsSource(scratch + "/verwerkt/a.xml"); }},
    {"PathLeadsBackOutOfTheReceivedDirectory",
     [](const fs::path& scratch) {
         // Both directories must exist, because the system resolves "in/ontvangen/.." only through
         // a real directory.
         fs::create_directories(scratch / "in" / "ontvangen");
         fs::create_directories(scratch / "in" / "verwerkt");
         fs::create_directories(scratch / "ander");
         writeFile(scratch / "ander" / "a.xml", kPolis);
         // Swapping ontvangen for verwerkt in this path gives in/verwerkt/../../ander/a.xml. The
         // text differs, but both climb two levels to the same ander/a.xml, so comparing the paths
         // as text would not show the clash.
         return (scratch / "in" / "ontvangen" / ".." / ".." / "ander" / "a.xml").string();
     },
     failures::kPathFileAccess,
     [](const std::string& scratch) {
         return landsOnItsSource(scratch + "/in/verwerkt/../../ander/a.xml");
     }},
    {"SourceIsASymbolicLinkToAPrivateFile",
     [](const fs::path& scratch) {
         // The target is not XML, yet the expected text is the one about links: the refusal must
         // come from the link and not from parsing what it leads to.
         writeFile(scratch / "geheim", "wachtwoord");
         fs::permissions(scratch / "geheim", fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink(scratch / "geheim", scratch / "ontvangen" / "a.xml");
         return (scratch / "ontvangen" / "a.xml").string();
     },
     failures::kPathFileAccess, [](const std::string&) { return kLinkRefused; }},
    {"SourceIsASymbolicLinkToAnXmlFile",
     [](const fs::path& scratch) {
         // Here the target is a file that would store if delivered itself, so the link alone is
         // the reason for the refusal.
         writeFile(scratch / "elders.xml", kPolis);
         fs::create_symlink("../elders.xml", scratch / "ontvangen" / "a.xml");
         return (scratch / "ontvangen" / "a.xml").string();
     },
     failures::kPathFileAccess, [](const std::string&) { return kLinkRefused; }},
    {"ProcessedPathIsADirectory",
     [](const fs::path& scratch) {
         // The inner directory makes a.xml non-empty, and treeOf() lists it, so a removal or
         // replacement of either would show.
         fs::create_directories(scratch / "verwerkt" / "a.xml" / "binnen");
         writeFile(scratch / "ontvangen" / "a.xml", kPolis);
         return (scratch / "ontvangen" / "a.xml").string();
     },
     failures::kPathFileAccess,
     [](const std::string& scratch) { return noPlaceForTheCopy(scratch + "/verwerkt/a.xml"); }},
    {"ProcessedPathIsANamedPipe",
     [](const fs::path& scratch) {
         ::mkfifo((scratch / "verwerkt" / "a.xml").c_str(), 0600);
         // Nothing reads from the pipe at the copy's place, so an ordinary open of it for writing
         // would block and the test would hang.
         writeFile(scratch / "ontvangen" / "a.xml", kPolis);
         return (scratch / "ontvangen" / "a.xml").string();
     },
     failures::kPathFileAccess,
     [](const std::string& scratch) { return noPlaceForTheCopy(scratch + "/verwerkt/a.xml"); }},
};

// The parameter is the case from kRefused, not an engine, so each case runs once.
class RefusedCopy : public ImportTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedCopy, LeavesTheSourceTheDatabaseAndEveryFileAsTheyWere) {
    const Refused& c = GetParam();
    const std::string path = c.arrange(scratch.path());
    // Taken after arrange(), which itself changes the tree, and before the import. It covers all
    // of scratch, so a leftover temporary file or a changed link target shows as well.
    const auto files = treeOf(scratch.path());
    const Rows rows = snapshot();
    expectRefused(c.number, c.description(scratch.path().string()), path);
    EXPECT_FALSE(lees(path));
    EXPECT_TRUE(xmlimport::XMLFout());
    EXPECT_EQ(treeOf(scratch.path()), files);
    EXPECT_EQ(snapshot(), rows);
}

INSTANTIATE_TEST_SUITE_P(Surroundings, RefusedCopy, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

class DatabaseInTheProcessedDirectory : public ImportTest {};

TEST_F(DatabaseInTheProcessedDirectory, ACopyThatWouldOverwriteTheDatabaseIsRefused) {
    // The database is opened where a.xml's copy would go; its WAL file sits beside it, its
    // rollback journal would (refused by its name: it does not exist), and a hard link of the
    // database under another copy's name is the database too.
    dbase::resetRegistry();
    // The old database is let go before the new one is opened. Registration comes last, once the
    // file has its head tables.
    database = {};
    databaseFile = processed / "a.xml";
    database = apps::openDatabase(databaseFile.string());
    apps::ensureHeadTables(database);
    dbase::registerWorkspace(Variant(std::static_pointer_cast<Object>(database.workspace)));
    dbase::registerDatabase(Variant(std::static_pointer_cast<Object>(database.database)));
    // The link shares the database's inode under an unrelated name, so a check by name would miss
    // it. It can be made only once the database file exists.
    fs::create_hard_link(databaseFile, processed / "b.xml");
    // A copy keeps its source's name here, so receiving a.xml-wal, for example, aims the copy at
    // processed/a.xml-wal.
    for (const std::string name : {"a.xml", "a.xml-wal", "a.xml-journal", "b.xml"}) {
        const std::string path = receive(name, kPolis);
        const std::string copy = (processed / name).string();
        const Rows rows = snapshot();
        expectRefused(failures::kPathFileAccess,
                      "De verwerkt-kopie zou een bestand van de database overschrijven (" + copy +
                          "): kies een andere database of verwerkt-directory",
                      path);
        EXPECT_FALSE(lees(path)) << name;
        EXPECT_EQ(readFile(path), kPolis);
        EXPECT_EQ(snapshot(), rows);
    }
    // Checks the structure of the database file after all four refusals, since damage there need
    // not show in the rows compared above.
    EXPECT_EQ(query("PRAGMA integrity_check"), (Rows{{"ok"}}));
}

TEST_P(ProcessedCopy, NeverReplacesTheCopyOfAnotherSource) {
    // Both names are copied to verwerkt/verwerkt.xml; whichever comes second is refused.
    for (const auto& [first, second] :
         {std::pair{"ontvangen.xml", "verwerkt.xml"}, std::pair{"verwerkt.xml", "ontvangen.xml"}}) {
        // The trailing XML comment makes the first file's bytes differ from the second's. With
        // equal bytes, a wrongly replaced copy would go unnoticed.
        const std::string firstBytes = kPolis + "<!-- " + first + " -->";
        const std::string firstPath = receive(first, firstBytes);
        const std::string secondPath = receive(second, kPolis);
        expectStored(firstPath);
        ASSERT_TRUE(lees(firstPath));
        // Taken after the first file is stored, so its rows belong to the state that the refusal
        // must leave alone.
        const Rows rows = snapshot();
        const std::string copy = (processed / "verwerkt.xml").string();
        expectRefused(failures::kFileAlreadyExists,
                      "In de verwerkt-directory staat al de kopie van een ander bestand (" + copy +
                          "): lever dit bestand onder een andere naam aan",
                      secondPath);
        EXPECT_FALSE(lees(secondPath));
        EXPECT_EQ(readFile(copy), firstBytes);
        EXPECT_EQ(readFile(secondPath), kPolis);
        EXPECT_EQ(snapshot(), rows);
        // The first source sent again still replaces its own copy.
        receive(first, kPolis);
        expectStored(firstPath);
        ASSERT_TRUE(lees(firstPath));
        // The first delivery carried the trailing comment and this one does not, so finding plain
        // kPolis proves that the copy was replaced.
        EXPECT_EQ(readFile(copy), kPolis);
        // Clears the refused source and the copy for the other order. A copy left by ontvangen.xml
        // would get verwerkt.xml refused when it comes first.
        fs::remove(secondPath);
        fs::remove(copy);
    }
}

TEST_P(ProcessedCopy, AFailedFileLeavesTheProcessedDirectoryAsItWas) {
    const std::string path = receive("a.xml", kPolis);
    expectStored(path);
    ASSERT_TRUE(lees(path));
    receive("a.xml", kBroken);
    receive("nieuw.xml", kBroken);
    // At this point a.xml has a copy from its good delivery and nieuw.xml has none, so the loop
    // checks both that an old copy survives and that no new one appears.
    const auto files = treeOf(processed);
    for (const std::string name : {"a.xml", "nieuw.xml"}) {
        boxes().expect("3315 - " + failures::describe(3315) + " (Polis.Nummer)", 0,
                       "StoreXML: Foutje CONTRACT ");
        expectAbandoned();
        EXPECT_FALSE(lees((received / name).string())) << name;
        EXPECT_EQ(treeOf(processed), files) << name;
    }
    EXPECT_EQ(readFile(processed / "a.xml"), kPolis);
}

TEST_P(ProcessedCopy, ALinkAtTheTemporaryNameIsNeverTakenForTheCopy) {
    // A link that already holds the very bytes must not become the copy either: its inode
    // belongs to another file, whose permissions the copy would then set.
    writeFile(scratch / "elders", kPolis);
    // These are permissions 0740, unlike the 0600 of the source, so a change made through the
    // shared inode would be visible.
    fs::permissions(scratch / "elders", fs::perms::owner_all | fs::perms::group_read);
    writeFile(processed / "a.xml", "oude kopie");
    fs::create_hard_link(scratch / "elders", processed / ".a.xml.quandrel-tmp");
    const std::string path = receive("a.xml", kPolis);
    ::chmod(path.c_str(), 0600);
    expectStored(path);
    ASSERT_TRUE(lees(path));
    EXPECT_EQ(permissionsOf(scratch / "elders"), 0740u);
    EXPECT_EQ(permissionsOf(processed / "a.xml"), 0600u);
    // The count was 2 while the temporary name was linked. A count of 1 means that name was
    // dropped rather than renamed to a.xml.
    EXPECT_EQ(fs::hard_link_count(scratch / "elders"), 1u);
}

TEST_P(ProcessedCopy, TheTemporaryCopyNeverWritesThroughALink) {
    writeFile(scratch / "elders", "van een ander");
    writeFile(processed / "a.xml", "oude kopie");
    for (const bool hard : {true, false}) {
        const fs::path temporary = processed / ".a.xml.quandrel-tmp";
        if (hard)
            fs::create_hard_link(scratch / "elders", temporary);
        else
            fs::create_symlink(scratch / "elders", temporary);
        const std::string path = receive("a.xml", kPolis);
        expectStored(path);
        ASSERT_TRUE(lees(path));
        EXPECT_EQ(readFile(scratch / "elders"), "van een ander");
        EXPECT_EQ(readFile(processed / "a.xml"), kPolis);
        // symlink_status() looks at the name itself, not at what a link leads to. The name must
        // also be free for the next round to create its link.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    }
}

TEST_P(ProcessedCopy, ATemporaryCopyLeftBehindWithOtherBytesIsNeverPublished) {
    // A run killed while it wrote another version's copy: the same length, other bytes.
    writeFile(processed / "a.xml", "oude kopie");
    std::string other = kPolis;
    // The search finds the 1 inside Nummer, not the one in version="1.0", and turns it into 9. The
    // length stays equal, so comparing sizes alone would take this leftover for the right copy.
    other[other.find("1</Nummer>")] = '9';
    writeFile(processed / ".a.xml.quandrel-tmp", other);
    const std::string path = receive("a.xml", kPolis);
    expectStored(path);
    ASSERT_TRUE(lees(path));
    EXPECT_EQ(readFile(processed / "a.xml"), kPolis);
    EXPECT_FALSE(fs::exists(processed / ".a.xml.quandrel-tmp"));
}

TEST_P(ProcessedCopy, KeepsThePermissionsOfTheSource) {
    // A fixed mask makes the result independent of the environment. Under 022 a file created with
    // 0664 ends up as 0644, so that mode is kept only if it is set explicitly.
    const mode_t mask = ::umask(022);
    for (const mode_t mode : {0600, 0640, 0664}) {
        // The first pass finds no copy and leaves one, which the second pass replaces. The copy is
        // then removed so that the next mode starts without one.
        for (const bool replacing : {false, true}) {
            const std::string path = receive("a.xml", kPolis);
            ::chmod(path.c_str(), mode);
            expectStored(path);
            ASSERT_TRUE(lees(path));
            EXPECT_EQ(permissionsOf(processed / "a.xml"), mode)
                << std::oct << mode << (replacing ? " replacing" : " new");
            if (!replacing)
                continue;
            fs::remove(processed / "a.xml");
        }
    }
    ::umask(mask);
}

INSTANTIATE_TEST_SUITE_P(Engines, ProcessedCopy, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
