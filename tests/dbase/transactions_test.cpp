// Workspace transactions on both engines: rows and schema changes taken back together, the
// catalog in memory staying true, nesting, lazy locking, and changes by other connections.

#include <gtest/gtest.h>

#include "dbase/engine.h"
#include "dbase/engine_failures.h"
#include "dbase_support.h"
#include "engine_fixture.h"

namespace quandrel::testing {
namespace {

using namespace dbase;
namespace failures = dbase::failures;

// Opens and closes a recordset of its own, so nothing stays open between steps. The database is a
// parameter because one test writes to two of them. Id is left to the engine, which makes the
// order of the calls the order that namesIn gives.
void addRow(Database& database, const std::string& table, const std::string& naam) {
    auto rs = database.OpenRecordset(table, recordset_type::kTable);
    rs->AddNew();
    rs->SetFieldValue("Naam", naam);
    rs->Update();
    rs->Close();
}

// The names in `table`, in the order of their Id, read by another connection.
std::string namesIn(const TestDatabase& database, const std::string& table) {
    std::string names;
    // Another connection sees committed rows only, so this is asked after a transaction has ended.
    for (const auto& row :
         database.query("SELECT \"Naam\" FROM " + quotedName(table) + " ORDER BY \"Id\"")) {
        // The comma goes in front of every name but the first: "A" and "C" give "A,C", and an
        // empty table gives an empty text.
        names += (names.empty() ? "" : ",") + row[0];
    }
    return names;
}

// Gives each test, on each engine, a table Persoon with Naam, to which makeTable adds an Id.
class TransactionsTest : public EngineDbaseTest {
  protected:
    void SetUp() override {
        EngineDbaseTest::SetUp();
        if (!IsSkipped())
            makeTable("Persoon", {{"Naam", field_type::kText, 20}});
    }

    std::string names(const std::string& table) const { return namesIn(testDatabase(), table); }

