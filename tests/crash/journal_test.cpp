// Exactly once across crashes: the intake's journal. A source still in place after its file was
// committed is finished without storing it again; a file that arrives anew is always stored.
//
// The state a crash between the commit and the deletion leaves is made here for real: the
// source is a mount point of itself, which the system refuses to delete (EBUSY), so the commit
// happens and the source stays, exactly as it would after a kill. On both engines: the journal
// is the engine interface's.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/failure_numbers.h"
#include "support/import_fixture.h"
#include "xmlimport/intake_journal.h"
#include "xmlimport/lees_xml.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPolis =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>";

class Journal : public EngineImportTest {
  protected:
    ~Journal() override {
        for (const auto& point : mounts_)
            umount2(point.c_str(), MNT_DETACH);
    }

    // The entry of any version of the file at `path`, in either form of entry.
    std::optional<std::string> entryOf(const std::string& path) {
        const auto versions = database.database->JournalEntries(
            "LeesXML:" + fs::path(path).filename().string() + "|");
        if (!versions.empty())
            return versions.front().second;
        return database.database->JournalEntry(xmlimport::journalKeyOf(path));
    }

    // Makes the source undeletable while the mount stands; false when mounting is not allowed.
    bool pinSource(const std::string& path) {
        if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        mounts_.push_back(path);
        return true;
    }
    void unpinSource(const std::string& path) {
        ASSERT_EQ(umount2(path.c_str(), 0), 0);
        std::erase(mounts_, path);
    }

    // Stores the file while its source cannot go: the state a crash after the commit leaves.
    void storeButKeepSource(const std::string& path) {
        boxes().expect(std::to_string(failures::kPathFileAccess) + " - " +
                           failures::describe(failures::kPathFileAccess) + "\r\n\r\n" + path +
                           "\r\nHet bestand is verwerkt maar kon niet worden verwijderd.",
                       48, kIntakeFailureTitle);
        ASSERT_TRUE(lees(path));
        ASSERT_TRUE(fs::exists(path));
        ASSERT_EQ(table("Polis").size(), 1u);
        ASSERT_TRUE(entryOf(path).has_value()) << "the entry stays until the source is gone";
    }

  private:
    std::vector<std::string> mounts_;
};

TEST_P(Journal, AStoredFilesEntryGoesWhenTheBatchEnds) {
    const std::string path = receive("a.xml", kPolis);
    expectStored(path);
    ASSERT_TRUE(lees(path));
    EXPECT_TRUE(entryOf(path)) << "an entry waits until its source's deletion is flushed";
    xmlimport::EndIntakeBatch();
    EXPECT_FALSE(entryOf(path));
}

TEST_P(Journal, EntriesGoWithoutWaitingForTheBatchEndOnceEnoughHaveGathered) {
    std::vector<std::string> paths;
    for (std::size_t n = 0; n < xmlimport::kForgetBatch; ++n) {
        paths.push_back(receive("f" + std::to_string(n) + ".xml", kPolis));
        expectStored(paths.back());
        ASSERT_TRUE(lees(paths.back()));
    }
    for (const std::string& path : paths)
        EXPECT_FALSE(entryOf(path)) << path;
    EXPECT_EQ(table("Polis").size(), xmlimport::kForgetBatch);
}

TEST_P(Journal, ASourceLeftAfterItsCommitIsFinishedWithoutStoringItAgain) {
    const std::string path = receive("a.xml", kPolis);
    if (!pinSource(path))
        GTEST_SKIP() << "mounting is not allowed here (run as root to make the source stay)";
    storeButKeepSource(path);
    unpinSource(path);

    expectStored(path);
    EXPECT_TRUE(lees(path));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(readFile(processedPathOf("a.xml")), kPolis);
    EXPECT_EQ(table("Main"), (Rows{{"1", "CONTRACT"}}));
    EXPECT_EQ(table("Polis"), (Rows{{"1", "1", "Polis", "CONTRACT", "1"}}));
    xmlimport::EndIntakeBatch();
    EXPECT_FALSE(entryOf(path));
}

