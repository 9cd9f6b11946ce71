// Tables appended within a transaction reach the file only when first needed, in one statement
// with the fields appended since. Callers must not be able to tell: rollbacks take them back at
// the right level, the first query sees every field, the file holds every constraint after the
// commit, and what the database refuses is refused at the call that asked for it.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include "dbase/engine.h"
#include "dbase/engine_failures.h"
#include "dbase_support.h"

namespace quandrel::testing {
namespace {

using namespace dbase;
namespace failures = dbase::failures;

// A table made the way the element store makes one: the definition appended with its Id
// alone, every other field appended to the table afterwards.
std::shared_ptr<TableDef> makeGrowingTable(Database& database, const std::string& name,
                                           const std::vector<std::string>& textFields = {}) {
    auto table = database.CreateTableDef(name);
    auto id = table->CreateField("Id", field_type::kLong, 4);
    id->SetAttributes(17);
    id->SetRequired(true);
    table->AppendField(id);
    database.AppendTableDef(table);
    table->AppendField(table->CreateField("Id_Owner", field_type::kLong, 4));
    for (const auto& field : textFields)
        table->AppendField(table->CreateField(field, field_type::kText, 24));
    return table;
}

Variant addRow(Database& database, const std::string& table,
               const std::vector<std::pair<std::string, Variant>>& values = {}) {
    auto rs = database.OpenRecordset(table, recordset_type::kTable);
    rs->AddNew();
    for (const auto& [field, value] : values)
        rs->SetFieldValue(field, value);
    rs->Update();
    rs->MoveLast();
    Variant id = rs->FieldValue("Id");
    rs->Close();
    return id;
}

class DeferredTablesTest : public DbaseTest {
  protected:
    // What the file holds of `table`: its schema entry, its columns and its catalog rows, as
    // the sqlite3 shell reads them ("" when there is nothing of it).
    std::string fileTraces(const std::string& table) {
        return sqliteShell(dbPath(), "SELECT name FROM sqlite_schema WHERE tbl_name = '" + table +
                                         "';" + "SELECT name FROM pragma_table_info('" + table +
                                         "');" +
                                         "SELECT field_name FROM MSysFields WHERE table_name = '" +
                                         table + "';")
            .output;
    }

