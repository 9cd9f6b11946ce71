// The narrow part of an engine, below the database core (core_database.h): its connection and
// transaction control, its catalog statements and the reading of its own schema (under the one
// catalog store, catalog_store.h), its DDL, the statements that write and read a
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

class CatalogStore;
class CoreTableDef;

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

// What a column's type is, as far as a field of it is concerned.
enum class ColumnKind { Integer, Real, Other };

// The field of a column made outside the component: a Long, a Double or a Memo by its kind,
// auto-increment when the column numbers itself (`numbered`); no size, and zero-length text
// allowed, since nothing says otherwise.
FieldProperties foreignField(std::string name, ColumnKind kind, bool required, bool numbered);

// A column as the engine's own schema has it.
struct SchemaColumn {
    // The field it is when the catalog does not know it (a column made outside the component).
    FieldProperties field;
    // An auto-increment field of it is numbered by the column itself (SQLite's row number, an
    // identity column), not by the catalog's counter.
    bool numbersItself = true;
    bool identityAlways = false;  // numbered by an identity GENERATED ALWAYS
};

// A table of the engine's schema: its columns in order when they were read with it.
struct SchemaTable {
    std::string name;
    std::optional<std::vector<SchemaColumn>> columns;
};

// The reading of the engine's own schema, under the catalog store (catalog_store.h): which
// tables there are and their columns, a mark that moves when they change, and the making of the
// catalog's own tables in the engine's types.
class CatalogSchema {
  public:
    virtual ~CatalogSchema() = default;
    // Whether the catalog's tables exist ("MSysCatalog"), and among them the stored files'.
    virtual bool catalogTablesExist() = 0;
    virtual bool storedFilesExist() = 0;
    // Every table, the catalog's included, with its columns when they come at no extra cost.
    virtual std::vector<SchemaTable> tables() = 0;
    // The table `name` (without regard to case) with its columns, or nothing when there is none.
    virtual std::optional<SchemaTable> table(const std::string& name) = 0;
    // A statement that answers one value, the engine's mark of its tables and columns; the
    // dialect's schema is its parameter 1 when there is one. It may stand as a value in a SELECT,
    // so that the mark and the catalog's counter are read by one statement.
    virtual std::string markSql() const = 0;
    // Make the catalog's tables, the stored files' with them; or the stored files' alone, in a
    // catalog of an earlier version. Within the caller's write transaction.
    virtual void createTables() = 0;
    virtual void createStoredFiles() = 0;
};

// The words in which the engines' SQL of the catalog differs.
struct CatalogDialect {
    // The schema the catalog's tables are in, "" for none.
    std::string schema;
    char parameterMark = '?';  // a parameter is this mark and its number: ?1, $1
    // How a row replaces the one of the same key: SQLite's INSERT OR REPLACE, or an insert
    // that updates the other columns ON CONFLICT of the key.
    enum class Upsert { ReplaceRow, UpdateOnConflict };
    Upsert upsert = Upsert::ReplaceRow;
    // Names (of tables, fields, relations) are found by a key column of their own holding
    // nameKey (table_key, field_key, name_key, relation_key), else by the name's own column,
    // which compares without regard to case.
    bool keyColumns = false;
    // The column that orders the relations as they were made.
    std::string madeOrder = "rowid";
};

// A statement of the engine's catalog, prepared once and run many times: its values bound in
// the order of their positions (1, 2, ...), then its rows read one by one. A failure throws the
// failure the engine's error mapping gives, naming the subject a step or run is given.
class CatalogStatement {
  public:
    virtual ~CatalogStatement() = default;
    virtual void bindNull(int index) = 0;
    virtual void bindInteger(int index, int64_t value) = 0;
    virtual void bindBoolean(int index, bool value) = 0;
    virtual void bindText(int index, std::string_view text) = 0;
    // Null, a number or a text, as the value holds it.
    virtual void bindValue(int index, const Variant& value) = 0;
    // Runs the statement (at the first step after its values were bound) and moves to its next
    // row: true on a row, false when there are no more.
    virtual bool step(std::string_view subject = {}) = 0;
    // Runs a statement that answers no rows.
    virtual void run(std::string_view subject = {}) = 0;
    // Runs it as run does, or, within a transaction, holds it back to go to the database with
    // the next statement (the commit): for a write whose answer nobody waits for. A refusal then
    // comes later, as failures::RowRefused.
    virtual void send() { run(); }
    // Runs it as run does, or, within a transaction, holds it back to go to the database with
    // the next statement: for a write of a schema change. A refusal is thrown by the call that
    // sends it, as run would throw it.
    virtual void runWithNext(std::string_view subject = {}) { run(subject); }
    // Ready to be bound and run again; never throws.
    virtual void reset() noexcept = 0;

    virtual bool isNull(int column) const = 0;
    virtual int64_t integer(int column) const = 0;
    virtual bool boolean(int column) const = 0;
    virtual std::string text(int column) const = 0;
    virtual Variant value(int column) const = 0;
};

// How often a catalog statement runs: at every file (kept ready in the database, where an
// engine can), or seldom (at a change of the schema, a read of the whole catalog).
enum class StatementUse { EveryFile, Seldom };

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

// The SQL that undoes the work of the savepoint `name` and releases it, as both engines speak it
// (Backend::rollbackToSavepoint).
inline std::string rollbackToSavepointSql(const std::string& name) {
    return "ROLLBACK TO SAVEPOINT " + name + "; RELEASE SAVEPOINT " + name;
}

class Backend {
  public:
    virtual ~Backend() = default;

    // --- transactions ---
    // Begins a transaction that writes, holding the engine's write lock (3261 when another
    // writer holds it past the wait).
    virtual void beginWrite() = 0;
    // The levels within it: each a savepoint of the core's naming, made, released (its work
    // kept by the level around it) or rolled back to and released (its work undone).
    virtual void makeSavepoint(const std::string& name) = 0;
    virtual void releaseSavepoint(const std::string& name) = 0;
    virtual void rollbackToSavepoint(const std::string& name) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // The same two for undoing after a failure: they never throw.
    virtual void rollbackToSavepointQuietly(const std::string& name) noexcept = 0;
    virtual void rollbackQuietly() noexcept = 0;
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
    // A statement of the catalog (catalog_store.h), `source` naming where its failures arise.
    virtual std::unique_ptr<CatalogStatement> prepare(const std::string& sql, const char* source,
                                                      StatementUse use) = 0;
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
    virtual const std::vector<std::string>& localFiles() const { return noLocalFiles(); }
    // Lets go of the store and the connection; nothing is asked of the backend afterwards.
    virtual void close() noexcept = 0;
};

}  // namespace quandrel::dbase
