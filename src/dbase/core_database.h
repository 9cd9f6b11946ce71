// The database of every engine: the catalog in memory (tables, fields, relations), the part of
// the workspace transaction that lies in this database, the write operations, the journal and
// the recordsets, over the engine's backend (backend.h).
//
// Transactions. The workspace counts its open levels; this database opens them in the engine
// only when an operation needs it: the backend's write transaction for the first (taking the
// write lock, then reading the catalog again when anyone changed it meanwhile), a savepoint for
// each nested one. An operation of several statements runs under a savepoint of its own, so a
// refused operation leaves nothing half done; outside a workspace transaction it is a
// transaction of its own. When the engine ends a transaction by itself (a full disk, a lost
// session), the workspace transaction is lost: every later write and the commit fail until the
// caller rolls back.
//
// Catalog. Tables, fields and relations are kept in memory and read again whenever the
// database's catalog may differ: after a rollback that took back a change, when another
// connection changed it, or after a lost transaction. Table definitions handed out stay valid
// across a reload as long as their table exists. A table's fields are read when it is first
// asked for unless the store reads them along with the names, and the relations when one first
// is. Within a workspace transaction nobody else changes the catalog (the write lock is held):
// its versions are read once, before the commit, instead of after every change.
//
// Deferred tables (for a backend that defers them). A table appended within a workspace
// transaction is made only when something first needs it: a recordset on it or any query, a
// deeper transaction level, the commit; then in one CREATE TABLE with every field appended to
// it since. Until then it lives in the catalog in memory. What the engine would refuse is
// refused at the append itself (the backend's checks). A rollback of its level takes it back
// like any other change.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dbase/backend.h"
#include "dbase/core_table_def.h"
#include "dbase/definitions.h"
#include "dbase/engine.h"
#include "dbase/names.h"
#include "dbase/owning_database.h"
#include "dbase/relation_catalog.h"

