// A database whose write lock another process holds, on both engines: the engine's 3261, the
// retry dialogue of OpenTableRecordset and of CreateTableField, Yes after the lock is gone, and
// No.

#include <gtest/gtest.h>

#include "dbase/engine_failures.h"
#include "dbase/registry.h"
#include "dbase_logged/recordset_slots.h"
#include "dbase_logged/schema_operations.h"
#include "dbase_support.h"
#include "engine_fixture.h"
#include "support/other_writer.h"

namespace quandrel::testing {
namespace {

using namespace dbase;
namespace failures = dbase::failures;

const std::string kCrLf = "\r\n";
const std::string kLockedPrompt = "Recordset: Persoon" + kCrLf +
                                  "De tabel is vergrendeld door een andere gebruiker" + kCrLf +
                                  kCrLf + "Wilt u het opnieuw proberen?";
constexpr int32_t kYes = 6;
constexpr int32_t kNo = 7;

class LockTest : public EngineDbaseTest {
  protected:
    void SetUp() override {
        EngineDbaseTest::SetUp();
        if (!IsSkipped())
            makeTable("Persoon", {{"Naam", field_type::kText, 20}});
    }
    void TearDown() override {
        scope_.reset();
        EngineDbaseTest::TearDown();
    }

    // Another process writing: it holds Persoon, and the writer lock as another importer would.
    std::unique_ptr<OtherWriter> otherWriter() {
        return std::make_unique<OtherWriter>(testDatabase(), std::vector<std::string>{"Persoon"},
                                             true);
    }

    Variant openPersoon() {
        return OpenTableRecordset(Variant(int16_t(40)), Variant("Persoon"),
                                  Variant(recordset_type::kTable), kVbTrue, kVbTrue, kVbFalse);
    }

    // Boxes that let the other process go when box number `atBox` shows, before it is
    // answered; answers how many boxes showed.
    const BoxesWithHook& releaseAtBox(OtherWriter& holder, int atBox) {
        hooked_ = std::make_shared<BoxesWithHook>(boxes(), atBox, [&holder] { holder.release(); });
        platform::Services services = platform::services();
        services.messageBoxes = hooked_;
        scope_ = std::make_unique<platform::ScopedServices>(services);
        return *hooked_;
    }

