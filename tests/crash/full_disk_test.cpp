// The database's disk fills up in the middle of a file: the failure box, the file kept, nothing of
// it stored, the database consistent; once there is room again the same file is stored whole.
// The disk is a small tmpfs that the test mounts, which takes root.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include "common/failure_numbers.h"
#include "dbase/engine_failures.h"
#include "dbase/registry.h"
#include "support/import_fixture.h"
#include "xmlimport/intake_plan.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

// A file of `rows` Polis elements with values long enough to need many pages.
std::string polisFile(int rows) {
    std::string file = "<?xml version=\"1.0\"?><B><CONTRACT>";
    for (int i = 1; i <= rows; ++i) {
        file += "<Polis><Nr>" + std::to_string(i) + "</Nr><Tekst>" +
                std::string(200, 'a' + i % 26) + "</Tekst></Polis>";
    }
    return file + "</CONTRACT></B>";
}

class FullDisk : public ImportTest {
  protected:
    void SetUp() override {
        fs::create_directory(disk_);
        if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=8m") != 0)
            GTEST_SKIP() << "cannot mount a small disk for the database (this test needs root)";
        mounted_ = true;
        // The host's database moves onto the small disk.
        databaseFile = disk_ / "quandrel.sqlite";
        database = apps::openDatabase(databaseFile.string());
        apps::ensureHeadTables(database);
        dbase::registerWorkspace(Variant(std::static_pointer_cast<Object>(database.workspace)));
        dbase::registerDatabase(Variant(std::static_pointer_cast<Object>(database.database)));
    }
    void TearDown() override {
        dbase::resetRegistry();
        database = {};
        if (mounted_)
            umount2(disk_.c_str(), MNT_DETACH);
        ImportTest::TearDown();
    }

    // Fills the disk but for `room` bytes.
    void leaveRoom(uintmax_t room) {
        struct statvfs info {};
        ASSERT_EQ(statvfs(disk_.c_str(), &info), 0);
        const uintmax_t free = uintmax_t(info.f_bavail) * info.f_frsize;
        ASSERT_GT(free, room);
        writeFile(filler_, std::string(free - room, 'f'));
    }
    void makeRoom() { fs::remove(filler_); }

    fs::path disk_ = scratch / "disk";
    fs::path filler_ = disk_ / "filler";
    bool mounted_ = false;
};

// Where the disk fills: while rows are written (the file's pages no longer fit in the
// engine's cache and go to disk before the commit), or at the commit itself.
struct Filling {
    const char* name;
    int rows;
    uintmax_t room;
    bool atCommit;
};

class FullDiskCases : public FullDisk, public ::testing::WithParamInterface<Filling> {};

