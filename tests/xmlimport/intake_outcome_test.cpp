// What LeesXML tells a host of each file besides its answer: the kind of outcome, the failure
// that ended it, and the rows written per table; the boxes stay exactly those of the answer.
#include <gtest/gtest.h>

#include "common/failure_numbers.h"
#include "dbase/engine_failures.h"
#include "messages/alg.h"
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

// The failure names its subject whole, beside boxes that stay as written: the file, the path of
// elements, the table and field, and for a text that cannot be cut the line and column of the
// element that fails (counted in characters: a Windows-1252 byte is one column). The box that
// tells the reason carries the same record, and the messages log has it on one red line.
TEST_P(IntakeOutcome, ARefusedFileNamesTheSubjectOfItsFailure) {
    const std::string describe5 = failures::describe(failures::kInvalidProcedureCall);
    const std::string refusedName = dbase::failures::describe(dbase::failures::kInvalidName) +
                                    " ('N?r': een naam is niet leeg en bevat geen stuurtekens)";
    const struct {
        const char* name;
        std::string bytes;
        std::string box;    // the reason box's prompt
        std::string title;  // and title
        int32_t code;
        FailureRecord expected;  // file left out: it is the file's path
    } cases[] = {
        {"regel1.xml",
         "<?xml?><B><CONTRACT><Polis><Nr>1</Polis></CONTRACT></B>",
         "5 - " + describe5,
         "GetXML: Foutje Nr",
         0,
         {5, {}, describe5, {}, 0, {}, "CONTRACT/Polis/Nr", {}, {}, 1, 28}},
        {"regel4.xml",
         "<?xml?>\r\n<B>\r\n<CONTRACT>\r\n  <Polis><Nr>1</Polis>\r\n</CONTRACT>\r\n</B>\r\n",
         "5 - " + describe5,
         "GetXML: Foutje Nr",
         0,
         {5, {}, describe5, {}, 0, {}, "CONTRACT/Polis/Nr", {}, {}, 4, 10}},
        // "Café€" in Windows-1252 before the fault: two characters that are five bytes of UTF-8.
        {"cp1252.xml",
         "<?xml?>\n<B><CONTRACT><Polis><Naam>Caf\xE9\x80</Naam><Nr>1</Polis></CONTRACT></B>",
         "5 - " + describe5,
         "GetXML: Foutje Nr",
         0,
         {5, {}, describe5, {}, 0, {}, "CONTRACT/Polis/Nr", {}, {}, 2, 39}},
        // The top element without its end tag, a level above every store.
        {"top.xml",
         "<?xml?>\n\n   <B><CONTRACT></CONTRACT>",
         "5 - " + describe5,
         "GetXML: Foutje B",
         0,
         {5, {}, describe5, {}, 0, {}, "B", {}, {}, 3, 4}},
        // A field the schema step could not make, in a nested element: the step's own box.
        {"genest.xml",
         "<?xml?><B><CONTRACT><Polis><Nr>1</Nr><Persoon><N\x01r>A</N\x01r></Persoon></Polis>"
         "</CONTRACT></B>",
         "3125 - " + refusedName,
         "Persoon:N\x01r",
         16,
         {dbase::failures::kInvalidName,
          {},
          refusedName,
          {},
          0,
          {},
          "CONTRACT/Polis/Persoon",
          "Persoon",
          "N\x01r",
          0,
          0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = receive(c.name, c.bytes);
        boxes().expect(c.box, c.code, c.title);
        expectAbandoned();
        const xmlimport::IntakeOutcome outcome = take(path, false);
        FailureRecord expected = c.expected;
        expected.file = path;
        const FailureRecord& failure = outcome.failure;
        EXPECT_EQ(failure.number, expected.number);
        EXPECT_EQ(failure.description, expected.description);
        EXPECT_EQ(failure.file, expected.file);
        EXPECT_EQ(failure.elementPath, expected.elementPath);
        EXPECT_EQ(failure.table, expected.table);
        EXPECT_EQ(failure.field, expected.field);
        EXPECT_EQ(failure.line, expected.line);
        EXPECT_EQ(failure.column, expected.column);

        // The extraction's box carries the record, and so does the intake's closing box, which
        // only says the file was abandoned; the schema step's box is the step's own.
        const std::vector<platform::MessageBoxRequest>& shown = boxes().shown();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].failure.has_value(), c.code == 0);
        if (shown[0].failure) {
            EXPECT_EQ(shown[0].failure->file, path);
            EXPECT_EQ(shown[0].failure->line, expected.line);
            EXPECT_EQ(shown[0].failure->column, expected.column);
            EXPECT_EQ(shown[0].failure->elementPath, expected.elementPath);
        }
        ASSERT_TRUE(shown[1].failure.has_value());
        EXPECT_EQ(reasonText(*shown[1].failure), reasonText(expected));
        EXPECT_EQ(boxes().verify(), "");
        boxes().clear();

        // The messages window keeps its written lines; the whole reason is a host's to log.
        EXPECT_EQ(messages::alg().log().text().find("Niet verwerkt"), std::string::npos);
        messages::alg().ClearAlg();
    }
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
