// A file processed while another user holds a lock on the database, on both engines: the retry
// box with the lock's 3261 text; Yes once the other process has let go stores the file once, No
// keeps the file and stores nothing.
#include <gtest/gtest.h>

#include "common/failure_numbers.h"
#include "dbase/registry.h"
#include "dbase_logged/recordset_slots.h"
#include "messages/failure_line.h"
#include "support/import_fixture.h"
#include "support/other_writer.h"
#include "xmlimport/intake_plan.h"
#include "xmlimport/lees_xml.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string kFile =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr><Adres><Straat>Dorpsweg 1</Straat>"
    "</Adres></Polis></CONTRACT></B>";

// Message boxes that let the other process go when box number `atBox` shows, before it is
// answered as scripted.
class ReleasingBoxes : public platform::MessageBoxService {
  public:
    ReleasingBoxes(platform::MessageBoxService& scripted, OtherWriter& writer, int atBox)
        : scripted_(scripted), writer_(writer), atBox_(atBox) {}
    int32_t show(const platform::MessageBoxRequest& request) override {
        if (++shown_ == atBox_)
            writer_.release();
        return scripted_.show(request);
    }
    int shown() const { return shown_; }

  private:
    platform::MessageBoxService& scripted_;
    OtherWriter& writer_;
    int atBox_;
    int shown_ = 0;
};

class LockedDatabase : public EngineImportTest {
  protected:
    // The other user holds the head table Main (for SQLite: the whole file).
    void SetUp() override {
        EngineImportTest::SetUp();
        if (IsSkipped())
            return;
        writer_ = std::make_unique<OtherWriter>(testDatabase(), std::vector<std::string>{"Main"});
    }
    void TearDown() override {
        writer_.reset();
        scope_.reset();
        EngineImportTest::TearDown();
    }

    const ReleasingBoxes& releaseAtBox(int atBox) {
        hooked_ = std::make_shared<ReleasingBoxes>(boxes(), *writer_, atBox);
        platform::Services services = platform::services();
        services.messageBoxes = hooked_;
        scope_ = std::make_unique<platform::ScopedServices>(services);
        return *hooked_;
    }

    void expectStoredOnce() {
        EXPECT_EQ(table("Main"), (Rows{{"1", "CONTRACT"}}));
        EXPECT_EQ(table("CONTRACT"), (Rows{{"1", "1", "CONTRACT", "MAIN"}}));
        EXPECT_EQ(table("Polis"), (Rows{{"1", "1", "Polis", "CONTRACT", "1"}}));
        EXPECT_EQ(table("Adres"), (Rows{{"1", "1", "Adres", "Polis", "Dorpsweg 1"}}));
    }

    OtherWriter& writer() { return *writer_; }

  private:
    std::unique_ptr<OtherWriter> writer_;
    std::shared_ptr<ReleasingBoxes> hooked_;
    std::unique_ptr<platform::ScopedServices> scope_;
};

TEST_P(LockedDatabase, YesAfterTheLockIsGoneStoresTheFileOnce) {
    const std::string path = receive("a.xml", kFile);
    boxes().expect(kLockedMain, kRetryBox, "Toegang geweigerd", kYes);  // still held
    boxes().expect(kLockedMain, kRetryBox, "Toegang geweigerd", kYes);  // let go, then Yes
    expectStored(path);
    const ReleasingBoxes& hooked = releaseAtBox(2);

    EXPECT_TRUE(lees(path));
    EXPECT_EQ(hooked.shown(), 3);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(readFile(processedPathOf("a.xml")), kFile);
    expectStoredOnce();
}

TEST_P(LockedDatabase, NoKeepsTheFileAndStoresNothing) {
    const std::string path = receive("a.xml", kFile);
    boxes().expect(kLockedMain, kRetryBox, "Toegang geweigerd", kNo);
    boxes().expect("0 - ", 0, "StoreXML: Foutje CONTRACT ");
    expectAbandoned();

    Variant dbNr = int16_t(40);
    xmlimport::IntakeOutcome outcome;
    EXPECT_FALSE(xmlimport::LeesXML(dbNr, Variant(path), outcome));
    EXPECT_EQ(readFile(path), kFile);
    // The box says "0 - " as written; the record it carries, and the outcome, keep the lock's
    // number and name the file and the head element.
    EXPECT_EQ(outcome.failure.number, failures::kTableLocked);
    EXPECT_EQ(outcome.failure.file, path);
    EXPECT_EQ(outcome.failure.elementPath, "CONTRACT");
    ASSERT_EQ(boxes().shown().size(), 3u);
    ASSERT_TRUE(boxes().shown()[1].failure.has_value());
    EXPECT_EQ(boxes().shown()[1].failure->number, failures::kTableLocked);
    EXPECT_EQ(boxes().shown()[1].failure->description, outcome.failure.description);
    EXPECT_EQ(messages::failureLine("Niet verwerkt", outcome.failure),
              "Niet verwerkt: 3261 - " + outcome.failure.description + "; bestand " + path +
                  ", element CONTRACT");
    writer().release();
    EXPECT_TRUE(table("Main").empty());
    EXPECT_FALSE(hasTable("Polis"));

    // Once the other process is gone, the same file goes through as if nothing had happened.
    expectStored(path);
    EXPECT_TRUE(lees(path));
    expectStoredOnce();
}