TEST_P(Journal, AnEntryWrittenWithTheEarlierHashStillFinishesItsSource) {
    // The state an earlier version leaves after a crash between its commit and the deletion.
    const std::string path = receive("a.xml", kPolis);
    const xmlimport::SourceFingerprint fingerprint = xmlimport::fingerprintOf(path, kPolis);
    database.workspace->BeginTrans();
    database.database->WriteJournalEntry(xmlimport::journalKeyOf(path),
                                         fingerprint.fnvText(kPolis));
    database.workspace->CommitTrans(0);
    // Entries of earlier versions read so; the journals that hold them must keep working.
    char earlier[160];
    std::snprintf(earlier, sizeof earlier, "size=%zu modified=%lld changed=%lld fnv1a64=%016llx",
                  kPolis.size(), static_cast<long long>(fingerprint.modifiedNs),
                  static_cast<long long>(fingerprint.changedNs),
                  static_cast<unsigned long long>(xmlimport::fnv1a64(kPolis)));
    ASSERT_EQ(fingerprint.fnvText(kPolis), earlier);

    expectStored(path);
    EXPECT_TRUE(lees(path));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(readFile(processedPathOf("a.xml")), kPolis);
    EXPECT_FALSE(hasTable("Polis")) << "finished, not stored again";
}

TEST_P(Journal, ASourceChangedSinceItsCommitIsANewFileAndIsStored) {
    const std::string path = receive("a.xml", kPolis);
    if (!pinSource(path))
        GTEST_SKIP() << "mounting is not allowed here (run as root to make the source stay)";
    storeButKeepSource(path);
    unpinSource(path);

    const std::string changed =
        "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>2</Nr></Polis></CONTRACT></B>";
    writeFile(path, changed);
    expectStored(path);
    EXPECT_TRUE(lees(path));
    EXPECT_EQ(query("SELECT \"Nr\" FROM \"Polis\" ORDER BY \"Id\""), (Rows{{"1"}, {"2"}}));
    xmlimport::EndIntakeBatch();
    EXPECT_FALSE(entryOf(path));
}

TEST_P(Journal, AFileArrivingAgainAfterACompletedRunIsStoredAgain) {
    for (int round = 1; round <= 2; ++round) {
        const std::string path = receive("a.xml", kPolis);
        expectStored(path);
        ASSERT_TRUE(lees(path));
    }
    EXPECT_EQ(table("Polis").size(), 2u);
}

TEST_P(Journal, AnEntryLeftBehindDoesNotSwallowTheSameBytesArrivingAgain) {
    // An entry whose removal failed after its source went, then a file with the same name,
    // bytes and modification time: only the inode's change time tells them apart.
    const std::string path = receive("a.xml", kPolis);
    const fs::file_time_type modified = fs::last_write_time(path);
    const xmlimport::SourceFingerprint first = xmlimport::fingerprintOf(path, kPolis);
    xmlimport::IntakeJournal journal(database.database, path);
    database.workspace->BeginTrans();
    journal.record(first);
    database.workspace->CommitTrans(0);
    fs::remove(path);
    // A later inode change time, whatever the resolution of the file system's clock.
    while (xmlimport::fingerprintOf(receive("a.xml", kPolis), kPolis).changedNs == first.changedNs)
        usleep(1000);
    fs::last_write_time(path, modified);
    ASSERT_EQ(xmlimport::fingerprintOf(path, kPolis).modifiedNs, first.modifiedNs);

    expectStored(path);
    EXPECT_TRUE(lees(path));
    EXPECT_EQ(table("Polis").size(), 1u);
    xmlimport::EndIntakeBatch();
    EXPECT_FALSE(entryOf(path));
}

