// A file processed while another process holds a write transaction on the database: the retry
// box with the lock's 3261 text; Yes once the other process has let go stores the file once, No
// keeps the file and stores nothing.
#include <gtest/gtest.h>

#include "dbase_support.h"
#include "support/import_fixture.h"
#include "xmlimport/intake_journal.h"
#include "xmlimport/lees_xml.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string kFile =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr><Adres><Straat>Dorpsweg 1</Straat>"
    "</Adres></Polis></CONTRACT></B>";

class LockedDatabase : public ImportTest {
  protected:
    // The other process lets go when box number `atBox` shows, before it is answered.
    void releaseAtBox(LockHolder& holder, int atBox) {
        hooked_ = std::make_shared<BoxesWithHook>(boxes(), atBox, [&holder] { holder.release(); });
        platform::Services services = platform::services();
        services.messageBoxes = hooked_;
        scope_ = std::make_unique<platform::ScopedServices>(services);
    }
    int boxesShown() const { return hooked_->shown(); }

    void expectNothingStored() {
        EXPECT_TRUE(table("Main").empty());
        EXPECT_TRUE(table("CONTRACT").empty());
        EXPECT_FALSE(hasTable("Polis"));
        EXPECT_FALSE(hasTable("Adres"));
    }
    void expectStoredOnce() {
        EXPECT_EQ(table("Main"), (Rows{{"1", "CONTRACT"}}));
        EXPECT_EQ(table("CONTRACT"), (Rows{{"1", "1", "CONTRACT", "MAIN"}}));
        EXPECT_EQ(table("Polis"), (Rows{{"1", "1", "Polis", "CONTRACT", "1"}}));
        EXPECT_EQ(table("Adres"), (Rows{{"1", "1", "Adres", "Polis", "Dorpsweg 1"}}));
        xmlimport::EndIntakeBatch();
        EXPECT_FALSE(database.database->JournalEntry(
            xmlimport::journalKeyOf((received / "a.xml").string())));
    }

  private:
    std::shared_ptr<BoxesWithHook> hooked_;
    std::unique_ptr<platform::ScopedServices> scope_;
};

TEST_F(LockedDatabase, YesAfterTheLockIsGoneStoresTheFileOnce) {
    const std::string path = receive("a.xml", kFile);
    LockHolder holder(databaseFile);
    boxes().expect(kLockedMain, kRetryBox, "Toegang geweigerd", kYes);  // still held
    boxes().expect(kLockedMain, kRetryBox, "Toegang geweigerd", kYes);  // let go, then Yes
    expectStored(path);
    releaseAtBox(holder, 2);

    EXPECT_TRUE(lees(path));
    EXPECT_EQ(boxesShown(), 3);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(readFile(processedPathOf("a.xml")), kFile);
    expectStoredOnce();
}

TEST_F(LockedDatabase, NoKeepsTheFileAndStoresNothing) {
    const std::string path = receive("a.xml", kFile);
    LockHolder holder(databaseFile);
    boxes().expect(kLockedMain, kRetryBox, "Toegang geweigerd", kNo);
    boxes().expect("0 - ", 0, "StoreXML: Foutje CONTRACT ");
    expectAbandoned();

    EXPECT_FALSE(lees(path));
    EXPECT_EQ(readFile(path), kFile);
    holder.release();
    expectNothingStored();
    EXPECT_EQ(query("PRAGMA integrity_check"), (Rows{{"ok"}}));

    // Once the other process is gone, the same file goes through as if nothing had happened.
    expectStored(path);
    EXPECT_TRUE(lees(path));
    expectStoredOnce();
}

TEST_F(LockedDatabase, AFileWithNothingToStoreDoesNotWaitForTheLock) {
    const std::string path = receive("leeg.xml", "<?xml?><B><ANDERS>x</ANDERS></B>");
    LockHolder holder(databaseFile);
    expectStored(path);
    EXPECT_TRUE(lees(path));
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace quandrel::testing