  private:
    std::shared_ptr<BoxesWithHook> hooked_;
    std::unique_ptr<platform::ScopedServices> scope_;
};

TEST_P(LockTest, ATableRecordsetCannotBeOpenedWhileAnotherProcessWrites) {
    auto holder = otherWriter();
    ws().BeginTrans();
    const FailureRecord locked =
        failureRecordOf([&] { db().OpenRecordset("Persoon", recordset_type::kTable); });
    EXPECT_EQ(locked.number, failures::kTableLocked);
    EXPECT_EQ(locked.description, "De tabel is vergrendeld door een andere gebruiker");
    ws().Rollback();
    EXPECT_EQ(failureOf([&] { db().OpenRecordset("Persoon", recordset_type::kTable); }),
              failures::kTableLocked);  // outside a transaction just the same
    // Reading is not held up.
    EXPECT_EQ(db().TableDefs("Persoon")->Name(), "Persoon");
    EXPECT_EQ(failureOf([&] { db().OpenRecordset("Persoon", recordset_type::kSnapshot); }), 0);
    holder->release();
    EXPECT_EQ(failureOf([&] { db().OpenRecordset("Persoon", recordset_type::kTable); }), 0);
}

TEST_P(LockTest, YesTriesAgainForTheSameNumberAsOftenAsAskedAndSucceedsOnceTheLockIsGone) {
    EXPECT_EQ(openPersoon(), Variant(int16_t(1)));  // slot 1 in use; the retry works on slot 2
    auto holder = otherWriter();
    ws().BeginTrans();
    boxes().expect(kLockedPrompt, 36, "Toegang geweigerd", kYes);  // still locked
    boxes().expect(kLockedPrompt, 36, "Toegang geweigerd", kYes);  // let go, then answered
    const BoxesWithHook& hooked = releaseAtBox(*holder, 2);

    EXPECT_EQ(openPersoon(), Variant(int16_t(2)));
    EXPECT_EQ(hooked.shown(), 2);
    EXPECT_EQ(registry().DbaseErrNr(), failures::kTableLocked);
    EXPECT_EQ(logText(), "");
    auto rs = registry().DbaseRS(40, 2);
    rs->AddNew();
    rs->SetFieldValue("Naam", "Jan");
    rs->Update();
    ws().CommitTrans(0);
    EXPECT_EQ(rowCount("Persoon"), 1);
}

TEST_P(LockTest, NoGivesUpWithNothingMoreReported) {
    auto holder = otherWriter();
    ws().BeginTrans();
    boxes().expect(kLockedPrompt, 36, "Toegang geweigerd", kNo);
    EXPECT_EQ(openPersoon(), Variant(int16_t(-1)));
    EXPECT_EQ(logText(), "");
    EXPECT_FALSE(registry().DbaseRSInUse(40, 1));
    EXPECT_EQ(registry().DbaseErrNr(), failures::kTableLocked);
    ws().Rollback();
}

TEST_P(LockTest, CreateTableFieldRetriesTheStepThatFailed) {
    auto holder = otherWriter();
    releaseAtBox(*holder, 1);
    boxes().expect(kLockedPrompt, 36, "Toegang geweigerd", kYes);
    EXPECT_EQ(CreateTableField(Variant(int16_t(40)), Variant("Persoon"), Variant("Straat"),
                               Variant(int16_t(10)), Variant(int16_t(40)), Variant::missing(),
                               Variant::missing(), Variant::missing(), kVbFalse, Variant::missing(),
                               Variant::missing(), kVbFalse, kVbFalse),
              kVbTrue);
    EXPECT_EQ(FieldExists(Variant(int16_t(40)), Variant("Persoon"), Variant("Straat"), kVbTrue),
              kVbTrue);
}

TEST_P(LockTest, CreateTableFieldGivesUpOnNoWithoutAFailureBox) {
    auto holder = otherWriter();
    const std::string prompt = "Recordset: Adres" + kCrLf +
                               "De tabel is vergrendeld door een andere gebruiker" + kCrLf + kCrLf +
                               "Wilt u het opnieuw proberen?";
    boxes().expect(prompt, 36, "Toegang geweigerd", kNo);
    EXPECT_EQ(CreateTableField(Variant(int16_t(40)), Variant("Adres"), Variant("Id"),
                               Variant(int16_t(4)), Variant(int16_t(4)), Variant(int32_t(17)),
                               Variant::missing(), Variant::missing(), kVbFalse, Variant::missing(),
                               Variant::missing(), kVbTrue, kVbTrue),
              kVbFalse);
    holder->release();
    EXPECT_EQ(TableExists(Variant(int16_t(40)), Variant("Adres")), kVbFalse);
}

INSTANTIATE_TEST_SUITE_P(Engines, LockTest, allEngines(), engineName);

class AskRetryOnLockTest : public PlatformTest {};

TEST_F(AskRetryOnLockTest, AsksOnlyForTheTwoLockFailures) {
    const FailureRecord locked{3261, "Quandrel.Database", "Vergrendeld", "", 0};
    const FailureRecord exclusive{3262, "Quandrel.Database", "Niet exclusief", "", 0};
    const FailureRecord other{3078, "Quandrel.Database", "Weg", "", 0};

    boxes().expect(
        "Recordset: T" + kCrLf + "Vergrendeld" + kCrLf + kCrLf + "Wilt u het opnieuw proberen?", 36,
        "Toegang geweigerd", kYes);
    EXPECT_EQ(AskRetryOnLock(locked, Variant("T")), 1);
    boxes().expect("Recordset: T" + kCrLf + kCrLf + " is niet te openen voor exclusief gebruik." +
                       kCrLf + kCrLf + "Wilt u het opnieuw proberen",
                   4, "Niet exclusief", kNo);
    EXPECT_EQ(AskRetryOnLock(exclusive, Variant("T")), 2);
    EXPECT_EQ(AskRetryOnLock(other, Variant("T")), -1);
}

}  // namespace
}  // namespace quandrel::testing
