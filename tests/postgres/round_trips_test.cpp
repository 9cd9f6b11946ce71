// What a small file costs in round trips to the server once its tables exist, whatever the
// number of its rows: the rows go in batches, with their keys drawn ahead.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/postgres/postgres_engine.h"
#include "support/import_fixture.h"
#include "xmlimport/intake_journal.h"
#include "xmlimport/lees_xml.h"

namespace quandrel::testing {
namespace {

class RoundTrips : public ImportTest {
  protected:
    RoundTrips() : ImportTest(Engine::Postgres) {}
    void SetUp() override {
        if (const std::string why = whyUntestable(Engine::Postgres); !why.empty())
            GTEST_SKIP() << why;
        ImportTest::SetUp();
    }

    static std::string file(int records) {
        std::string text = "<?xml version=\"1.0\"?><B><CONTRACT>";
        for (int i = 1; i <= records; ++i) {
            text += "<Polis><Nr>" + std::to_string(i) +
                    "</Nr><Persoon><Naam>Jansen</Naam></Persoon></Polis>";
        }
        return text + "</CONTRACT></B>";
    }

    // The round trips of storing the file.
    uint64_t store(const std::string& name, const std::string& text) {
        const std::string path = receive(name, text);
        expectStored(path);
        const uint64_t before = dbase::postgres::roundTrips();
        EXPECT_TRUE(lees(path));
        return dbase::postgres::roundTrips() - before;
    }
};

// The begin with the claim and the journal's look-up (and the last file's claim let go); the
// rows in one batch with their keys drawn ahead, the file's record, the journal's entry and the
// commit.
TEST_F(RoundTrips, ASmallFileOfKnownTablesTakesAFewWhateverItsRows) {
    store("tabellen.xml", file(1));  // makes the tables
    // Keys are drawn in blocks that grow with every draw: these draw enough for the files below.
    store("warm.xml", file(600));
    for (int i = 0; i < 14; ++i)
        store("warm" + std::to_string(i) + ".xml", file(1));
    for (int records : {1, 10, 100}) {
        const uint64_t trips = store("f" + std::to_string(records) + ".xml", file(records));
        RecordProperty("roundTrips" + std::to_string(records), std::to_string(trips));
        EXPECT_EQ(trips, 2u) << records << " records";
    }
}

// Keys run out in every table as the files go, without any file to warm the blocks up: the keys
// the last file took are topped up with the begin, so that the rows draw none of their own.
TEST_F(RoundTrips, KeysAreToppedUpWithTheBegin) {
    store("tabellen.xml", file(1));  // makes the tables
    store("eerste.xml", file(5));    // draws with its rows what the first took too few of
    for (int i = 0; i < 6; ++i) {
        const uint64_t trips = store("f" + std::to_string(i) + ".xml", file(5));
        EXPECT_EQ(trips, 2u) << "file " << i;
    }
}

// The statements of the begin that are not transaction control (the writer lock, the claim, the
// journal's look-up, the keys' top-up) are prepared for the session by the first begin that
// sends them, and run by name afterwards: none is prepared again (the server would refuse it),
// none is added by later files, and each of them runs with every file's begin.
TEST_F(RoundTrips, TheBeginsStatementsArePreparedOnceForTheSession) {
    // The statements the importer's session has prepared, with the times each ran.
    const auto prepared = [&] {
        auto rows = database.database->OpenRecordset(
            "SELECT string_agg((generic_plans + custom_plans)::text || ' ' || "
            "regexp_replace(regexp_replace(statement, '^PREPARE \\S+ AS ', ''), '\\s+', ' ', 'g'), "
            "E'\\n' ORDER BY statement) "
            "AS \"Statements\" FROM pg_prepared_statements",
            dbase::recordset_type::kSnapshot);
        std::map<std::string, int> runs;
        std::istringstream lines(rows->FieldValue("Statements").toText());
        int times = 0;
        for (std::string statement; lines >> times && std::getline(lines, statement);)
            runs[statement] = times;
        return runs;
    };
    // The times the statement that starts with `start` ran.
    const auto runsOf = [](const std::map<std::string, int>& runs, std::string_view start) {
        for (const auto& [statement, times] : runs) {
            if (statement.find(start) == 1)
                return times;
        }
        ADD_FAILURE() << start << " is not prepared";
        return -1;
    };
    store("tabellen.xml", file(1));
    // As a host starts: the journal is known to hold no entries of earlier versions, so the
    // files' look-ups go with their begins alone.
    xmlimport::cleanJournal(database.workspace.get(), database.database);
    for (int i = 0; i < 4; ++i)
        store("f" + std::to_string(i) + ".xml", file(5));
    const std::map<std::string, int> before = prepared();
    for (int i = 4; i < 7; ++i)
        store("f" + std::to_string(i) + ".xml", file(5));
    const std::map<std::string, int> after = prepared();
    for (const std::string_view begun :
         {"SELECT pg_advisory_xact_lock_shared(", "SELECT pg_try_advisory_lock($1::integer",
          "SELECT value FROM \"public\".\"MSysJournal\" WHERE key = $1"}) {
        EXPECT_EQ(runsOf(after, begun) - runsOf(before, begun), 3) << begun;
    }
    EXPECT_GE(runsOf(after, "WITH sequence AS MATERIALIZED (SELECT pg_get_serial_sequence("), 1);
    const auto statementsOf = [](const std::map<std::string, int>& runs) {
        std::vector<std::string> statements;
        for (const auto& [statement, times] : runs)
            statements.push_back(statement);
        return statements;
    };
    EXPECT_EQ(statementsOf(after), statementsOf(before));
}

// The journal's entries of a batch's files go in one transaction at its end, in a few round
// trips whatever the number of files: the journal's read, the begin and the removals with the
// commit (and, once a session, the removal's statement prepared).
TEST_F(RoundTrips, TheEntriesOfABatchGoInAFewWhateverItsFiles) {
    store("tabellen.xml", file(1));
    xmlimport::EndIntakeBatch();
    for (int files : {1, 12}) {
        for (int i = 0; i < files; ++i)
            store(std::to_string(files) + "-" + std::to_string(i) + ".xml", file(1));
        ASSERT_NE(query("SELECT count(*) FROM \"MSysJournal\""), (Rows{{"0"}}));
        const uint64_t before = dbase::postgres::roundTrips();
        xmlimport::EndIntakeBatch();
        const uint64_t trips = dbase::postgres::roundTrips() - before;
        EXPECT_LE(trips, 4u) << files << " files";
        EXPECT_EQ(query("SELECT count(*) FROM \"MSysJournal\""), (Rows{{"0"}})) << files;
    }
}

// Many rows of one table go by COPY, one by an insert of its own: the values stored are the
// same, whatever their characters (those COPY's text format gives a meaning, non-ASCII ones), a
// text at its field's size, digits in a text field, and a field left out (null).
TEST_F(RoundTrips, ValuesSentByCopyAreStoredAsThoseSentOneByOne) {
    std::string atTheSize;
    for (int i = 0; i < 255; ++i)
        atTheSize += "\xC3\xA9";  // é: 255 characters, 510 bytes
    const struct {
        std::string table;
        std::optional<std::string> value;  // nullopt: the field left out
    } cases[] = {
        {"Tekens", "tab\there\\N back\\slash\nnew line\\t end \\."},
        {"Accenten",
         "Zo\xC3\xAB \xC3\x98rsted \xE2\x80\x93 \xE5\x8C\x97\xE4\xBA\xAC \xF0\x9F\x98\x80"},
        {"Grens", atTheSize},
        {"Cijfers", "-0042"},
        {"Leeg", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        auto records = [&](int count) {
            std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><B><CONTRACT>";
            for (int i = 0; i < count; ++i) {
                text += "<" + c.table + "><Soort>p</Soort>" +
                        (c.value ? "<Nr>" + *c.value + "</Nr>" : "") + "</" + c.table + ">";
            }
            return text + "</CONTRACT></B>";
        };
        // Both fields made first, by a row of another value.
        store(c.table + "-velden.xml", "<?xml version=\"1.0\"?><B><CONTRACT><" + c.table +
                                           "><Soort>p</Soort><Nr>x</Nr></" + c.table +
                                           "></CONTRACT></B>");
        store(c.table + "-een.xml", records(1));
        store(c.table + "-veel.xml", records(600));
        const Rows stored = query("SELECT \"Nr\", \"Soort\", count(*) FROM \"" + c.table +
                                  "\" WHERE \"Nr\" IS DISTINCT FROM 'x' GROUP BY 1, 2");
        ASSERT_EQ(stored.size(), 1u) << "one value, however it was sent";
        EXPECT_EQ(stored[0], (std::vector<std::string>{c.value.value_or("NULL"), "p", "601"}));
    }
}

// A file that makes a table of many fields, or adds fields to a known table, sends the making
// of each table or field with its catalog rows, the version's raise and its operation's release
// together: one round trip for each, not one for each statement.
TEST_F(RoundTrips, ATableMadeWithItsFieldsTakesAFewWhateverItsFields) {
    store("tabellen.xml", file(1));  // makes the catalog and the first tables
    auto withNewTable = [](const std::string& table, int fields) {
        std::string text = "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr><" + table + ">";
        for (int i = 1; i <= fields; ++i)
            text += "<Veld" + std::to_string(i) + ">" + std::to_string(i) + "</Veld" +
                    std::to_string(i) + ">";
        return text + "</" + table + "></Polis></CONTRACT></B>";
    };
    for (int fields : {2, 10, 40}) {
        const std::string table = "Schade" + std::to_string(fields);
        const uint64_t trips = store(table + ".xml", withNewTable(table, fields));
        RecordProperty("roundTripsNewTable" + std::to_string(fields), std::to_string(trips));
        EXPECT_LE(trips, 12u + static_cast<uint64_t>(fields)) << fields << " fields";
        const Rows stored = query("SELECT count(*) FROM \"" + table + "\"");
        EXPECT_EQ(stored[0][0], "1");
    }
}

// A catalog row of a new field that the server refuses fails the file as it did when the row
// went alone: the same box, naming the table, and nothing of the file stored.
TEST_F(RoundTrips, ACatalogRowRefusedWithTheNextStatementFailsTheFileAsAlone) {
    store("tabellen.xml", file(1));
    ASSERT_EQ(execute("CREATE FUNCTION weiger_veld() RETURNS trigger LANGUAGE plpgsql AS "
                      "$$BEGIN RAISE EXCEPTION 'veld geweigerd'; END$$"),
              "");
    ASSERT_EQ(execute("CREATE TRIGGER weiger BEFORE INSERT ON \"MSysFields\" FOR EACH ROW WHEN "
                      "(NEW.field_name = 'Weiger') EXECUTE FUNCTION weiger_veld()"),
              "");
    const Rows before = snapshot();
    // In a known table, and in a table the file makes.
    for (const std::string table : {"Polis", "Schade"}) {
        SCOPED_TRACE(table);
        const std::string polis =
            table == "Polis" ? "<Polis><Nr>2</Nr><Weiger>x</Weiger></Polis>"
                             : "<Polis><Nr>2</Nr><Schade><Bedrag>1</Bedrag><Weiger>x</Weiger>"
                               "</Schade></Polis>";
        const std::string path = receive(
            "weiger.xml", "<?xml version=\"1.0\"?><B><CONTRACT>" + polis + "</CONTRACT></B>");
        boxes().expect("3001 - Ongeldig argument (" + table + ": veld geweigerd)", 16,
                       table + ":Weiger");
        expectAbandoned();
        EXPECT_FALSE(lees(path));
        EXPECT_EQ(snapshot(), before);
    }
}

// A field or a table the server refuses, whose statement goes with its catalog rows, fails the
// file as it did when the statement went alone: the same box, at the same moment, and nothing of
// the file stored. Then a file that makes a table goes on as before.
TEST_F(RoundTrips, ASchemaChangeRefusedWithItsCatalogRowsFailsTheFileAsAlone) {
    store("tabellen.xml", file(1));
    // Made behind the component's back: the constraint the new field's rule would be named by,
    // and a relation of the name of the table the file would make.
    ASSERT_EQ(execute("ALTER TABLE \"Polis\" ADD CONSTRAINT \"Weiger: size\" CHECK (true)"), "");
    ASSERT_EQ(execute("CREATE SEQUENCE \"Schade\""), "");
    const Rows before = snapshot();
    struct Refused {
        std::string polis;
        std::string box;
        std::string title;
    };
    const Refused cases[] = {
        {"<Polis><Nr>2</Nr><Weiger>x</Weiger></Polis>", "3012 - Het object bestaat al (Polis)",
         "Polis:Weiger"},
        {"<Polis><Nr>2</Nr><Schade><Bedrag>1</Bedrag></Schade></Polis>",
         "3010 - De tabel bestaat al (Schade)", "Schade:Id"},
    };
    for (const Refused& refused : cases) {
        SCOPED_TRACE(refused.polis);
        const std::string path = receive("weiger.xml", "<?xml version=\"1.0\"?><B><CONTRACT>" +
                                                           refused.polis + "</CONTRACT></B>");
        boxes().expect(refused.box, 16, refused.title);
        expectAbandoned();
        EXPECT_FALSE(lees(path));
        EXPECT_EQ(snapshot(), before);
    }
    ASSERT_EQ(execute("DROP SEQUENCE \"Schade\""), "");
    store("schade.xml",
          "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>3</Nr><Schade><Bedrag>1"
          "</Bedrag></Schade></Polis></CONTRACT></B>");
    EXPECT_EQ(query("SELECT \"Bedrag\" FROM \"Schade\""), (Rows{{"1"}}));
}

// The file's rows, its record and the commit go in one round trip. A row refused there, of the
// store (by a constraint checked at the commit) or of the file's record (the journal's entry),
// is the engine's failure, told as it would be alone: the file is not stored, and says so.
TEST_F(RoundTrips, ARowRefusedWithTheCommitFailsTheFileAsAlone) {
    const struct {
        const char* what;
        const char* refusal;  // a trigger that refuses the row
        const char* description;
    } cases[] = {
        {"a row of the store, at the commit",
         "CREATE FUNCTION weiger() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION "
         "'polis geweigerd'; END$$; CREATE CONSTRAINT TRIGGER weiger AFTER INSERT ON \"Polis\" "
         "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION weiger()",
         "Ongeldig argument (polis geweigerd)"},
        {"the file's record",
         "CREATE FUNCTION weiger() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION "
         "'journaal geweigerd'; END$$; CREATE TRIGGER weiger BEFORE INSERT ON \"MSysJournal\" "
         "FOR EACH ROW EXECUTE FUNCTION weiger()",
         "Ongeldig argument (journaal geweigerd)"},
    };
    store("tabellen.xml", file(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(execute(c.refusal), "");
        const Rows before = snapshot();
        const std::string path = receive("weiger.xml", file(2));
        expectRefused(3001, c.description, path);
        EXPECT_FALSE(lees(path));
        EXPECT_EQ(snapshot(), before);
        ASSERT_EQ(execute("DROP FUNCTION weiger() CASCADE"), "");
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace quandrel::testing
