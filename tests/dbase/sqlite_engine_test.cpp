// What only the SQLite engine does: its file, its shell held to the same rules, tables made by
// the shell, databases in memory. (What both engines do is in engine_test.cpp.)

#include <gtest/gtest.h>

#include "common/failure.h"
#include "dbase/engine.h"
#include "dbase/engine_failures.h"
#include "dbase/sqlite/sqlite_engine.h"
#include "dbase_support.h"

namespace quandrel::testing {
namespace {

using namespace dbase;
namespace failures = dbase::failures;

// Runs `action` and answers the number of the failure it threw (0: none).
class SqliteEngineTest : public DbaseTest {
  protected:
    // The sizes matter to the tests: Naam holds five characters, so 'abcde' fits and 'abcdef' does
    // not.
    SqliteEngineTest() {
        makeTable("Persoon", {{"Naam", field_type::kText, 5},
                              {"Leeftijd", field_type::kLong, 4},
                              {"Notitie", field_type::kMemo, 0}});
    }

    // Adds one row to Persoon with the given field values and answers its Id.
    Variant addRow(const std::vector<std::pair<std::string, Variant>>& values) {
        return addRowTo(db(), "Persoon", values);
    }
};

// The shell writes to the file without passing through the component, so these refusals can come
// only from rules kept in the file itself.
TEST_F(SqliteEngineTest, TheSqliteShellIsRefusedTheSameValues) {
    struct Case {
        std::string sql;
        std::string refusal;  // part of the shell's message
    };
    // 'abcdef' is one character over the size of 5, and 3000000000 is above 2147483647, the
    // largest 32-bit integer. The text in a number column is refused in SQLite's own words, those
    // of a STRICT table; the other refusals name the field and the rule.
    const Case cases[] = {
        {"INSERT INTO Persoon (Naam) VALUES ('abcdef');", "Naam: size"},
        {"INSERT INTO Persoon (Naam) VALUES ('');", "Naam: zero length"},
        {"INSERT INTO Persoon (Notitie) VALUES ('');", "Notitie: zero length"},
        {"INSERT INTO Persoon (Leeftijd) VALUES ('veertig');", "cannot store TEXT"},
        {"INSERT INTO Persoon (Leeftijd) VALUES (3000000000);", "Leeftijd: range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const ShellResult result = sqliteShell(dbPath(), c.sql);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.output.find(c.refusal), std::string::npos) << result.output;
    }
    // A required field, made by the component, refuses null from the shell too.
    auto table = db().CreateTableDef("Verplicht");
    auto field = table->CreateField("Waarde", field_type::kText, 10);
    // Set before the field is appended, so that the rule is part of the table when AppendTableDef
    // makes it.
    field->SetRequired(true);
    table->AppendField(field);
    db().AppendTableDef(table);
    const ShellResult result =
        sqliteShell(dbPath(), "INSERT INTO Verplicht (Waarde) VALUES (NULL);");
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.output.find("Waarde: required"), std::string::npos) << result.output;

    // Nothing of the refused statements was stored. The insert that follows, of exactly five
    // characters, shows that the rules do not refuse too much.
    EXPECT_EQ(rowCount("Persoon"), 0);
    EXPECT_EQ(rowCount("Verplicht"), 0);
    EXPECT_EQ(sqliteShell(dbPath(), "INSERT INTO Persoon (Naam) VALUES ('abcde');").exitCode, 0);
    EXPECT_EQ(rowCount("Persoon"), 1);
}

// SQLite records this journal mode in the file, so the shell, a connection of its own, reports the
// mode that the component chose.
TEST_F(SqliteEngineTest, TheFileKeepsAWriteAheadLog) {
    EXPECT_EQ(sqliteShell(dbPath(), "PRAGMA journal_mode;").output, "wal\n");
}

TEST_F(SqliteEngineTest, TablesMadeOutsideTheComponentAreSeenWithTheirColumns) {
    ASSERT_EQ(sqliteShell(dbPath(),
                          "CREATE TABLE Extern (Nr INTEGER PRIMARY KEY, Tekst TEXT, "
                          "Bedrag REAL, Vast TEXT NOT NULL);")
                  .exitCode,
              0);
    // The table was made after the component had opened the file, and is found without regard to
    // case. Its types come from the declared columns: TEXT without a size reads as memo, INTEGER
    // PRIMARY KEY as a long with the attributes 17 that Id has elsewhere, NOT NULL as required.
    auto table = db().TableDefs("extern");
    EXPECT_EQ(table->Fields("Nr")->Type(), field_type::kLong);
    EXPECT_EQ(table->Fields("Nr")->Attributes(), 17);
    EXPECT_EQ(table->Fields("Tekst")->Type(), field_type::kMemo);
    EXPECT_EQ(table->Fields("Bedrag")->Type(), field_type::kDouble);
    EXPECT_TRUE(table->Fields("Vast")->Required());

    auto rs = db().OpenRecordset("Extern", recordset_type::kTable);
    rs->AddNew();
    // The empty text is no obstacle, since a table from outside carries no zero length rule: only
    // the missing Vast stops the first Update. "2.5" is given as text and stored as a number.
    rs->SetFieldValue("Tekst", "");
    rs->SetFieldValue("Bedrag", "2.5");
    EXPECT_EQ(failureOf([&] { rs->Update(); }), failures::kFieldRequired);
    rs->SetFieldValue("Vast", "v");
    rs->Update();
    // Moves to the row just stored, to read the key that SQLite filled in: 1, the first in an
    // empty table.
    rs->MoveLast();
    EXPECT_EQ(rs->FieldValue("Nr"), Variant(int32_t(1)));
    EXPECT_EQ(rs->FieldValue("Bedrag"), Variant(2.5));
}

TEST(SqliteEngineMemory, ADatabaseInMemoryWorksLikeAFile) {
    auto [workspace, database] = sqlite::openInMemory();
    auto table = database->CreateTableDef("T");
    auto id = table->CreateField("Id", field_type::kLong, 4);
    // With these attributes the engine numbers the rows itself: Id is never set below and still
    // reads 1.
    id->SetAttributes(17);
    table->AppendField(id);
    table->AppendField(table->CreateField("V", field_type::kText, 3));
    database->AppendTableDef(table);
    // Begun after the table was made, so the rollback takes back the row and leaves the table.
    workspace->BeginTrans();
    auto rs = database->OpenRecordset("T", recordset_type::kTable);
    rs->AddNew();
    rs->SetFieldValue("V", "abcd");
    // Four characters in a field of 3. The refusal ends neither the transaction nor the pending
    // row, which is corrected and stored next.
    EXPECT_EQ(failureOf([&] { rs->Update(); }), failures::kFieldTooSmall);
    rs->SetFieldValue("V", "abc");
    rs->Update();
    rs->MoveLast();
    EXPECT_EQ(rs->FieldValue("Id"), Variant(int32_t(1)));
    workspace->Rollback();
    // Opening succeeds because the table is still there. MoveLast fails because it has no row
    // left.
    EXPECT_EQ(failureOf([&] { database->OpenRecordset("T", 1)->MoveLast(); }),
              failures::kNoCurrentRecord);
}

}  // namespace
}  // namespace quandrel::testing