    // The columns of `table` in the file, in order, read by the shell.
    std::string fileColumns(const std::string& table) {
        return sqliteShell(dbPath(), "SELECT group_concat(name, ',') FROM pragma_table_info('" +
                                         table + "');")
            .output;
    }
};

TEST_F(DeferredTablesTest, ATableMadeInATransactionIsGoneWhenTheTransactionEndsWithoutCommit) {
    makeTable("Blijft", {{"Naam", field_type::kText, 20}});
    struct Case {
        std::string what;
        bool filled;
        bool closeWorkspace;  // else Rollback
    };
    const Case cases[] = {
        {"made, filled, rolled back", true, false},
        {"made, never used, rolled back", false, false},
        {"made, filled, workspace closed", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ws().BeginTrans();
        auto polis = makeGrowingTable(db(), "Polis", {"Nummer"});
        addRow(db(), "Blijft", {{"Naam", "rij"}});
        if (c.filled) {
            EXPECT_EQ(addRow(db(), "Polis", {{"Nummer", "7"}}), Variant(int32_t(1)));
            auto rows =
                db().OpenRecordset("SELECT count(*) AS n FROM Polis", recordset_type::kSnapshot);
            EXPECT_EQ(rows->FieldValue("n"), Variant(int32_t(1)));
        }
        if (c.closeWorkspace) {
            ws().Close();
            opened_ = reopen();
        } else {
            ws().Rollback();
            EXPECT_EQ(failureOf([&] { db().TableDefs("Polis"); }), failures::kItemNotFound);
            EXPECT_EQ(failureOf([&] { polis->Fields("Nummer"); }), failures::kObjectClosed);
            EXPECT_EQ(failureOf([&] { db().OpenRecordset("Polis", recordset_type::kTable); }),
                      failures::kTableNotFound);
            EXPECT_EQ(failureOf([&] {
                          db().OpenRecordset("SELECT * FROM Polis", recordset_type::kSnapshot);
                      }),
                      failures::kTableNotFound);
        }
        EXPECT_EQ(fileTraces("Polis"), "");
        EXPECT_EQ(rowCount("Polis"), -1);
        EXPECT_EQ(rowCount("Blijft"), 0);
    }
    // Nothing of it is left behind to stand in the way of the same table made again.
    ws().BeginTrans();
    makeGrowingTable(db(), "Polis", {"Nummer"});
    addRow(db(), "Polis", {{"Nummer", "8"}});
    ws().CommitTrans(0);
    EXPECT_EQ(fileColumns("Polis"), "Id,Id_Owner,Nummer\n");
    EXPECT_EQ(rowCount("Polis"), 1);
}

TEST_F(DeferredTablesTest, AQueryIsTheFirstUseOfATableMadeInTheTransaction) {
    ws().BeginTrans();
    makeGrowingTable(db(), "Polis", {"Nummer", "Soort"});
    // The catalog in memory knows every field before the file has the table.
    EXPECT_EQ(db().TableDefs("polis")->Fields("soort")->Size(), 24);

    auto byName = db().OpenRecordset("Polis", recordset_type::kDynaset);
    EXPECT_EQ(failureOf([&] { byName->FieldValue("Soort"); }), failures::kNoCurrentRecord);
    EXPECT_EQ(failureOf([&] { byName->FieldValue("Ander"); }), failures::kItemNotFound);
    auto bySql = db().OpenRecordset("SELECT Id, Id_Owner, Nummer, Soort FROM Polis",
                                    recordset_type::kForwardOnly);
    EXPECT_EQ(failureOf([&] { bySql->MoveLast(); }), failures::kNoCurrentRecord);

    // A second table, made after the first was, is found by a query that joins them.
    makeGrowingTable(db(), "Dekking", {"Code"});
    auto joined = db().OpenRecordset(
        "SELECT count(*) AS n FROM Polis JOIN Dekking ON Dekking.Id_Owner = Polis.Id",
        recordset_type::kSnapshot);
    EXPECT_EQ(joined->FieldValue("n"), Variant(int32_t(0)));

    const Variant polisId = addRow(db(), "Polis", {{"Nummer", "1"}, {"Soort", "leven"}});
    addRow(db(), "Dekking", {{"Id_Owner", polisId}, {"Code", "A"}});
    auto rows = db().OpenRecordset(
        "SELECT Polis.Soort || '/' || Dekking.Code AS r FROM Polis JOIN Dekking "
        "ON Dekking.Id_Owner = Polis.Id",
        recordset_type::kSnapshot);
    EXPECT_EQ(rows->FieldValue("r"), Variant("leven/A"));
    ws().CommitTrans(0);
    EXPECT_EQ(rowCount("Dekking"), 1);
}

TEST_F(DeferredTablesTest, AfterTheCommitTheFileHoldsEveryConstraintOfFieldsAppendedLater) {
    ws().BeginTrans();
    auto table = db().CreateTableDef("Regel");
    auto id = table->CreateField("Id", field_type::kLong, 4);
    id->SetAttributes(17);
    table->AppendField(id);
    db().AppendTableDef(table);
    auto code = table->CreateField("Code", field_type::kText, 3);
    code->SetRequired(true);
    code->SetDefaultValue("abc");
    table->AppendField(code);
    table->AppendField(table->CreateField("Bedrag", field_type::kLong, 4));
    table->AppendField(table->CreateField("Notitie", field_type::kMemo, 0));
    ws().CommitTrans(0);

    EXPECT_EQ(fileColumns("Regel"), "Id,Code,Bedrag,Notitie\n");
    struct Case {
        std::string sql;
        std::string refusal;  // part of the shell's message
    };
    const Case cases[] = {
        {"INSERT INTO Regel (Code) VALUES ('abcd');", "Code: size"},
        {"INSERT INTO Regel (Code) VALUES ('');", "Code: zero length"},
        {"INSERT INTO Regel (Code) VALUES (NULL);", "Code: required"},
        {"INSERT INTO Regel (Code, Bedrag) VALUES ('a', 3000000000);", "Bedrag: range"},
        {"INSERT INTO Regel (Code, Bedrag) VALUES ('a', 'veel');", "cannot store TEXT"},
        {"INSERT INTO Regel (Code, Notitie) VALUES ('a', '');", "Notitie: zero length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const ShellResult result = sqliteShell(dbPath(), c.sql);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.output.find(c.refusal), std::string::npos) << result.output;
    }
    EXPECT_EQ(rowCount("Regel"), 0);

    // The catalog kept the settings that SQLite's schema does not hold.
    auto other = reopen();
    auto kept = other.database->TableDefs("Regel");
    EXPECT_EQ(kept->Fields("Id")->Attributes(), 17);
    EXPECT_EQ(kept->Fields("Code")->Size(), 3);
    EXPECT_TRUE(kept->Fields("Code")->Required());
    EXPECT_EQ(kept->Fields("Code")->DefaultValue(), Variant("abc"));
    EXPECT_EQ(kept->Fields("Notitie")->Type(), field_type::kMemo);
}

TEST_F(DeferredTablesTest, ATableBelongsToTheTransactionLevelItWasMadeIn) {
    makeTable("Persoon", {{"Naam", field_type::kText, 20}});

    // Made in the outer level: a rollback of an inner one keeps it, but not what the inner
    // one added to it; an inner level that did nothing takes nothing back either.
    ws().BeginTrans();
    auto buiten = makeGrowingTable(db(), "Buiten", {"Eerste"});
    ws().BeginTrans();
    ws().Rollback();
    ws().BeginTrans();
    buiten->AppendField(buiten->CreateField("Tweede", field_type::kText, 10));
    addRow(db(), "Buiten", {{"Tweede", "weg"}});
    ws().Rollback();
    EXPECT_EQ(failureOf([&] { buiten->Fields("Tweede"); }), failures::kItemNotFound);
    EXPECT_EQ(buiten->Fields("Eerste")->Name(), "Eerste");
    ws().CommitTrans(0);
    EXPECT_EQ(fileColumns("Buiten"), "Id,Id_Owner,Eerste\n");
    EXPECT_EQ(rowCount("Buiten"), 0);

    // Made in an inner level: gone with a rollback of that level or of an outer one.
    struct Case {
        std::string what;
        bool commitInner, commitOuter;
        bool kept;
    };
    const Case cases[] = {
        {"inner rolled back", false, true, false},
        {"inner committed, outer rolled back", true, false, false},
        {"both committed", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ws().BeginTrans();
        addRow(db(), "Persoon", {{"Naam", "buiten"}});
        ws().BeginTrans();
        makeGrowingTable(db(), "Binnen", {"Veld"});
        c.commitInner ? ws().CommitTrans(0) : ws().Rollback();
        c.commitOuter ? ws().CommitTrans(0) : ws().Rollback();
        EXPECT_EQ(failureOf([&] { db().TableDefs("Binnen"); }),
                  c.kept ? 0 : failures::kItemNotFound);
        EXPECT_EQ(fileColumns("Binnen"), c.kept ? "Id,Id_Owner,Veld\n" : "\n");
    }
    EXPECT_EQ(rowCount("Persoon"), 2);  // of the two outer levels that were committed
}

TEST_F(DeferredTablesTest, WhatTheDatabaseRefusesIsRefusedAtTheCallThatAskedForIt) {
    makeTable("Persoon", {{"Naam", field_type::kText, 20}});
    ASSERT_EQ(sqliteShell(dbPath(),
                          "CREATE VIEW Uitzicht AS SELECT 1 AS x;"
                          "CREATE INDEX Register ON Persoon (Naam);")
                  .exitCode,
              0);
    ws().BeginTrans();
    auto polis = makeGrowingTable(db(), "Polis", {"Nummer"});
    auto makeOnly = [&](const std::string& name) {
        auto table = db().CreateTableDef(name);
        table->AppendField(table->CreateField("Veld", field_type::kText, 10));
        db().AppendTableDef(table);
    };
    struct Case {
        std::string what;
        std::function<void()> action;
        int32_t failure;
    };
    const std::vector<Case> cases = {
        {"field appended twice, other case",
         [&] { polis->AppendField(polis->CreateField("NUMMER", field_type::kText, 5)); },
         failures::kDuplicateField},
        {"key field appended twice",
         [&] { polis->AppendField(polis->CreateField("id_owner", field_type::kLong, 4)); },
         failures::kDuplicateField},
        {"auto-increment appended to the table",
         [&] {
             auto field = polis->CreateField("Teller", field_type::kLong, 4);
             field->SetAttributes(17);
             polis->AppendField(field);
         },
         failures::kOperationNotSupported},
        {"table made twice, other case", [&] { makeOnly("POLIS"); }, failures::kTableExists},
        {"name of a view", [&] { makeOnly("uitzicht"); }, failures::kTableExists},
        {"name of an index", [&] { makeOnly("Register"); }, failures::kInvalidArgument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf(c.action), c.failure);
    }
    EXPECT_EQ(failureOf([&] { db().TableDefs("Uitzicht"); }), failures::kItemNotFound);
    EXPECT_EQ(failureOf([&] { db().TableDefs("Register"); }), failures::kItemNotFound);
    EXPECT_EQ(failureOf([&] { polis->Fields("Teller"); }), failures::kItemNotFound);

    // The refusals left the transaction whole: the table is made with the fields accepted.
    addRow(db(), "Polis", {{"Nummer", "1"}});
    ws().CommitTrans(0);
    EXPECT_EQ(fileColumns("Polis"), "Id,Id_Owner,Nummer\n");
    EXPECT_EQ(rowCount("Polis"), 1);
}

TEST_F(DeferredTablesTest, ATableCannotBeMadeWhileAnotherProcessHoldsTheLock) {
    LockHolder holder(dbPath());
    ws().BeginTrans();
    EXPECT_EQ(failureOf([&] { makeGrowingTable(db(), "Polis"); }), failures::kTableLocked);
    EXPECT_EQ(failureOf([&] { db().TableDefs("Polis"); }), failures::kItemNotFound);
    holder.release();
    makeGrowingTable(db(), "Polis", {"Nummer"});
    ws().CommitTrans(0);
    EXPECT_EQ(fileColumns("Polis"), "Id,Id_Owner,Nummer\n");
}

TEST_F(DeferredTablesTest, AFieldAppendedToATableThatHasRowsInTheSameTransactionIsKept) {
    ws().BeginTrans();
    auto polis = makeGrowingTable(db(), "Polis");
    auto rs = db().OpenRecordset("Polis", recordset_type::kTable);
    rs->AddNew();
    rs->Update();
    polis->AppendField(polis->CreateField("Nummer", field_type::kText, 10));
    rs->AddNew();
    rs->SetFieldValue("Nummer", "2");
    rs->Update();
    rs->Close();
    ws().CommitTrans(0);
    auto rows = db().OpenRecordset(
        "SELECT group_concat(Id || ':' || coalesce(Nummer, '-'), ',') AS r FROM Polis",
        recordset_type::kSnapshot);
    EXPECT_EQ(rows->FieldValue("r"), Variant("1:-,2:2"));
    EXPECT_EQ(fileColumns("Polis"), "Id,Id_Owner,Nummer\n");
}

// A disk that is full when the commit must make the table: the commit fails and stores
// nothing, the table is gone after the rollback, and once there is room it is made again.
// The disk is a small tmpfs that the test mounts (as root); without the right, it skips.
class DeferredTablesOnAFullDisk : public SmallDiskTest {
  protected:
};

TEST_F(DeferredTablesOnAFullDisk, TheCommitThatCannotMakeTheTableFailsAndTheTableIsGone) {
    Workspace& ws = *opened_.workspace;
    Database& db = *opened_.database;
    const std::filesystem::path filler = disk_ / "filler";
    {
        FILE* file = std::fopen(filler.c_str(), "wb");
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), file) == block.size() &&
               std::fflush(file) == 0) {
        }
        std::fclose(file);
    }
    ws.BeginTrans();
    auto polis = makeGrowingTable(db, "Polis", {"Nummer"});
    EXPECT_EQ(failureOf([&] { ws.CommitTrans(0); }), failures::kDiskOrNetwork);
    ws.Rollback();
    EXPECT_EQ(failureOf([&] { db.TableDefs("Polis"); }), failures::kItemNotFound);
    EXPECT_EQ(failureOf([&] { polis->Fields("Nummer"); }), failures::kObjectClosed);
    EXPECT_EQ(rowCountIn(disk_ / "vol.db", "Polis"), -1);

    std::filesystem::remove(filler);
    ws.BeginTrans();
    makeGrowingTable(db, "Polis", {"Nummer"});
    addRow(db, "Polis", {{"Nummer", "1"}});
    ws.CommitTrans(0);
    EXPECT_EQ(rowCountIn(disk_ / "vol.db", "Polis"), 1);
    EXPECT_EQ(sqliteShell(disk_ / "vol.db", "PRAGMA integrity_check;").output, "ok\n");
}

TEST_F(DeferredTablesOnAFullDisk, ATableOfATransactionThatSqliteEndedIsGoneWithIt) {
    Workspace& ws = *opened_.workspace;
    Database& db = *opened_.database;
    auto table = db.CreateTableDef("T");
    table->AppendField(table->CreateField("Tekst", field_type::kMemo, 0));
    db.AppendTableDef(table);

    ws.BeginTrans();
    // Opened first, so that rows can be written while the new table is still to be made.
    auto rs = db.OpenRecordset("T", recordset_type::kTable);
    makeGrowingTable(db, "Polis", {"Nummer"});
    const std::string row(100 * 1024, 'x');
    int32_t full = 0;
    for (int saved = 0; full == 0 && saved < 100; ++saved) {
        full = failureOf([&] {
            rs->AddNew();
            rs->SetFieldValue("Tekst", row);
            rs->Update();
        });
    }
    ASSERT_EQ(full, failures::kDiskOrNetwork);
    const int32_t commit = failureOf([&] { ws.CommitTrans(0); });
    if (commit == 0) {
        // SQLite kept the transaction: the table was made with it.
        EXPECT_EQ(rowCountIn(disk_ / "vol.db", "Polis"), 0);
        return;
    }
    // SQLite ended the transaction by itself: the table went with it, and stays gone.
    EXPECT_EQ(commit, failures::kNoTransaction);
    EXPECT_EQ(failureOf([&] { db.TableDefs("Polis"); }), failures::kItemNotFound);
    ws.Rollback();
    ws.BeginTrans();
    rs = db.OpenRecordset("T", recordset_type::kTable);
    rs->AddNew();
    rs->SetFieldValue("Tekst", "klein");
    rs->Update();
    ws.CommitTrans(0);
    EXPECT_EQ(failureOf([&] { db.TableDefs("Polis"); }), failures::kItemNotFound);
    EXPECT_EQ(rowCountIn(disk_ / "vol.db", "Polis"), -1);
    EXPECT_EQ(rowCountIn(disk_ / "vol.db", "T"), 1);
}

}  // namespace
}  // namespace quandrel::testing
