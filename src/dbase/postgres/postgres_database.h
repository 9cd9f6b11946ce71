// A database of the PostgreSQL engine: one session, the catalog in memory, and the part of the
// workspace transaction that lies in this database.
//
// Transactions. The workspace counts its open levels; this database opens them on the server
// only when an operation writes: BEGIN and the component's writer lock for the first (then the
// catalog is read again when anyone changed it meanwhile), a savepoint for each nested one. An
// operation of several statements runs under a savepoint of its own, so a refused operation
// leaves nothing half done; outside a workspace transaction it is a transaction of its own.
// When the session is lost, so is the workspace transaction: every later write and the commit
// fail until the caller rolls back, which also connects again.
//
// Catalog. Tables, fields and relations are kept in memory and read again whenever the
// database's catalog may differ: after a rollback that took back a change, when another
// session changed it, or after a lost transaction. Table definitions handed out stay valid
// across a reload as long as their table exists.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/definitions.h"
#include "dbase/engine.h"
#include "dbase/names.h"
#include "dbase/postgres/catalog_store.h"
#include "dbase/postgres/connection.h"
#include "dbase/postgres/postgres_engine.h"
#include "dbase/relation_catalog.h"
#include "dbase/transaction_workspace.h"

namespace quandrel::dbase::postgres {

class PostgresTableDef;

class PostgresDatabase final : public Database,
                               public std::enable_shared_from_this<PostgresDatabase> {
  public:
    static std::shared_ptr<PostgresDatabase> open(std::unique_ptr<Connection> connection,
                                                  Options options,
                                                  std::shared_ptr<TransactionState> transaction);
    ~PostgresDatabase() override;

    const std::string& Name() const override { return name_; }
    std::shared_ptr<TableDef> TableDefs(std::string_view name) override;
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
    void Close() override;
    // Close, for a database that may be closed already (the workspace closing its databases).
    void close();

    // For the engine's table definitions and recordsets.
    Connection& connection();
    const std::string& schema() const { return store_->schema(); }
    void checkOpen() const;
    // True while a level of the workspace transaction is open on the server.
    bool inServerTransaction() const { return levelsOpen_ > 0; }
    // The table of that name; nullptr when there is none (reserved names included).
    std::shared_ptr<PostgresTableDef> findTable(std::string_view name) const;
    // Adds a field to an existing table (ALTER TABLE and the catalog, as one operation).
    void addField(PostgresTableDef& table, const std::shared_ptr<FieldDefinition>& field);
    // Before a row is written: the workspace transaction is open on the server.
    void prepareRowWrite();
    // After a statement failed: notices a transaction that ended with its session.
    void noticeEndedTransaction();

    // For the workspace: ends the innermost level `level` (1 the outermost) in this database.
    void commitLevel(int level);
    void rollbackLevel(int level);

  private:
    class WriteOperation;

    PostgresDatabase(std::unique_ptr<Connection> connection, Options options,
                     std::shared_ptr<TransactionState> transaction);
    bool inWorkspaceTransaction() const { return transaction_->depth > 0; }
    void openTransactionLevels();
    void beginServerTransaction();
    void takeWriterLock();
    void lockRows(const PostgresTableDef& table);
    void refreshIfStale();
    void reloadCatalog();
    void ensureCatalogTables();
    void noteCatalogChange();
    // The versions of the catalog after a change of this database's own, when they are to be
    // read now.
    std::optional<CatalogVersions> versionsAfterChange();
    void forgetLevels(int fromLevel);
    [[noreturn]] void raiseLostTransaction() const;

    std::string name_;
    std::unique_ptr<Connection> connection_;
    Options options_;
    std::shared_ptr<TransactionState> transaction_;
    std::optional<CatalogStore> store_;

    NameMap<std::shared_ptr<PostgresTableDef>> tables_;
    RelationCatalog relations_;
    std::optional<CatalogVersions> versions_;  // none: read again at the next look
    bool catalogTablesExist_ = false;
    // Tables whose rows this transaction holds, with the level that took them.
    NameMap<int> lockedTables_;

    int levelsOpen_ = 0;             // levels of the workspace transaction open on the server
    bool catalogChanged_ = false;    // the open transaction changed the catalog
    bool versionsOutdated_ = false;  // ... and the versions are to be read before the commit
    bool transactionLost_ = false;   // the transaction ended with its session
    bool closed_ = false;
};

}  // namespace quandrel::dbase::postgres