namespace quandrel::dbase {

// The open levels of a workspace transaction, shared by the workspace and its databases.
struct TransactionState {
    int depth = 0;
};

class CoreDatabase : public Database,
                     public OwningDatabase,
                     public std::enable_shared_from_this<CoreDatabase> {
  public:
    CoreDatabase(std::string name, std::unique_ptr<Backend> backend,
                 std::shared_ptr<TransactionState> transaction);
    ~CoreDatabase() override;
    // Reads the catalog; once, right after it is made.
    void load();

    const std::string& Name() const override { return name_; }
    std::shared_ptr<TableDef> TableDefs(std::string_view name) override;
    std::shared_ptr<TableDef> FindTableDef(std::string_view name) override;
    std::shared_ptr<TableDef> CreateTableDef(const std::string& name) override;
    void AppendTableDef(const std::shared_ptr<TableDef>& tableDef) override;
    std::vector<std::string> TableNames() override;
    int32_t RelationCount() override;
    std::shared_ptr<Relation> RelationAt(int32_t index) override;
    std::shared_ptr<Relation> Relations(std::string_view name) override;
    std::shared_ptr<Relation> CreateRelation(const std::string& name, const std::string& table,
                                             const std::string& foreignTable,
                                             int32_t attributes) override;
    void AppendRelation(const std::shared_ptr<Relation>& relation) override;
    std::shared_ptr<Recordset> OpenRecordset(std::string_view source, int32_t type) override;
    std::unique_ptr<RowWriter> OpenRowWriter(std::string_view table) override;
    void SendRows() override;
    std::optional<std::string> JournalEntry(const std::string& key) override;
    void WriteJournalEntry(const std::string& key, const std::string& value) override;
    void RemoveJournalEntry(const std::string& key) override;
    std::vector<std::pair<std::string, std::string>> JournalEntries(
        const std::string& prefix) override;
    void RecordStoredFile(const StoredFile& file) override;
    void PrepareStoredFiles() override;
    std::vector<StoredFile> StoredFilesSince(const std::string& endedSince) override;
    std::vector<StoredFile> LastStoredFiles() override;
    std::vector<StoredFile> SchemaHistory() override;
    std::unique_ptr<NameClaim> ClaimName(const std::string& name,
                                         const std::string& journalKey = {}) override;
    const std::vector<std::string>& LocalFiles() const override { return backend_->localFiles(); }
    void Close() override;
    // Close, for a database that may be closed already (the workspace closing its databases).
    void close();

    // For the table definitions and recordsets (owning_database.h).
    Backend& backend() override { return *backend_; }
    void checkOpen() const override;
    void addField(CoreTableDef& table, const std::shared_ptr<FieldDefinition>& field) override;
    void prepareRowWrite() override;
    void noticeEndedTransaction() override;
    // The table of that name; nullptr when there is none (reserved names included).
    std::shared_ptr<CoreTableDef> findTable(std::string_view name);

    // For the workspace: ends the innermost level `level` (1 the outermost) in this database.
    void commitLevel(int level);
    void rollbackLevel(int level);

  private:
    class WriteOperation;

    bool inWorkspaceTransaction() const { return transaction_->depth > 0; }
    void openTransactionLevels();
    [[noreturn]] void raiseLostTransaction() const;
    void loseTransaction();
    // The table-type recordset's open: the table, with the write lock taken.
    std::shared_ptr<CoreTableDef> tableForRows(std::string_view name);
    void refreshIfStale();
    void refreshOutsideTransaction() {
        if (levelsOpen_ == 0)
            refreshIfStale();
    }
    void reloadCatalog();
    // The table's definition, read at the first look; nullptr when there is none.
    std::shared_ptr<CoreTableDef> loadedTable(
        NameMap<std::shared_ptr<CoreTableDef>>::iterator entry);
    // The relations, read at the first look.
    RelationCatalog& relations();
    // Before a change of the schema, within its write transaction: the backend takes what lets
    // it change the schema (Backend::beforeSchemaChange).
    void prepareSchemaChange();
    void ensureCatalogTables();
    // Within a write operation: the catalog's tables and the stored files' among them.
    void ensureStoredFilesTable();
    // Whether the catalog tables, and with them the journal, exist.
    bool journalExists();
    void noteCatalogChange();
    // A change of the catalog's, within the caller's operation.
    void raiseVersion();
    // Commits an operation that changed the catalog or the journal: the catalog's versions are
    // read now, or within the workspace transaction once, before the commit.
    void commitChange(WriteOperation& operation);
    // Makes the tables and records them in the catalog, within the caller's operation, and
    // commits it (commitChange): an engine may tell a table's refusal only with the commit.
    void createTables(const std::vector<std::shared_ptr<CoreTableDef>>& tables,
                      WriteOperation& operation);
    void appendDeferredTable(const std::shared_ptr<CoreTableDef>& table,
                             const std::vector<FieldProperties>& fields);
    bool isDeferred(const CoreTableDef& table) const { return deferred_.contains(&table); }
    // Fails when the field cannot be added to the table (3078, 3191, 3251).
    void checkNewField(const CoreTableDef& table, const FieldProperties& field) const;
    // Makes the deferred tables, in the level they belong to.
    void createDeferredTables();
    void forgetDeferredTables() {
        deferredTables_.clear();
        deferred_.clear();
    }
    void detachTables();

    std::string name_;
    std::unique_ptr<Backend> backend_;
    std::shared_ptr<TransactionState> transaction_;

    // Every table by name, spelled as the engine spells it; nullptr until it is read.
    NameMap<std::shared_ptr<CoreTableDef>> tables_;
    // Tables not yet made, in the order they were appended; they belong to the innermost level
    // open in the engine.
    std::vector<std::shared_ptr<CoreTableDef>> deferredTables_;
    std::unordered_set<const CoreTableDef*> deferred_;
    RelationCatalog relations_;
    bool relationsRead_ = false;
    std::optional<CatalogVersions> versions_;  // none: read again at the next look
    bool catalogTablesExist_ = false;
    // Seen in the database (never set by a creation that a rollback may take back).
    bool storedFilesSeen_ = false;

    int levelsOpen_ = 0;             // levels of the workspace transaction open in the engine
    bool catalogChanged_ = false;    // the open transaction changed the catalog
    bool versionsOutdated_ = false;  // ... and the versions are to be read before the commit
    bool transactionLost_ = false;   // the engine ended the transaction by itself
    bool closed_ = false;
};

}  // namespace quandrel::dbase
