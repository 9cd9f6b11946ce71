// The narrow part of an engine, below the database core (core_database.h): its connection and
// transaction control, its catalog store, its DDL, the statements that write and read a
// table's rows, its queries and its locks. The core holds the tables, fields, relations and
// transaction levels once for every engine and asks the backend only what differs.
//
// Every call may fail with the failure its error mapping gives (common/failure_numbers.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/variant.h"
#include "dbase/definitions.h"

namespace quandrel::dbase {

class CoreTableDef;
struct StoredFile;

// True for the names of the engines' catalogs and of SQLite's own tables: no table of the
// component may be named so (without regard to case), so element names can never reach them.
bool isReservedTableName(std::string_view name);

struct TableRecord {
    std::string name;
    std::vector<FieldProperties> fields;  // in column order
    // How an engine that counts keys itself numbers the auto-increment field: by the catalog's
    // counter (a table an earlier version of the component made), or by the column's own
    // default (an identity column of the component's, or a table made elsewhere), which may be
    // GENERATED ALWAYS.
    bool countedKey = false;
    bool identityAlways = false;
};

// A table of the store: its record when the store reads it along with the name at no extra
// cost, else only the name (the core then reads the record when the table is first asked for).
struct TableEntry {
    std::string name;
    std::optional<TableRecord> record;
};

// What a catalog in memory was read from: when either changed, so did the schema.
struct CatalogVersions {
    std::string schema;   // the engine's own mark of its tables and columns
    int64_t catalog = 0;  // the catalog's own counter (also relations, which are rows only)
    friend bool operator==(const CatalogVersions&, const CatalogVersions&) = default;
};

// The engine's own catalog in the database (tables "MSys..."): what the engine's schema does
// not hold of fields and relations, the version counter that every catalog change raises, and
// the journal. Its tables are made on the first change, within the transaction of that change.
class CatalogStore {
  public:
    virtual ~CatalogStore() = default;

    // Reading; `catalogTablesExist` as tablesExist() answered within the same read.
    virtual bool tablesExist() = 0;
    virtual std::vector<TableEntry> readTables(bool catalogTablesExist) = 0;
    virtual std::optional<TableRecord> readTable(const std::string& name) = 0;
    virtual std::vector<RelationRecord> readRelations(bool catalogTablesExist) = 0;
    virtual CatalogVersions readVersions(bool catalogTablesExist) = 0;

    // Writing, within the caller's write transaction. Every change raises the counter.
    virtual void createTables() = 0;
    virtual void recordNewTable(const TableRecord& table) = 0;
    virtual void recordField(std::string_view table, const FieldProperties& field) = 0;
    virtual void recordRelation(const RelationRecord& relation) = 0;
    virtual void raiseVersion() = 0;

    // The journal, once tablesExist() answered true.
    virtual std::optional<std::string> journalEntry(const std::string& key) = 0;
    virtual void writeJournalEntry(const std::string& key, const std::string& value) = 0;
    virtual void removeJournalEntry(const std::string& key) = 0;
    virtual std::vector<std::pair<std::string, std::string>> journalEntries(
        const std::string& prefix) = 0;

    // The stored files (MSysStoredFiles, engine.h's StoredFile), once tablesExist() answered
    // true. createTables makes their table too; createStoredFiles makes it in a catalog of an
    // earlier version, within the caller's write transaction.
    virtual bool storedFilesExist() = 0;
    virtual void createStoredFiles() = 0;
    virtual void writeStoredFile(const StoredFile& file) = 0;
    // Which of them storedFiles answers.
    enum class StoredFilesQuery {
        EndedSince,      // ended at or after `endedSince`, oldest first
        LastPerMachine,  // each machine's last
        SchemaMade,      // those whose store made some of the schema, oldest first
    };
    virtual std::vector<StoredFile> storedFiles(StoredFilesQuery which,
                                                const std::string& endedSince) = 0;

    // Before the catalog is read again: what the store keeps prepared may refer to tables gone.
    virtual void forgetStatements() {}
};

// The statements that write and read one table's rows, kept while its fields stay as they are.
class TableStatements {
  public:
    virtual ~TableStatements() = default;
    // Inserts a row with the values of the fields marked in `assigned` (in the table's field
    // order); answers the value its auto-increment field was numbered with, when it has one. A
    // value not marked is no part of the row (it may hold an earlier row's) and is never read.
    virtual std::optional<Variant> insert(const std::vector<Variant>& values,
                                          const std::vector<bool>& assigned) = 0;
    // Inserts a row as insert does, or, within a transaction, holds it back to send it with
    // others (Backend::sendRows): its key is then told before the row is sent, and a refusal
    // comes later, as failures::RowRefused.
    virtual std::optional<Variant> insertBatched(const std::vector<Variant>& values,
                                                 const std::vector<bool>& assigned) {
        return insert(values, assigned);
    }
    // The values of the table's last row, or nothing when it has no rows.
    virtual std::optional<std::vector<Variant>> lastRow() = 0;
};

// The inserts of a table, one for each set of fields a row assigns: rows of one file mostly
// assign the same fields, so the last one used is found without a look-up.
template <typename InsertT>
class InsertCache {
  public:
    template <typename MakeT>
    InsertT& get(const std::vector<bool>& assigned, MakeT&& make) {
        if (last_ && last_->first == assigned)
            return last_->second;
        auto found = inserts_.find(assigned);
        if (found == inserts_.end()) {
            // Enough for the shapes of rows one table meets; beyond it they are made anew.
            if (inserts_.size() >= 64)
                inserts_.clear();
            found = inserts_.emplace(assigned, make()).first;
        }
        last_ = &*found;
        return found->second;
    }

