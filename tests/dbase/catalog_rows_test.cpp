// The catalog's own rows as each engine stores them: a table's fields, a field appended later,
// a relation with its field pairs, the journal and the counters. A database made by one version
// is read and written by the next, so these rows keep their layout: SQLite's names as given
// (its columns compare without regard to case), PostgreSQL's beside their keys.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "engine_fixture.h"

namespace quandrel::testing {
namespace {

using dbase::field_type::kLong;
using dbase::field_type::kText;

// Builds the same small catalog through the engine's interface before each test; the tests then
// compare the stored rows, read with plain SQL, with literal values. A change to SetUp therefore
// changes the expected rows, the version count and the relation order below.
class CatalogRowsTest : public EngineDbaseTest {
  protected:
    void SetUp() override {
        EngineDbaseTest::SetUp();
        // A skip in the base SetUp only leaves that function, so without this return the code
        // below would run on in a skipped test.
        if (IsSkipped())
            return;
        makeTable("Eerste", {{"Naam", kText, 20}});
        // As an earlier version of the server's engine left it, which counted keys in the
        // catalog: the counter of a table that is made again goes.
        if (engine() == Engine::Postgres) {
            // Has to be there before POLIS is appended: a later test expects `version` as the only
            // catalog row, so the append must remove this one, though its key spells the name in
            // lower case.
            ASSERT_EQ(testDatabase().execute(
                          "INSERT INTO \"MSysCatalog\" (key, value) VALUES ('counter:polis', 41)"),
                      "");
        }
        auto polis = db().CreateTableDef("POLIS");
        auto id = polis->CreateField("Id", kLong, 4);
        id->SetAttributes(17);
        id->SetRequired(true);
        polis->AppendField(id);
        auto owner = polis->CreateField("Eerste_Id", kLong, 4);
        // Given as an integer, not as text: SQLite's row must show it as integer:7.
        owner->SetDefaultValue(Variant(int32_t(7)));
        owner->SetValidationText("Een nummer");
        owner->SetOrdinalPosition(3);
        polis->AppendField(owner);
        db().AppendTableDef(polis);

        // Found by another case than it was made with. Land is appended to a table that is already
        // stored, unlike the fields of POLIS, which are written together with their table.
        auto eerste = db().TableDefs("eerste");
        auto land = eerste->CreateField("Land", kText, 2);
        land->SetDefaultValue("NL");
        land->SetAllowZeroLength(true);
        eerste->AppendField(land);

        // Each foreign name is set on the field after it joined the relation, but before
        // AppendRelation stores the pairs. Their positions follow the order of appending: 0 is Id
        // with Eerste_Id, 1 is Naam with Id.
        auto relation = db().CreateRelation("EerstePolis", "Eerste", "POLIS", 2);
        relation->AppendField(relation->CreateField("Id"));
        relation->Fields(0)->SetForeignName("Eerste_Id");
        relation->AppendField(relation->CreateField("Naam"));
        relation->Fields(1)->SetForeignName("Id");
        db().AppendRelation(relation);

        // The second write to a/1 must replace the first and b/2 must vanish, which leaves one
        // journal row.
        db().WriteJournalEntry("a/1", "eerst");
        db().WriteJournalEntry("a/1", "later");
        db().WriteJournalEntry("b/2", "weg");
        db().RemoveJournalEntry("b/2");
    }