    // Makes a table and a relation to it, so that one call changes both parts of the schema. The
    // table has to come first because the relation refers to it, and the relation is not in the
    // database until AppendRelation at the end.
    void addAdres() {
        makeTable("Adres", {{"Id_Owner", field_type::kLong, 4}});
        auto relation = db().CreateRelation("PersoonAdres", "Persoon", "Adres", 16777218);
        relation->AppendField(relation->CreateField("Id"));
        relation->Fields(0)->SetForeignName("Id_Owner");
        db().AppendRelation(relation);
    }
};

// A rollback has to undo three things together: the tables, the rows of the catalog that describe
// them, and the definitions held in memory. The test looks at each of them.
TEST_P(TransactionsTest, ARollbackTakesBackRowsAndSchemaChangesAlike) {
    // Taken before the transaction on purpose: this same object is asked again after the rollback.
    auto persoon = db().TableDefs("Persoon");
    ws().BeginTrans();
    addRow(db(), "Persoon", "Jan");
    persoon->AppendField(persoon->CreateField("Straat", field_type::kText, 40));
    addAdres();
    // A row on each side of the schema changes, so that both are shown to be taken back with them.
    addRow(db(), "Persoon", "Piet");
    EXPECT_EQ(db().TableDefs("Adres")->Name(), "Adres");
    ws().Rollback();

    auto other = reopen();
    // The same questions go to the connection that rolled back, whose catalog in memory could be
    // out of date, and to a new one that has to read the database.
    for (Database* database : {&db(), other.database.get()}) {
        EXPECT_EQ(failureOf([&] { database->TableDefs("Adres"); }), failures::kItemNotFound);
        EXPECT_EQ(failureOf([&] { database->TableDefs("Persoon")->Fields("Straat"); }),
                  failures::kItemNotFound);
        EXPECT_EQ(failureOf([&] { database->Relations("PersoonAdres"); }), failures::kItemNotFound);
        EXPECT_EQ(database->RelationCount(), 0);
    }
    // The definition held across the rollback tells the truth as well.
    EXPECT_EQ(failureOf([&] { persoon->Fields("Straat"); }), failures::kItemNotFound);
    EXPECT_EQ(rowCount("Persoon"), 0);
    EXPECT_FALSE(testDatabase().hasTable("Adres"));
    EXPECT_EQ(testDatabase().columns("Persoon"), (std::vector<std::string>{"Id", "Naam"}));
    // The catalog's own rows have to go as well. If they stayed, the catalog would describe a
    // field and a table that do not exist.
    EXPECT_EQ(testDatabase().query("SELECT field_name FROM \"MSysFields\" WHERE field_name = "
                                   "'Straat' OR table_name = 'Adres'"),
              Rows{});
    EXPECT_EQ(testDatabase().query("SELECT count(*) FROM \"MSysRelations\""), (Rows{{"0"}}));

    // Both sides agree: the same schema can be made again.
    persoon->AppendField(persoon->CreateField("Straat", field_type::kText, 40));
    addAdres();
    EXPECT_EQ(reopen().database->Relations("PersoonAdres")->Fields(0)->ForeignName(), "Id_Owner");
}

TEST_P(TransactionsTest, ACommitKeepsRowsAndSchemaChanges) {
    ws().BeginTrans();
    addAdres();
    addRow(db(), "Persoon", "Jan");
    ws().CommitTrans(0);
    EXPECT_EQ(names("Persoon"), "Jan");
    auto other = reopen();
    // Found without regard to case, but the name answered is the one the table was made with.
    EXPECT_EQ(other.database->TableDefs("adres")->Name(), "Adres");
    EXPECT_EQ(other.database->Relations("PersoonAdres")->Table(), "Persoon");
}

// CommitTrans and Rollback each end the transaction begun last. B and Tijdelijk go with the inner
// rollback; C belongs to the outer one again; D is committed into the outer one and kept by its
// commit, which leaves A,C,D.
TEST_P(TransactionsTest, TransactionsNestAndEachEndsTheInnermost) {
    ws().BeginTrans();
    addRow(db(), "Persoon", "A");
    ws().BeginTrans();
    addRow(db(), "Persoon", "B");
    makeTable("Tijdelijk", {});
    ws().Rollback();
    EXPECT_EQ(failureOf([&] { db().TableDefs("Tijdelijk"); }), failures::kItemNotFound);
    addRow(db(), "Persoon", "C");
    ws().BeginTrans();
    addRow(db(), "Persoon", "D");
    ws().CommitTrans(0);
    ws().CommitTrans(0);
    EXPECT_EQ(names("Persoon"), "A,C,D");

    // An inner commit only hands its work to the transaction around it: E was committed, yet goes
    // when the outer one is rolled back.
    ws().BeginTrans();
    ws().BeginTrans();
    addRow(db(), "Persoon", "E");
    ws().CommitTrans(0);
    ws().Rollback();
    EXPECT_EQ(names("Persoon"), "A,C,D");

    // Every transaction begun above has been ended, so one more end of either kind has nothing to
    // act on.
    EXPECT_EQ(failureOf([&] { ws().CommitTrans(0); }), failures::kNoTransaction);
    EXPECT_EQ(failureOf([&] { ws().Rollback(); }), failures::kNoTransaction);
}

// SQLite locks the whole file for a writer; the test holds the file, not a table.
class SqliteTransactionsTest : public DbaseTest {
  protected:
    // Persoon is made before any transaction, so the shell can see it and write to it.
    SqliteTransactionsTest() { makeTable("Persoon", {{"Naam", field_type::kText, 20}}); }
};

TEST_F(SqliteTransactionsTest, BeginTransTakesTheWriteLockOnlyWhenTheFileIsNeeded) {
    ws().BeginTrans();
    // A write by another process can succeed only while this side holds no write lock, so each
    // insert by the shell tests whether the lock has been taken.
    EXPECT_EQ(sqliteShell(dbPath(), "INSERT INTO Persoon (Naam) VALUES ('ander');").exitCode, 0);
    db().TableDefs("Persoon");  // reading the catalog takes no lock
    EXPECT_EQ(sqliteShell(dbPath(), "INSERT INTO Persoon (Naam) VALUES ('ander');").exitCode, 0);

    auto rs = db().OpenRecordset("Persoon", recordset_type::kTable);  // a table opened to write
    // Opening the table is enough to take the lock; no row has been changed yet.
    const ShellResult locked = sqliteShell(dbPath(), "INSERT INTO Persoon (Naam) VALUES ('x');");
    EXPECT_NE(locked.exitCode, 0);
    EXPECT_NE(locked.output.find("locked"), std::string::npos) << locked.output;
    rs->Close();
    ws().CommitTrans(0);
    // The commit has let the lock go, although nothing was written under it.
    EXPECT_EQ(sqliteShell(dbPath(), "INSERT INTO Persoon (Naam) VALUES ('na');").exitCode, 0);
    // The 'x' refused during the lock is not there: the shell's attempt failed and was not merely
    // delayed.
    EXPECT_EQ(namesIn(TestDatabase(Engine::Sqlite, dbPath()), "Persoon"), "ander,ander,na");
}

TEST_P(TransactionsTest, ChangesByOtherConnectionsAreSeen) {
    // Outside a transaction, at the next look.
    ASSERT_EQ(testDatabase().execute("ALTER TABLE \"Persoon\" ADD COLUMN \"Extra\" TEXT"), "");
    // The column was added behind the component's back, and its TEXT without a size reads as memo.
    EXPECT_EQ(db().TableDefs("Persoon")->Fields("extra")->Type(), field_type::kMemo);

    // Within one, when it takes the lock.
    ws().BeginTrans();
    // Reads the catalog inside the transaction before Nieuw exists, so addRow can find the new
    // table only if the catalog is read again once the lock is taken.
    db().TableDefs("Persoon");
    ASSERT_EQ(testDatabase().execute("CREATE TABLE \"Nieuw\" (\"Naam\" TEXT)"), "");
    addRow(db(), "Nieuw", "n");
    ws().CommitTrans(0);

    // A relation is rows of the catalog only; it is seen all the same.
    {
        // The block ends the second connection before the first one is asked for the relation.
        auto other = reopen();
        auto relation = other.database->CreateRelation("PN", "Persoon", "Nieuw", 2);
        relation->AppendField(relation->CreateField("Naam"));
        relation->Fields(0)->SetForeignName("Naam");
        other.database->AppendRelation(relation);
    }
    EXPECT_EQ(db().Relations("PN")->ForeignTable(), "Nieuw");
}

// The catalog's counter tells what the server's tables do not: a relation another session made
// after this one had read the relations, seen at this one's next look and within its next
// transaction.
TEST_P(TransactionsTest, ARelationMadeByAnotherSessionAfterTheRelationsWereReadIsSeen) {
    makeTable("Nieuw", {{"Naam", field_type::kText, 20}});
    // There is no PN yet, so this throws, but the look-up is what the test needs: without it the
    // relations would be read for the first time later, and a stale copy could not show.
    EXPECT_THROW(db().Relations("PN"), Failure);  // the relations are read now
    // Each call uses a connection of its own, gone when it returns. It changes no table, only the
    // catalog's rows, so the tables give no sign that something is new.
    auto makeRelation = [&](const std::string& name) {
        auto other = reopen();
        auto relation = other.database->CreateRelation(name, "Persoon", "Nieuw", 2);
        relation->AppendField(relation->CreateField("Naam"));
        relation->Fields(0)->SetForeignName("Naam");
        other.database->AppendRelation(relation);
    };
    makeRelation("PN");
    EXPECT_EQ(db().Relations("PN")->ForeignTable(), "Nieuw");

    // Made after the last look at the relations and before the transaction. The addRow below takes
    // the lock, and PN2 has to be known from then on.
    makeRelation("PN2");
    ws().BeginTrans();
    addRow(db(), "Persoon", "p");
    EXPECT_EQ(db().Relations("PN2")->ForeignTable(), "Nieuw");
    ws().CommitTrans(0);
}

TEST_P(TransactionsTest, AnOpenRecordsetFollowsItsTableThroughSchemaChanges) {
    ws().BeginTrans();
    // Opened in the outer transaction, so the inner rollback below does not take back its opening.
    auto rs = db().OpenRecordset("Persoon", recordset_type::kTable);
    ws().BeginTrans();
    auto persoon = db().TableDefs("Persoon");
    persoon->AppendField(persoon->CreateField("Extra", field_type::kText, 10));
    rs->AddNew();
    rs->SetFieldValue("Naam", "Jan");
    // Gives the pending row a value for a field that is about to disappear.
    rs->SetFieldValue("Extra", "weg");
    ws().Rollback();  // takes the field back, not the pending row
    EXPECT_EQ(failureOf([&] { rs->FieldValue("Extra"); }), failures::kItemNotFound);
    EXPECT_EQ(rs->FieldValue("Naam"), Variant("Jan"));
    // The definition, too, has followed the rollback and can be extended again. The pending row
    // then accepts the new field without a second AddNew.
    persoon->AppendField(persoon->CreateField("Ander", field_type::kText, 10));
    rs->SetFieldValue("Ander", "blijft");
    // Stores Naam and Ander. The value given to Extra has gone with its field, or the engine would
    // be asked to write a column that no longer exists.
    rs->Update();
    rs->MoveLast();
    EXPECT_EQ(rs->FieldValue("Ander"), Variant("blijft"));
    rs->Close();
    ws().CommitTrans(0);
    EXPECT_EQ(names("Persoon"), "Jan");
}

TEST_P(TransactionsTest, TheJournalIsPartOfTheTransaction) {
    const auto fresh = anotherDatabase("leeg.db");  // no catalog tables yet: the first entry
                                                    // makes them
    auto [workspace, database] = openEngine(*fresh);
    workspace->BeginTrans();
    database->WriteJournalEntry("bestand", "1");
    EXPECT_EQ(database->JournalEntry("bestand"), "1");
    workspace->Rollback();
    // The rollback took back the entry together with the tables made for it. Asking a database
    // without them answers nothing rather than failing.
    EXPECT_EQ(database->JournalEntry("bestand"), std::nullopt);
    // Written outside a transaction, so it stands at once and has to make the catalog tables
    // again. The removal that follows is rolled back, and the last line finds "2" through a new
    // connection.
    database->WriteJournalEntry("bestand", "2");
    workspace->BeginTrans();
    database->RemoveJournalEntry("bestand");
    workspace->Rollback();
    EXPECT_EQ(openEngine(*fresh).database->JournalEntry("bestand"), "2");
}

TEST_P(TransactionsTest, OneTransactionSpansTheWorkspacesDatabases) {
    const auto secondDatabase = anotherDatabase("tweede.db");
    // Opened through the same workspace as db(), which is what puts both databases under one
    // BeginTrans.
    auto second = ws().OpenDatabase(secondDatabase->location());
    auto table = second->CreateTableDef("Persoon");
    table->AppendField(table->CreateField("Naam", field_type::kText, 20));
    second->AppendTableDef(table);

    ws().BeginTrans();
    addRow(db(), "Persoon", "een");
    addRow(*second, "Persoon", "twee");
    ws().Rollback();
    EXPECT_EQ(rowCount("Persoon"), 0);
    // The table itself was made before the transaction and stays; it is only empty again, so
    // moving to a row fails.
    EXPECT_EQ(failureOf([&] { second->OpenRecordset("Persoon", 1)->MoveLast(); }),
              failures::kNoCurrentRecord);

    ws().BeginTrans();
    addRow(db(), "Persoon", "een");
    addRow(*second, "Persoon", "twee");
    ws().CommitTrans(0);
    EXPECT_EQ(names("Persoon"), "een");
    auto rs = second->OpenRecordset("Persoon", recordset_type::kSnapshot);
    // Read without a move first: a recordset opened on a table with rows stands on its first row.
    EXPECT_EQ(rs->FieldValue("Naam"), Variant("twee"));
}

TEST_P(TransactionsTest, ClosingTheWorkspaceRollsBack) {
    ws().BeginTrans();
    addRow(db(), "Persoon", "Jan");
    // Closes with the transaction still open, which counts as a rollback and not as a commit.
    ws().Close();
    EXPECT_EQ(rowCount("Persoon"), 0);
    // After Close the failure is that of a closed object, not the missing transaction that an open
    // workspace would report.
    EXPECT_EQ(failureOf([&] { ws().CommitTrans(0); }), failures::kObjectClosed);
}

// Applies to TransactionsTest only. The locking test has a fixture of its own and runs once, on
// SQLite.
INSTANTIATE_TEST_SUITE_P(Engines, TransactionsTest, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