// A dry run asks the lock question through its own reports, never the host's: the question is
// kept with the file's plan, answered No, and its "0 - " box follows.
TEST_P(LockedDatabase, APlanKeepsTheLockQuestionWithTheFilesBoxes) {
    const std::string path = receive("a.xml", kFile);
    const std::vector<xmlimport::FilePlan> plans =
        xmlimport::PlanIntake(dbase::resolveSlot(Variant(int16_t(40))), {path});
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].outcome.failure.number, failures::kTableLocked);
    ASSERT_EQ(plans[0].boxes.size(), 3u);
    EXPECT_EQ(plans[0].boxes[0].prompt, kLockedMain);
    EXPECT_EQ(plans[0].boxes[0].code, kRetryBox);
    EXPECT_EQ(plans[0].boxes[0].title, "Toegang geweigerd");
    EXPECT_EQ(plans[0].boxes[1].prompt, "0 - ");
    EXPECT_EQ(readFile(path), kFile);
}

TEST_P(LockedDatabase, TheSessionsLockPolicyIsAskedInPlaceOfTheQuestion) {
    const std::string path = receive("a.xml", kFile);
    std::vector<std::pair<int32_t, std::string>> asked;
    const dbase::LockPolicy onLock = [&](const FailureRecord& failure, std::string_view table) {
        asked.emplace_back(failure.number, std::string(table));
        writer().release();
        return true;
    };
    expectStored(path);
    xmlimport::IntakeOutcome outcome;
    EXPECT_TRUE(xmlimport::intakeFile(dbase::resolveSlot(Variant(int16_t(40))), Variant(path),
                                      outcome, xmlimport::IntakeMode::Store, onLock, {}));
    EXPECT_EQ(asked, (std::vector<std::pair<int32_t, std::string>>{{3261, "Main"}}));
    expectStoredOnce();
}

// The number of a table that could not be opened travels up from its open: a policy that does
// other work on the recordset slots before it gives up leaves the slots' last failure another.
TEST_P(LockedDatabase, TheOutcomeKeepsTheNumberTheOpenMetWhateverTheSlotsSayAfterwards) {
    const std::string path = receive("a.xml", kFile);
    boxes().expect("0 - ", 0, "StoreXML: Foutje CONTRACT ");
    expectAbandoned();
    const dbase::LockPolicy onLock = [](const FailureRecord&, std::string_view) {
        dbase::registry().setLastFailure(0, "");
        return false;
    };
    xmlimport::IntakeOutcome outcome;
    EXPECT_FALSE(xmlimport::intakeFile(dbase::resolveSlot(Variant(int16_t(40))), Variant(path),
                                       outcome, xmlimport::IntakeMode::Store, onLock, {}));
    EXPECT_EQ(outcome.kind, xmlimport::IntakeOutcome::Kind::Refused);
    EXPECT_EQ(outcome.failure.number, failures::kTableLocked);
    EXPECT_EQ(outcome.failure.description, failures::describe(failures::kTableLocked));
    ASSERT_EQ(boxes().shown().size(), 2u);
    ASSERT_TRUE(boxes().shown()[0].failure.has_value());
    EXPECT_EQ(boxes().shown()[0].failure->number, failures::kTableLocked);
}

INSTANTIATE_TEST_SUITE_P(Engines, LockedDatabase, allEngines(), engineName);

// A lock taken between two files of a batch: the second file meets it where the first would
// have, although the engine takes the tables of the file before it at once when it can.
using LockedBetweenFiles = EngineImportTest;

TEST_P(LockedBetweenFiles, TheSecondFileIsAskedAboutTheLockAsTheFirstWouldBe) {
    const std::string first = receive("a.xml", kFile);
    expectStored(first);
    ASSERT_TRUE(lees(first));

    const std::string second = receive("b.xml", kFile);
    OtherWriter writer(testDatabase(), {"Main"});
    boxes().expect(kLockedMain, kRetryBox, "Toegang geweigerd", kNo);
    boxes().expect("0 - ", 0, "StoreXML: Foutje CONTRACT ");
    expectAbandoned();
    EXPECT_FALSE(lees(second));
    EXPECT_EQ(readFile(second), kFile);
    writer.release();
    EXPECT_EQ(table("Main").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, LockedBetweenFiles, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
