// The dry run of a batch: each file goes the whole way of a store and is taken back, its boxes
// kept with its plan, none shown, and the host's failure flag left as the batch found it.
#include <gtest/gtest.h>
#include <filesystem>

#include "common/failure_numbers.h"
#include "dbase_logged/recordset_slots.h"
#include "messages/alg.h"
#include "platform/message_box.h"
#include "support/import_fixture.h"
#include "xmlimport/import_failure.h"
#include "xmlimport/intake_plan.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPolis =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>";
// A start tag without its end tag.
const std::string kBroken =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Polis></CONTRACT></B>";

using IntakePlan = EngineImportTest;

TEST_P(IntakePlan, KeepsEachFilesBoxesAndLeavesTheFailureFlagAsItWas) {
    const std::string broken = receive("a.xml", kBroken);
    const std::string good = receive("b.xml", kPolis);
    for (const bool flag : {false, true}) {
        xmlimport::XMLFout() = flag;
        // No box: the scripted boxes fail the test on any.
        const std::vector<xmlimport::FilePlan> plans =
            xmlimport::PlanIntake(dbase::resolveSlot(Variant(int16_t(40))), {broken, good});
        ASSERT_EQ(plans.size(), 2u);
        EXPECT_FALSE(plans[0].wouldStore());
        ASSERT_EQ(plans[0].boxes.size(), 2u);
        EXPECT_EQ(plans[0].boxes[0].title, "GetXML: Foutje Nr");
        EXPECT_EQ(plans[0].boxes[1].prompt, " Verwerking afgebroken");
        EXPECT_EQ(plans[0].boxes[1].title, kIntakeFailureTitle);
        EXPECT_TRUE(plans[1].wouldStore());
        EXPECT_TRUE(plans[1].boxes.empty());
        EXPECT_EQ(xmlimport::XMLFout(), flag);
    }
    EXPECT_TRUE(table("Main").empty());
    EXPECT_TRUE(fs::exists(broken));
    EXPECT_TRUE(fs::exists(good));
}

// The plan hands its steps reports of its own and changes nothing of the host's: while it runs,
// a box the host shows (here as it hears of each file) reaches the host's box service, and its
// lines reach the log file; the steps' lines reach the window, never its file.
TEST_P(IntakePlan, ReportsToItselfAndLeavesTheHostsBoxesAndLogFileAsTheyAre) {
    const std::string broken = receive("a.xml", kBroken);
    const std::string good = receive("b.xml", kPolis);
    messages::resetAlg();
    messages::Alg& window = messages::alg();
    std::vector<std::string> fileLines;
    window.LogFileNumber = 2;
    window.LogFileCommandMode = 1;
    window.writeLogLine = [&](int16_t, const std::string& line) { fileLines.push_back(line); };
    boxes().expect("gehoord a.xml", 0, std::nullopt);
    boxes().expect("gehoord b.xml", 0, std::nullopt);

    const std::vector<xmlimport::FilePlan> plans = xmlimport::PlanIntake(
        dbase::resolveSlot(Variant(int16_t(40))), {broken, good},
        [&](const xmlimport::FilePlan& plan) {
            const std::string name = fs::path(plan.path).filename().string();
            platform::messageBox("gehoord " + name);
            window.AddMelding(Variant("gehoord " + name), Variant(int16_t(0)));
        });

    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0].boxes.size(), 2u);
    EXPECT_EQ(fileLines, (std::vector<std::string>{"gehoord a.xml", "gehoord b.xml"}));
    EXPECT_NE(
        window.log().text().find("Toevoegen relatie 'CONTRACTPolis' tussen CONTRACT en Polis"),
        std::string::npos);
    EXPECT_EQ(window.LogFileCommandMode, 1);
    messages::resetAlg();
}

// What the steps below the store report goes to the plan as well: the open of a table that is
// not there (its box and its lines) and a relation that cannot be made, each kept, none shown.
TEST_P(IntakePlan, KeepsTheReportsOfTheStepsBelowTheStore) {
    // The second spelling names a relation that differs from the first only in case.
    const std::string twoSpellings =
        receive("r.xml",
                "<?xml version=\"1.0\"?><B><CONTRACT><Persoon><Adres><Nr>1</Nr></Adres></Persoon>"
                "<PERSOON><ADRES><Nr>2</Nr></ADRES></PERSOON></CONTRACT></B>");
    const std::vector<xmlimport::FilePlan> related =
        xmlimport::PlanIntake(dbase::resolveSlot(Variant(int16_t(40))), {twoSpellings});
    ASSERT_EQ(related.size(), 1u);
    EXPECT_TRUE(related[0].wouldStore());
    ASSERT_EQ(related[0].boxes.size(), 1u);
    EXPECT_EQ(related[0].boxes[0].title, "Toevoegen relatie 'PERSOONADRES' is foutgegaan");

    ASSERT_EQ(execute("DROP TABLE \"Main\""), "");
    const std::string noMain = receive("a.xml", kPolis);
    const std::vector<xmlimport::FilePlan> lacking =
        xmlimport::PlanIntake(dbase::resolveSlot(Variant(int16_t(40))), {noMain});
    ASSERT_EQ(lacking.size(), 1u);
    ASSERT_EQ(lacking[0].boxes.size(), 3u);
    EXPECT_EQ(lacking[0].boxes[0].prompt, "Recordset 'Main' is niet te openen in database:\r\n");
    EXPECT_EQ(lacking[0].boxes[0].title, "Open Recordset");
    EXPECT_EQ(lacking[0].boxes[1].prompt, "0 - ");
}

// A row refused among the file's last ones, which an engine may send only when the file's level
// is committed: the plan refuses the file with the store's box, as an intake would.
TEST_P(IntakePlan, RefusesAFileWhoseLastRowIsRefused) {
    auto polis = [](const std::string& naam) {
        return "<Polis><Nr>1</Nr><Persoon><Naam>" + naam + "</Naam></Persoon></Polis>";
    };
    const std::string first =
        receive("eerst.xml", "<?xml?><B><CONTRACT>" + polis("J") + "</CONTRACT></B>");
    expectStored(first);
    ASSERT_TRUE(lees(first));
    const Rows before = snapshot();
    const std::string refused = receive(
        "laatste.xml", "<?xml?><B><CONTRACT>" + polis("Jansen") + polis("") + "</CONTRACT></B>");
    const std::vector<xmlimport::FilePlan> plans =
        xmlimport::PlanIntake(dbase::resolveSlot(Variant(int16_t(40))), {refused});
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_FALSE(plans[0].wouldStore());
    ASSERT_EQ(plans[0].boxes.size(), 2u);
    EXPECT_EQ(plans[0].boxes[0].prompt, "3315 - " + failures::describe(3315) + " (Persoon.Naam)");
    EXPECT_EQ(plans[0].boxes[0].title, "StoreXML: Foutje Persoon ");
    EXPECT_EQ(plans[0].boxes[1].prompt, " Verwerking afgebroken");
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(fs::exists(refused));
}

INSTANTIATE_TEST_SUITE_P(Engines, IntakePlan, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
