// A database file on a disk that fills up within a transaction: what SQLite could not write is
// never reported as stored, and the database is consistent and usable afterwards. The disk is
// a small tmpfs that the test mounts (as root); without the right to mount, the test skips.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include "dbase/engine_failures.h"
#include "dbase_support.h"

namespace quandrel::testing {
namespace {

using namespace dbase;
namespace failures = dbase::failures;

class FullDiskTest : public SmallDiskTest {
  protected:
    // Table T: an auto-increment Id and a memo field Tekst.
    FailureRecord makeTable() {
        return failureRecordOf([&] {
            auto table = opened_.database->CreateTableDef("T");
            auto id = table->CreateField("Id", field_type::kLong, 4);
            id->SetAttributes(17);
            table->AppendField(id);
            table->AppendField(table->CreateField("Tekst", field_type::kMemo, 0));
            opened_.database->AppendTableDef(table);
        });
    }

    // Fills the disk with another file, until it is full.
    void fillDisk() {
        FILE* filler = std::fopen((disk_ / "filler").c_str(), "wb");
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
               std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }

    // Adds one row in its own recordset; the failure, if any.
    FailureRecord addRow(const std::string& text) {
        return failureRecordOf([&] {
            auto rs = opened_.database->OpenRecordset("T", recordset_type::kTable);
            rs->AddNew();
            rs->SetFieldValue("Tekst", text);
            rs->Update();
            rs->Close();
        });
    }
};

TEST_F(FullDiskTest, AFullDiskNeverLeavesATransactionHalfStored) {
    ASSERT_EQ(makeTable().number, 0);
    Workspace& ws = *opened_.workspace;
    ws.BeginTrans();
    const std::string row(100 * 1024, 'x');
    int saved = 0;
    FailureRecord full;
    while (full.number == 0 && saved < 100) {
        full = addRow(row);
        saved += full.number == 0 ? 1 : 0;
    }
    ASSERT_EQ(full.number, failures::kDiskOrNetwork) << full.description;

    // SQLite may have ended the transaction by itself: then nothing written after it may be
    // stored on its own, and the commit must not pretend that the transaction was stored.
    const bool laterRowSaved = addRow("klein").number == 0;
    const FailureRecord commit = failureRecordOf([&] { ws.CommitTrans(0); });
    if (commit.number == 0) {
        EXPECT_EQ(rowCountIn(disk_ / "vol.db", "T"), saved + (laterRowSaved ? 1 : 0));
    } else {
        EXPECT_EQ(commit.number, failures::kNoTransaction) << commit.description;
        EXPECT_FALSE(laterRowSaved);
        EXPECT_EQ(rowCountIn(disk_ / "vol.db", "T"), 0);
        ws.Rollback();
    }
    EXPECT_EQ(sqliteShell(disk_ / "vol.db", "PRAGMA integrity_check;").output, "ok\n");

    // The database takes the next transaction as if nothing had happened.
    const int64_t before = rowCountIn(disk_ / "vol.db", "T");
    ws.BeginTrans();
    EXPECT_EQ(addRow("klein").number, 0);
    ws.CommitTrans(0);
    EXPECT_EQ(rowCountIn(disk_ / "vol.db", "T"), before + 1);
}

TEST_F(FullDiskTest, ATableThatCouldNotBeMadeIsMadeOnceThereIsRoom) {
    fillDisk();
    EXPECT_EQ(makeTable().number, failures::kDiskOrNetwork);
    EXPECT_EQ(failureOf([&] { opened_.database->TableDefs("T"); }), failures::kItemNotFound);
    std::filesystem::remove(disk_ / "filler");
    // The engine's own catalog tables went with the failed attempt and are made again.
    ASSERT_EQ(makeTable().number, 0);
    EXPECT_EQ(addRow("er is weer ruimte").number, 0);
    EXPECT_EQ(opened_.database->TableDefs("T")->Fields("Tekst")->Type(), field_type::kMemo);
    EXPECT_EQ(rowCountIn(disk_ / "vol.db", "T"), 1);
}

}  // namespace
}  // namespace quandrel::testing