    bool sqlite() const { return engine() == Engine::Sqlite; }
};

TEST_P(CatalogRowsTest, FieldsAreKeptWithTheirSettingsAndOnTheServerWithTheirKeys) {
    // On SQLite typeof puts the storage class before the default, so a 7 kept as text would show
    // as text:7 and fail. A missing default stays NULL, because joining NULL with text gives NULL.
    const Rows fields = testDatabase().query(
        std::string("SELECT ") +
        (sqlite() ? "table_name, field_name" : "table_key, field_key, table_name, field_name") +
        ", type, size, attributes, validation_rule, validation_text, allow_zero_length, " +
        (sqlite() ? "typeof(default_value) || ':' || default_value" : "default_value") +
        ", ordinal_position, required FROM \"MSysFields\" ORDER BY table_name, ordinal_position, "
        "field_name");
    const std::string yes = sqlite() ? "1" : "t";
    const std::string no = sqlite() ? "0" : "f";
    // Builds an expected row, on the server with the two lower-case keys in front: Eerste_Id of
    // POLIS then starts with polis, eerste_id, POLIS, Eerste_Id.
    auto row = [&](const std::string& table, const std::string& field,
                   std::vector<std::string> rest) {
        std::vector<std::string> full;
        if (!sqlite()) {
            std::string tableKey = table, fieldKey = field;
            for (auto* key : {&tableKey, &fieldKey})
                for (char& c : *key)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            full = {tableKey, fieldKey};
        }
        full.push_back(table);
        full.push_back(field);
        full.insert(full.end(), rest.begin(), rest.end());
        return full;
    };
    const std::string seven = sqlite() ? "integer:7" : "7";
    const std::string nl = sqlite() ? "text:NL" : "NL";
    // In the order of the query: the fields of Eerste all have position 0, so their names decide
    // (Id, Land, Naam), while in POLIS position 3 puts Eerste_Id after Id.
    const Rows expected = {
        row("Eerste", "Id", {"4", "4", "17", "", "", no, "NULL", "0", yes}),
        row("Eerste", "Land", {"10", "2", "0", "", "", yes, nl, "0", no}),
        row("Eerste", "Naam", {"10", "20", "0", "", "", no, "NULL", "0", no}),
        row("POLIS", "Id", {"4", "4", "17", "", "", no, "NULL", "0", yes}),
        row("POLIS", "Eerste_Id", {"4", "4", "0", "", "Een nummer", no, seven, "3", no}),
    };
    EXPECT_EQ(fields, expected);
}

TEST_P(CatalogRowsTest, RelationsKeepTheirPairsInOrderAndOnTheServerTheirKeys) {
    const Rows relations =
        testDatabase().query(std::string("SELECT ") + (sqlite() ? "" : "name_key, ") +
                             "name, table_name, foreign_table, attributes FROM \"MSysRelations\"");
    const Rows pairs = testDatabase().query(
        std::string("SELECT ") + (sqlite() ? "relation" : "relation_key") +
        ", position, field_name, foreign_name FROM \"MSysRelationFields\" ORDER BY position");
    // The pairs point to their relation by its name as given on SQLite, by its lower-case key on
    // the server.
    const std::string relation = sqlite() ? "EerstePolis" : "eerstepolis";
    Rows expected = {{"EerstePolis", "Eerste", "POLIS", "2"}};
    if (!sqlite())
        expected[0].insert(expected[0].begin(), "eerstepolis");
    EXPECT_EQ(relations, expected);
    EXPECT_EQ(pairs, (Rows{{relation, "0", "Id", "Eerste_Id"}, {relation, "1", "Naam", "Id"}}));
}

TEST_P(CatalogRowsTest, TheJournalKeepsTheLastValueAndTheCatalogOnlyItsVersion) {
    EXPECT_EQ(testDatabase().query("SELECT key, value FROM \"MSysJournal\" ORDER BY key"),
              (Rows{{"a/1", "later"}}));
    // Two tables, a field and a relation, each a change of its own.
    EXPECT_EQ(testDatabase().query("SELECT key, value FROM \"MSysCatalog\" ORDER BY key"),
              (Rows{{"version", "4"}}));
    EXPECT_EQ(db().JournalEntries("a/"),
              (std::vector<std::pair<std::string, std::string>>{{"a/1", "later"}}));
    // Prefixes of journal keys are matched with regard to case, unlike the names of tables and
    // fields.
    EXPECT_EQ(db().JournalEntries("A/"), (std::vector<std::pair<std::string, std::string>>{}));
    EXPECT_EQ(db().JournalEntry("a/1"), std::optional<std::string>("later"));
    EXPECT_EQ(db().JournalEntry("b/2"), std::nullopt);
}

// SQLite keeps a new journal in its key's tree alone (one page written for an entry, not two);
// a journal of the earlier form, with row numbers beside, is read and written the same.
TEST_P(CatalogRowsTest, TheJournalOfEitherFormIsReadAndWrittenAlike) {
    if (!sqlite())
        GTEST_SKIP() << "the server's journal has one form";
    // The pattern has no % at its end, so it gives 1 only when the stored CREATE statement ends in
    // WITHOUT ROWID; the table made below ends in STRICT and gives 0.
    const std::string schema = "SELECT sql LIKE '%WITHOUT ROWID' FROM sqlite_schema WHERE name = ";
    EXPECT_EQ(testDatabase().query(schema + "'MSysJournal'"), (Rows{{"1"}}));
    // The rename comes first because the new table needs the name, and the copy comes before the
    // drop so that a/1 survives. db() stays open meanwhile, so the calls after this work on a
    // table exchanged beneath it.
    for (const char* step :
         {"ALTER TABLE \"MSysJournal\" RENAME TO \"Earlier\"",
          "CREATE TABLE \"MSysJournal\" (key TEXT PRIMARY KEY, value TEXT NOT NULL) STRICT",
          "INSERT INTO \"MSysJournal\" SELECT key, value FROM \"Earlier\"",
          "DROP TABLE \"Earlier\""}) {
        ASSERT_EQ(testDatabase().execute(step), "") << step;
    }
    EXPECT_EQ(testDatabase().query(schema + "'MSysJournal'"), (Rows{{"0"}}));
    db().WriteJournalEntry("a/2", "eerst");
    db().WriteJournalEntry("a/2", "daarna");
    db().WriteJournalEntry("b/1", "ander");
    // This row came over with the copy, so its removal shows that entries written before the
    // exchange are still reached.
    db().RemoveJournalEntry("a/1");
    EXPECT_EQ(db().JournalEntries("a/"),
              (std::vector<std::pair<std::string, std::string>>{{"a/2", "daarna"}}));
    EXPECT_EQ(db().JournalEntry("b/1"), std::optional<std::string>("ander"));
    EXPECT_EQ(db().JournalEntry("a/1"), std::nullopt);
    EXPECT_EQ(testDatabase().query("SELECT key, value FROM \"MSysJournal\" ORDER BY key"),
              (Rows{{"a/2", "daarna"}, {"b/1", "ander"}}));
}

TEST_P(CatalogRowsTest, ReadAgainTheyGiveDefaultsInTheirFieldsTypeAndRelationsInTheOrderMade) {
    // The names are chosen so that sorting would show: by name AchterPolis would precede
    // EerstePolis, which was made first in SetUp.
    for (const auto& [name, table, foreign] : {std::tuple{"AchterPolis", "POLIS", "Eerste"},
                                               std::tuple{"ZijPolis", "Eerste", "POLIS"}}) {
        auto relation = db().CreateRelation(name, table, foreign, 2);
        relation->AppendField(relation->CreateField("Id"));
        relation->Fields(0)->SetForeignName("Id");
        db().AppendRelation(relation);
    }
    // Opened anew, so that the definitions come from the stored rows and not from the objects
    // SetUp filled.
    auto other = reopen();
    EXPECT_EQ(other.database->TableDefs("Polis")->Fields("eerste_id")->DefaultValue(),
              Variant(int32_t(7)));
    EXPECT_EQ(other.database->TableDefs("Eerste")->Fields("Land")->DefaultValue(), Variant("NL"));
    // A field without a default gives an empty Variant, not a zero-length text.
    EXPECT_TRUE(other.database->TableDefs("Eerste")->Fields("Naam")->DefaultValue().isEmpty());
    ASSERT_EQ(other.database->RelationCount(), 3);
    EXPECT_EQ(other.database->RelationAt(0)->Name(), "EerstePolis");
    EXPECT_EQ(other.database->RelationAt(1)->Name(), "AchterPolis");
    EXPECT_EQ(other.database->RelationAt(2)->Name(), "ZijPolis");
}

// Each test runs once for every engine that allEngines() gives, with a fresh SetUp.
INSTANTIATE_TEST_SUITE_P(Engines, CatalogRowsTest, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
