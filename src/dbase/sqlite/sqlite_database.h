// A database of the SQLite engine: one connection, the catalog in memory, and the part of the
// workspace transaction that lies in this file.
//
// Transactions. The workspace counts its open levels; this database opens them in SQLite only
// when an operation needs the file: BEGIN IMMEDIATE for the first (taking the write lock, and
// reloading the catalog when another connection changed the schema meanwhile), a savepoint
// for each nested one. An operation of several statements runs under a savepoint of its own,
// so a refused operation leaves nothing half done; outside a workspace transaction it is a
// transaction of its own. When SQLite ends a transaction by itself (a full disk, an I/O
// failure), the workspace transaction is lost: every later write and the commit fail until
// the caller rolls back.
//
// Catalog. Tables, fields and relations are kept in memory and reloaded whenever the file's
// catalog may differ: after a rollback that took back a change, when another connection
// changed it, or after a lost transaction. Table definitions handed out stay valid across a
// reload as long as their table exists. Only the names of the tables are read when the file is
// opened or reloaded; a table's fields are read when it is first asked for, and the relations
// when one first is, so that a file with many tables opens in about the time SQLite itself
// takes to read its schema.
//
// Deferred tables. SQLite reads its whole schema again after every ALTER TABLE, so a file that
// brings many new tables, each made with one field and given the others one by one, would
// cost time in the square of their number. A table appended within a workspace transaction is
// therefore made in the file only when something first needs it there: a recordset on it or
// any query, a deeper transaction level, the commit; then in one CREATE TABLE with every field
// appended to it since. Until then it lives in the catalog in memory. What SQLite would refuse
// is refused at the append itself: the table with its first fields is prepared then, and each
// field appended later is prepared on its own (the whole statement again would cost time in
// the square of the table's fields), with the column limit counted. A rollback of its level
// takes it back like any other change.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dbase/definitions.h"
#include "dbase/engine.h"
#include "dbase/names.h"
#include "dbase/relation_catalog.h"
#include "dbase/sqlite/catalog_store.h"
#include "dbase/sqlite/connection.h"
#include "dbase/transaction_workspace.h"

namespace quandrel::dbase::sqlite {

class SqliteTableDef;

class SqliteDatabase final : public Database, public std::enable_shared_from_this<SqliteDatabase> {
  public:
    static std::shared_ptr<SqliteDatabase> open(std::string name,
                                                std::shared_ptr<Connection> connection,
                                                std::shared_ptr<TransactionState> transaction);
    ~SqliteDatabase() override;

    const std::string& Name() const override { return name_; }
    std::shared_ptr<TableDef> TableDefs(std::string_view name) override;
    std::shared_ptr<TableDef> FindTableDef(std::string_view name) override;
    std::shared_ptr<TableDef> CreateTableDef(const std::string& name) override;
    void AppendTableDef(const std::shared_ptr<TableDef>& tableDef) override;
    int32_t RelationCount() override;
    std::shared_ptr<Relation> RelationAt(int32_t index) override;
    std::shared_ptr<Relation> Relations(std::string_view name) override;
    std::shared_ptr<Relation> CreateRelation(const std::string& name, const std::string& table,
                                             const std::string& foreignTable,
                                             int32_t attributes) override;
    void AppendRelation(const std::shared_ptr<Relation>& relation) override;
    std::shared_ptr<Recordset> OpenRecordset(std::string_view source, int32_t type) override;
    std::optional<std::string> JournalEntry(const std::string& key) override;
    void WriteJournalEntry(const std::string& key, const std::string& value) override;
    void RemoveJournalEntry(const std::string& key) override;
    std::vector<std::string> LocalFiles() const override;
    void Close() override;
    // Close, for a database that may be closed already (the workspace closing its databases).
    void close();

    // For the engine's table definitions and recordsets.
    Connection& connection();
    void checkOpen() const;
    // The table of that name; nullptr when there is none (reserved names included).
    std::shared_ptr<SqliteTableDef> findTable(std::string_view name);
    // Adds a field to an appended table: ALTER TABLE and the catalog, as one operation, or to
    // the CREATE TABLE of a deferred table.
    void addField(SqliteTableDef& table, const std::shared_ptr<FieldDefinition>& field);
    // Before a row is written: the workspace transaction holds the write lock.
    void prepareRowWrite();
    // After a statement failed: notices a transaction that SQLite ended by itself.
    void noticeEndedTransaction();

    // For the workspace: ends the innermost level `level` (1 the outermost) in this file.
    void commitLevel(int level);
    void rollbackLevel(int level);

  private:
    class WriteOperation;
    class ReadSnapshot;

    SqliteDatabase(std::string name, std::shared_ptr<Connection> connection,
                   std::shared_ptr<TransactionState> transaction);
    bool inWorkspaceTransaction() const { return transaction_->depth > 0; }
    void openTransactionLevels();
    void takeWriteLock();
    void refreshIfStale();
    void reloadCatalog();
    // The table's definition, read from the file at the first look; nullptr when there is none.
    std::shared_ptr<SqliteTableDef> loadedTable(
        NameMap<std::shared_ptr<SqliteTableDef>>::iterator entry);
    // The relations, read from the file at the first look.
    RelationCatalog& relations();
    void ensureCatalogTables();
    void noteCatalogChange();
    Statement prepareCreateTable(const std::string& table,
                                 const std::vector<FieldProperties>& fields);
    // Makes the tables in the file and records them in the catalog, within the caller's
    // operation.
    CatalogVersions createTablesInFile(const std::vector<std::shared_ptr<SqliteTableDef>>& tables);
    void appendDeferredTable(const std::shared_ptr<SqliteTableDef>& table,
                             const std::vector<FieldProperties>& fields);
    bool isDeferred(const SqliteTableDef& table) const;
    // Fails when the field cannot be added to the table (3078, 3191, 3251).
    void checkNewField(const SqliteTableDef& table, const FieldProperties& field) const;
    // Fails as SQLite would fail the deferred table's CREATE TABLE with the field appended.
    void checkDeferredField(const SqliteTableDef& table, const FieldProperties& field);
    // Makes the deferred tables in the file, in the level they belong to.
    void createDeferredTables();

    std::string name_;
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<TransactionState> transaction_;
    CatalogStore store_;

    // Every table of the file by name, spelled as the file spells it; nullptr until it is read.
    NameMap<std::shared_ptr<SqliteTableDef>> tables_;
    // Tables not yet in the file, in the order they were appended; they belong to the innermost
    // level open in SQLite.
    std::vector<std::shared_ptr<SqliteTableDef>> deferredTables_;
    std::unordered_set<const SqliteTableDef*> deferred_;
    RelationCatalog relations_;
    bool relationsRead_ = false;
    CatalogVersions versions_;
    bool catalogTablesExist_ = false;

    int levelsOpen_ = 0;            // levels of the workspace transaction open in SQLite
    bool catalogChanged_ = false;   // the open transaction changed the catalog
    bool transactionLost_ = false;  // SQLite ended the transaction by itself
    bool closed_ = false;
};

}  // namespace quandrel::dbase::sqlite