TEST_P(FullDiskCases, AFileThatDoesNotFitIsKeptAndStoredWholeOnceThereIsRoom) {
    // The tables exist already, so the file only adds rows.
    const std::string first = receive("eerste.xml", polisFile(1));
    expectStored(first);
    ASSERT_TRUE(lees(first));

    const std::string bytes = polisFile(GetParam().rows);
    const std::string path = receive("groot.xml", bytes);
    leaveRoom(GetParam().room);
    const Rows before = snapshot();
    const std::string full = "3043 - " +
                             dbase::failures::describe(dbase::failures::kDiskOrNetwork) + " (" +
                             (GetParam().atCommit ? "" : "Polis: ") + "database or disk is full)";
    if (GetParam().atCommit) {
        boxes().expect(full + "\r\n\r\n" + path + "\r\n Verwerking afgebroken", 16,
                       "LeesXML: Er is iets foutgegaan in de verwerking");
    } else {
        boxes().expect(full, 0, "StoreXML: Foutje CONTRACT ");
        expectAbandoned();
    }
    EXPECT_FALSE(lees(path));
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(query("PRAGMA integrity_check"), (Rows{{"ok"}}));
    EXPECT_EQ(snapshot(), before) << "nothing of the file is stored";

    makeRoom();
    expectStored(path);
    EXPECT_TRUE(lees(path));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(query("PRAGMA integrity_check"), (Rows{{"ok"}}));
    EXPECT_EQ(query("SELECT count(*), count(DISTINCT Nr) FROM Polis"),
              (Rows{{std::to_string(GetParam().rows + 1), std::to_string(GetParam().rows)}}));
    EXPECT_EQ(table("Main").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(, FullDiskCases,
                         ::testing::Values(Filling{"WhileRowsAreWritten", 16000, 1 << 20, false},
                                           Filling{"AtTheCommit", 2000, 64 << 10, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The processed directory's disk is full: the copy fails with the disk's own number, leaves no
// part of itself behind, and the file is stored once there is room.
class FullProcessedDisk : public ImportTest {
  protected:
    explicit FullProcessedDisk(const char* size = "size=64k") : size_(size) {}
    void SetUp() override {
        ImportTest::SetUp();
        if (mount("tmpfs", processed.c_str(), "tmpfs", 0, size_) != 0)
            GTEST_SKIP() << "cannot mount a small disk for the copies (this test needs root)";
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_)
            umount2(processed.c_str(), MNT_DETACH);
        ImportTest::TearDown();
    }
    const char* size_;
    bool mounted_ = false;
};

TEST_F(FullProcessedDisk, ACopyThatDoesNotFitIsTakenBackWhole) {
    const std::string bytes = polisFile(1000);  // about 230 KB
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing a copy" : "a new copy");
        if (replacing)
            writeFile(processed / "groot.xml", "oude kopie");
        const std::string path = receive("groot.xml", bytes);
        expectRefused(failures::kDiskFull, failures::describe(failures::kDiskFull), path);
        EXPECT_FALSE(lees(path));
        EXPECT_EQ(readFile(path), bytes);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(processed))
            left.push_back(entry.path().filename().string() + " " + readFile(entry.path()));
        EXPECT_EQ(left, replacing ? std::vector<std::string>{"groot.xml oude kopie"}
                                  : std::vector<std::string>{});
        EXPECT_FALSE(hasTable("Polis"));
    }
}

// The store walks the copy itself: a disk with room for the copy, but not for it twice, takes
// a file larger than the pieces it is read in, Windows-1252 values and all.
class RoomForTheCopyAlone : public FullProcessedDisk {
  protected:
    RoomForTheCopyAlone() : FullProcessedDisk("size=1536k") {}
};

TEST_F(RoomForTheCopyAlone, AFileIsStoredWithoutMoreDiskThanItsCopy) {
    std::string bytes = polisFile(5000);  // about 1.15 MB
    bytes.replace(bytes.find("</Tekst>"), 0, "caf\xE9 \x80");
    ASSERT_GT(bytes.size(), std::size_t{1} << 20);
    const std::string path = receive("groot.xml", bytes);
    expectStored(path);
    ASSERT_TRUE(lees(path));
    EXPECT_EQ(readFile(processed / "groot.xml"), bytes);
    EXPECT_EQ(query("SELECT count(*) FROM \"Polis\""), (Rows{{"5000"}}));
    EXPECT_EQ(query("SELECT substr(\"Tekst\", -6) FROM \"Polis\" WHERE \"Id\" = 1"),
              (Rows{{"caf\xC3\xA9 \xE2\x82\xAC"}}));
}

// A UTF-16 file is walked as its UTF-8, written beside its copy: a disk with room for the copy
// but not for its UTF-8 as well refuses the file as a full disk does, in a dry run too, and
// leaves nothing of it behind; once there is room, the file is stored.
class RoomForTheUtf16CopyAlone : public FullProcessedDisk {
  protected:
    RoomForTheUtf16CopyAlone() : FullProcessedDisk("size=640k") {}
};

TEST_F(RoomForTheUtf16CopyAlone, AFileIsRefusedUntilItsTextFitsBesideItsCopy) {
    const std::string ascii = polisFile(1000);  // about 240 KB, 480 KB in UTF-16
    std::u16string text(ascii.begin(), ascii.end());
    text.insert(ascii.find("</Tekst>"), u"caf\u00E9 \U0001F600");
    const std::string bytes = utf16File(text, false);
    const std::string path = receive("groot.xml", bytes);
    const auto plan = [&] {
        return xmlimport::PlanIntake(dbase::resolveSlot(Variant(int16_t(40))), {path}).at(0);
    };
    const std::string full = failures::describe(failures::kDiskFull);
    const xmlimport::FilePlan planned = plan();
    EXPECT_EQ(planned.outcome.failure.number, failures::kDiskFull);
    ASSERT_EQ(planned.boxes.size(), 1u);
    EXPECT_EQ(planned.boxes[0].prompt,
              "61 - " + full + "\r\n\r\n" + path + "\r\n Verwerking afgebroken");
    expectRefused(failures::kDiskFull, full, path);
    EXPECT_FALSE(lees(path));
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_TRUE(fs::is_empty(processed)) << "neither the copy nor its text is left";
    EXPECT_FALSE(hasTable("Polis"));

    ASSERT_EQ(mount("tmpfs", processed.c_str(), "tmpfs", MS_REMOUNT, "size=2m"), 0);
    EXPECT_TRUE(plan().wouldStore());
    expectStored(path);
    ASSERT_TRUE(lees(path));
    EXPECT_EQ(readFile(processed / "groot.xml"), bytes);
    EXPECT_EQ(query("SELECT count(*) FROM \"Polis\""), (Rows{{"1000"}}));
    EXPECT_EQ(query("SELECT substr(\"Tekst\", -6) FROM \"Polis\" WHERE \"Id\" = 1"),
              (Rows{{"caf\xC3\xA9 \xF0\x9F\x98\x80"}}));
}

}  // namespace
}  // namespace quandrel::testing
