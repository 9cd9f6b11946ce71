// What LeesXML tells a host of each file besides its answer: the kind of outcome, the failure
// that ended it, and the rows written per table; the boxes stay exactly those of the answer.
#include <gtest/gtest.h>

#include "common/failure_numbers.h"
#include "dbase/engine_failures.h"
#include "support/access_guard.h"
#include "support/import_fixture.h"
#include "xmlimport/lees_xml.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;
using Kind = xmlimport::IntakeOutcome::Kind;
using RowsPerTable = std::vector<std::pair<std::string, int64_t>>;

class IntakeOutcome : public EngineImportTest {
  protected:
    xmlimport::IntakeOutcome take(const std::string& path, bool expectedAnswer) {
        Variant dbNr = int16_t(40);
        xmlimport::IntakeOutcome outcome;
        EXPECT_EQ(xmlimport::LeesXML(dbNr, Variant(path), outcome), expectedAnswer) << path;
        return outcome;
    }
};

TEST_P(IntakeOutcome, AStoredFileTellsItsRowsPerTableInTheOrderFirstWritten) {
    const std::string path =
        receive("a.xml",
                "<?xml?><B><CONTRACT><Polis><Nr>1</Nr><Persoon><Naam>A</Naam></Persoon></Polis>"
                "<Polis><Nr>2</Nr></Polis></CONTRACT><PAKKET><Doos><Nr>3</Nr></Doos></PAKKET></B>");
    expectStored(path);
    const xmlimport::IntakeOutcome outcome = take(path, true);
    EXPECT_EQ(outcome.kind, Kind::Stored);
    EXPECT_EQ(outcome.failure.number, 0);
    EXPECT_EQ(outcome.rowsPerTable, (RowsPerTable{{"Main", 2},
                                                  {"CONTRACT", 1},
                                                  {"Polis", 2},
                                                  {"Persoon", 1},
                                                  {"PAKKET", 1},
                                                  {"Doos", 1}}));
    // A file with nothing to store is stored too, without rows.
    const std::string empty = receive("leeg.xml", "");
    expectStored(empty);
    EXPECT_EQ(take(empty, true).rowsPerTable, RowsPerTable{});
}

TEST_P(IntakeOutcome, ARefusedFileTellsTheFailureThatEndedIt) {
    const std::string refusedName = dbase::failures::describe(dbase::failures::kInvalidName) +
                                    " ('N?r': een naam is niet leeg en bevat geen stuurtekens)";
    const struct {
        const char* name;
        std::string bytes;
        int32_t number;
        std::string description;
    } cases[] = {
        {"leeg-veld.xml", "<?xml?><B><CONTRACT><Polis><Nr></Nr></Polis></CONTRACT></B>",
         failures::kZeroLengthString,
         failures::describe(failures::kZeroLengthString) + " (Polis.Nr)"},
        {"open-tag.xml", "<?xml?><B><CONTRACT><Polis><Nr>1</Polis></CONTRACT></B>",
         failures::kInvalidProcedureCall, failures::describe(failures::kInvalidProcedureCall)},
        // A field the schema step could not make: its failure, though the step showed it.
        {"stuurteken.xml", "<?xml?><B><CONTRACT><Polis><N\x01r>1</N\x01r></Polis></CONTRACT></B>",
         dbase::failures::kInvalidName, refusedName},
    };
    boxes().expect("3315 - " + cases[0].description, 0, "StoreXML: Foutje CONTRACT ");
    expectAbandoned();
    boxes().expect("5 - " + cases[1].description, 0, "GetXML: Foutje Nr");
    expectAbandoned();
    boxes().expect("3125 - " + refusedName, 16, "Polis:N\x01r");
    expectAbandoned();
    for (const auto& c : cases) {
        const xmlimport::IntakeOutcome outcome = take(receive(c.name, c.bytes), false);
        EXPECT_EQ(outcome.kind, Kind::Refused) << c.name;
        EXPECT_EQ(outcome.failure.number, c.number) << c.name;
        EXPECT_EQ(outcome.failure.description, c.description) << c.name;
        EXPECT_EQ(outcome.rowsPerTable, RowsPerTable{}) << "nothing of it stays";
    }
    // A file outside a received directory.
    writeFile(scratch / "elders.xml", "");
    boxes().expect("Bestand staat in een niet bekende directory", 16,
                   "Plaats bestand niet correct");
    const xmlimport::IntakeOutcome outside = take((scratch / "elders.xml").string(), false);
    EXPECT_EQ(outside.kind, Kind::Refused);
    EXPECT_EQ(outside.failure.description, "Bestand staat in een niet bekende directory");
}

TEST_P(IntakeOutcome, ASourceThatCannotBeDeletedIsStoredButNotDeleted) {
    const std::string path =
        receive("a.xml", "<?xml?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>");
    fs::permissions(received, fs::perms::owner_read | fs::perms::owner_exec);
    xmlimport::IntakeOutcome outcome;
    {
        PermissionsEnforced enforced;
        boxes().expect("75 - " + failures::describe(75) + "\r\n\r\n" + path +
                           "\r\nHet bestand is verwerkt maar kon niet worden verwijderd.",
                       48, kIntakeFailureTitle);
        outcome = take(path, true);
    }
    fs::permissions(received, fs::perms::owner_all);
    EXPECT_EQ(outcome.kind, Kind::StoredNotDeleted);
    EXPECT_EQ(outcome.failure.number, failures::kPathFileAccess);
    EXPECT_EQ(outcome.rowsPerTable, (RowsPerTable{{"Main", 1}, {"CONTRACT", 1}, {"Polis", 1}}));

    // The next intake only finishes it: already stored, no rows written.
    expectStored(path);
    const xmlimport::IntakeOutcome finished = take(path, true);
    EXPECT_EQ(finished.kind, Kind::AlreadyStored);
    EXPECT_EQ(finished.rowsPerTable, RowsPerTable{});
    EXPECT_EQ(table("Polis").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, IntakeOutcome, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