  private:
    std::unordered_map<std::vector<bool>, InsertT> inserts_;
    std::pair<const std::vector<bool>, InsertT>* last_ = nullptr;
};

// The rows of a read-only query.
class QueryRows {
  public:
    virtual ~QueryRows() = default;
    virtual const std::vector<std::string>& columns() const = 0;
    // The first row (or the last), nothing when there are none.
    virtual std::optional<std::vector<Variant>> row(bool last) = 0;
};

// A consistent view of the database while the catalog is read, for as long as it lives.
class ReadScope {
  public:
    virtual ~ReadScope() = default;
};

class Backend {
  public:
    virtual ~Backend() = default;

    // --- transactions ---
    // Runs transaction control of the core's (SAVEPOINT, RELEASE SAVEPOINT, ROLLBACK TO
    // SAVEPOINT, COMMIT, ROLLBACK), statement by statement.
    virtual void exec(const std::string& sql) = 0;
    // The same for undoing after a failure: never throws.
    virtual void execQuietly(const std::string& sql) noexcept = 0;
    // Begins a transaction that writes, holding the engine's write lock (3261 when another
    // writer holds it past the wait).
    virtual void beginWrite() = 0;
    // Before the transaction begun by beginWrite changes the schema. An engine whose writers
    // share the write lock until one changes the schema takes it for itself here: waiting for
    // the others when the transaction is the change's own (`ownTransaction`), else only trying,
    // and failing with TransactionRetry when it cannot have it now.
    virtual void beforeSchemaChange(bool /*ownTransaction*/) {}
    // False once the engine ended the transaction the core began (a full disk, a lost session).
    virtual bool transactionOpen() = 0;
    // Why a lost transaction is lost, for the failures that follow it.
    virtual std::string lostTransactionText() const = 0;
    // After the outermost level was rolled back.
    virtual void afterRollback() noexcept {}
    // Whether the write lock covers the whole database: a table-type recordset opened outside
    // a transaction then takes it once to see that no one else holds it.
    virtual bool lockIsDatabaseWide() const { return false; }
    // Takes the rows of `table` for this transaction (`levelsOpen` 0: outside one, only tried).
    virtual void lockRows(const std::string& /*table*/, int /*levelsOpen*/) {}
    // The locks taken from level `fromLevel` on are let go; a released level's pass to the one
    // below.
    virtual void forgetLocks(int /*fromLevel*/) {}
    virtual void keepLocks(int /*releasedLevel*/) {}
    // A consistent view for reading the catalog outside a transaction, or none.
    virtual std::unique_ptr<ReadScope> readScope() { return nullptr; }

    // --- catalog and DDL ---
    virtual CatalogStore& catalog() = 0;
    // Fails with 3125 when the engine cannot keep `name` (beyond names.h's rules).
    virtual void checkName(const std::string& /*name*/, const char* /*source*/) const {}
    virtual void createTable(const std::string& table,
                             const std::vector<FieldProperties>& fields) = 0;
    virtual void addColumn(const std::string& table, const FieldProperties& field) = 0;
    // Whether tables appended within a transaction are made only when first needed, in one
    // CREATE TABLE with every field appended since; the checks fail as that statement would.
    virtual bool defersTables() const { return false; }
    virtual void checkTable(const std::string& /*table*/,
                            const std::vector<FieldProperties>& /*fields*/) {}
    virtual void checkDeferredField(const CoreTableDef& /*table*/,
                                    const FieldProperties& /*field*/) {}

    // --- rows and queries ---
    virtual std::unique_ptr<TableStatements> tableStatements(const CoreTableDef& table) = 0;
    // Sends the rows held back (TableStatements::insertBatched); fails with the refusal of one.
    virtual void sendRows() {}
    virtual std::string selectAll(const std::string& table) const = 0;
    // Runs a query of the host's (one SELECT, reading the component's tables only).
    virtual std::unique_ptr<QueryRows> openQuery(const std::string& sql,
                                                 const std::string& subject) = 0;

    // Database::ClaimName.
    virtual std::unique_ptr<NameClaim> claimName(const std::string& name) = 0;
    // The claim of `name`, and the read of the journal's entry `journalKey` after it ("" for
    // none), go with the next beginWrite; claimName then answers the claim taken so, and the
    // store's journalEntry the entry read. False, with nothing asked, for an engine that gains
    // nothing by it (a begin that takes a lock too early).
    virtual bool claimWithNextBegin(const std::string& /*name*/,
                                    const std::string& /*journalKey*/) {
        return false;
    }
    // Lets go of what claimWithNextBegin asked for, and of the claim if it was had, when the
    // begin failed.
    virtual void dropClaimAhead() noexcept {}

    // The files on this machine that hold the database.
    virtual std::vector<std::string> localFiles() const { return {}; }
    // Lets go of the store and the connection; nothing is asked of the backend afterwards.
    virtual void close() noexcept = 0;
};

}  // namespace quandrel::dbase