TEST_P(Journal, FinishingAFileKeepsAnotherReceivedDirectorysEntryOfTheSameName) {
    // The same name in a second received directory on this machine, stored by a run that ended
    // before its source was gone.
    const fs::path other = scratch / "other" / "ontvangen";
    fs::create_directories(other);
    fs::create_directories(scratch / "other" / "verwerkt");
    const std::string left = (other / "a.xml").string();
    writeFile(left, kPolis);
    if (!pinSource(left))
        GTEST_SKIP() << "mounting is not allowed here (run as root to make the source stay)";
    storeButKeepSource(left);

    const std::string path = receive("a.xml", kPolis);
    expectStored(path);
    ASSERT_TRUE(lees(path));
    xmlimport::EndIntakeBatch();
    EXPECT_EQ(table("Polis").size(), 2u);
    EXPECT_TRUE(entryOf(left)) << "the other directory's entry went with this one's";

    unpinSource(left);
    expectStored(left);
    EXPECT_TRUE(lees(left));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(table("Polis").size(), 2u) << "the other directory's file was stored twice";
    xmlimport::EndIntakeBatch();
    EXPECT_FALSE(entryOf(left));
}

TEST_P(Journal, AnEntryOfAnEarlierVersionHoldsOnlyTheVersionItNames) {
    // An entry keyed by the path, as earlier versions wrote them, of another version of the file
    // now at that path: one byte more, or other bytes of the same length, in either hash.
    std::string otherBytes = kPolis;
    otherBytes[otherBytes.find('1')] = '2';
    using Fingerprint = xmlimport::SourceFingerprint;
    const std::vector<std::function<std::string(Fingerprint)>> entries{
        [](Fingerprint f) {
            ++f.size;
            return f.text();
        },
        [&](Fingerprint f) {
            f.hash = xmlimport::xxh3of(otherBytes);
            return f.text();
        },
        [](Fingerprint f) {
            ++f.size;
            return f.fnvText(kPolis);
        },
        [&](const Fingerprint& f) { return f.fnvText(otherBytes); },
    };
    size_t stored = 0;
    for (const auto& entryOfAnother : entries) {
        const std::string path = receive("a.xml", kPolis);
        const std::string entry = entryOfAnother(xmlimport::fingerprintOf(path, kPolis));
        SCOPED_TRACE(entry);
        database.workspace->BeginTrans();
        database.database->WriteJournalEntry(xmlimport::journalKeyOf(path), entry);
        database.workspace->CommitTrans(0);

        expectStored(path);
        EXPECT_TRUE(lees(path));
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(table("Polis").size(), ++stored) << "taken as stored already";
        xmlimport::EndIntakeBatch();
        EXPECT_FALSE(database.database->JournalEntry(xmlimport::journalKeyOf(path)))
            << "the earlier entry at the path stayed";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, Journal, allEngines(), engineName);

TEST(SourceFingerprint, HashesBytesWithFnv1a) {
    EXPECT_EQ(xmlimport::fnv1a64(""), 0xcbf29ce484222325u);
    EXPECT_EQ(xmlimport::fnv1a64("a"), 0xaf63dc4c8601ec8cu);
    EXPECT_EQ(xmlimport::fnv1a64("foobar"), 0x85944171f73967e8u);
    EXPECT_EQ(xmlimport::fnv1a64(std::string_view("\0", 1)), 0xaf63bd4c8601b7dfu);
}

// The text every journal entry and claim names a version by: written by this program and by its
// earlier versions alike, so it must stay exactly so.
TEST(SourceFingerprint, ItsTextIsTheFormEveryEntryHolds) {
    const struct {
        xmlimport::SourceFingerprint fingerprint;
        const char* text;
    } cases[] = {
        {{0, 0, 0, 0}, "size=0 modified=0 changed=0 xxh3=0000000000000000"},
        {{12, 1700000000123456789, -5, 0xabc},
         "size=12 modified=1700000000123456789 changed=-5 xxh3=0000000000000abc"},
        {{UINT64_MAX, INT64_MIN, INT64_MAX, UINT64_MAX},
         "size=18446744073709551615 modified=-9223372036854775808 changed=9223372036854775807 "
         "xxh3=ffffffffffffffff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fingerprint.text(), c.text);
        std::string fnv = c.text;
        fnv.replace(fnv.find("xxh3="), 5, "fnv1a64=");
        fnv.replace(fnv.size() - 16, 16, "000000000000beef");
        EXPECT_EQ(c.fingerprint.fnvTextOf(0xbeef), fnv);
    }
}

// A version is named by the file's name, whatever directory it is received in.
TEST(SourceFingerprint, AVersionIsNamedByTheFilesNameAndItsText) {
    const xmlimport::SourceFingerprint fingerprint{3, 4, 5, 6};
    const std::string text = "|" + fingerprint.text();
    for (const auto& [path, name] :
         {std::pair{"/a/ontvangen/b.xml", "b.xml"}, std::pair{"b.xml", "b.xml"},
          std::pair{"ontvangen//sub/b c.XML", "b c.XML"}, std::pair{"/b.xml", "b.xml"}}) {
        EXPECT_EQ(xmlimport::versionNameOf(path, fingerprint), name + text) << path;
    }
}

TEST(SourceFingerprint, EverySpellingOfAPathHasOneKey) {
    const ScratchDir scratch;
    fs::create_directories(scratch / "ontvangen");
    writeFile(scratch / "ontvangen" / "a.xml", "x");
    fs::create_directory_symlink(scratch / "ontvangen", scratch / "link");
    const std::string key = xmlimport::journalKeyOf((scratch / "ontvangen" / "a.xml").string());
    EXPECT_EQ(
        xmlimport::journalKeyOf((scratch / "ontvangen" / ".." / "ontvangen" / "a.xml").string()),
        key);
    EXPECT_EQ(xmlimport::journalKeyOf((scratch / "link" / "a.xml").string()), key);
    const fs::path before = fs::current_path();
    fs::current_path(scratch.path());
    EXPECT_EQ(xmlimport::journalKeyOf("ontvangen/a.xml"), key);
    fs::current_path(before);
    EXPECT_NE(xmlimport::journalKeyOf((scratch / "ontvangen" / "b.xml").string()), key);
}

// The key is the path resolved in full, whatever the spelling: links on the way, in the middle
// or at the end, ".", "..", doubled separators, a relative path, a name that does not exist.
TEST(SourceFingerprint, AKeyIsThePathResolvedInFull) {
    const ScratchDir scratch;
    fs::create_directories(scratch / "ontvangen" / "sub");
    writeFile(scratch / "ontvangen" / "a.xml", "x");
    fs::create_directory_symlink(scratch / "ontvangen", scratch / "link");
    fs::create_directory_symlink("sub", scratch / "ontvangen" / "naar-sub");
    fs::create_symlink("a.xml", scratch / "ontvangen" / "naar-a.xml");
    fs::create_symlink("nergens.xml", scratch / "ontvangen" / "los.xml");
    const fs::path root = scratch.path();
    const std::string spellings[] = {
        (root / "ontvangen" / "a.xml").string(),
        (root / "ontvangen" / "." / "a.xml").string(),
        root.string() + "//ontvangen///a.xml",
        (root / "ontvangen" / "sub" / ".." / "a.xml").string(),
        (root / "link" / "a.xml").string(),
        (root / "ontvangen" / "naar-sub" / ".." / "a.xml").string(),
        (root / "ontvangen" / "naar-a.xml").string(),
        (root / "ontvangen" / "los.xml").string(),
        (root / "ontvangen" / "geen.xml").string(),
        (root / "geen" / ".." / "ontvangen" / "a.xml").string(),
        (root / "ontvangen" / "sub").string(),
        (root / "ontvangen" / "sub").string() + "/",
        "ontvangen/a.xml",
        "./ontvangen/../link/a.xml",
        "ontvangen/sub/../../ontvangen/a.xml",
    };
    const fs::path before = fs::current_path();
    fs::current_path(root);
    for (const std::string& path : spellings) {
        std::error_code error;
        fs::path resolved = fs::weakly_canonical(path, error);
        if (error)
            resolved = fs::absolute(path).lexically_normal();
        EXPECT_EQ(xmlimport::journalKeyOf(path), "LeesXML:" + resolved.string()) << path;
    }
    fs::current_path(before);
}

}  // namespace
}  // namespace quandrel::testing
