/*
 * Gives access to one SQLite file through cached table definitions, relations, recordsets and a
 * small journal. The workspace counts its transaction levels in a shared state; SQLite catches up
 * only when a change needs it, level 1 as a real transaction and deeper ones as savepoints.
 * Changes to the schema run inside a WriteOperation and reach the cached members after it commits,
 * so a failure leaves the cache matching the file. Tables appended within a workspace transaction
 * are first held in memory, and are created in the file before a deeper level opens, a recordset
 * reads or the transaction commits. Outside an open level the cached versions are compared with
 * the file before the catalog is used.
 */
#include "dbase/sqlite/sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>

#include "dbase/engine_failures.h"
#include "dbase/names.h"
#include "dbase/relation_checks.h"
#include "dbase/sqlite/ddl.h"
#include "dbase/sqlite/query_recordset.h"
#include "dbase/sqlite/sqlite_table_def.h"
#include "dbase/sqlite/table_recordset.h"

namespace quandrel::dbase::sqlite {
namespace {

constexpr const char* kSource = source::kDatabase;

// Quoted because the name contains a space. Level 1 is the BEGIN itself, so the first savepoint is
// "level 2".
std::string savepointName(int level) {
    return "\"level " + std::to_string(level) + "\"";
}

// Versions no catalog is read from: the next check reloads.
constexpr CatalogVersions kUnknownVersions{-1, -1};

}  // namespace

// One engine operation that writes several statements: under a savepoint within the workspace
// transaction, as a transaction of its own outside one. Undone unless committed.
class SqliteDatabase::WriteOperation {
  public:
    // Both paths end with the write lock held and the catalog refreshed if it was stale, so checks
    // made after construction see what no other connection can change before the commit.
    explicit WriteOperation(SqliteDatabase& database)
        : database_(database), catalogTablesExisted_(database.catalogTablesExist_) {
        if (database.inWorkspaceTransaction()) {
            database.openTransactionLevels();
            beginSavepoint();
        } else {
            database.connection_->exec("BEGIN IMMEDIATE", kSource);
            try {
                // When a constructor throws, the destructor does not run, so the transaction just
                // begun has to be undone here by hand.
                database.refreshIfStale();
            } catch (...) {
                undo();
                throw;
            }
        }
    }
    // Within the innermost level open in SQLite now (there is one), leaving the levels begun
    // since unopened.
    struct InOpenLevel {};
    // Used by createDeferredTables, which openTransactionLevels calls halfway through its loop.
    // The other constructor would call openTransactionLevels again and put the tables in too deep
    // a level.
    WriteOperation(SqliteDatabase& database, InOpenLevel)
        : database_(database), catalogTablesExisted_(database.catalogTablesExist_) {
        beginSavepoint();
    }
    ~WriteOperation() {
        if (!done_)
            undo();
    }
    WriteOperation(const WriteOperation&) = delete;
    WriteOperation& operator=(const WriteOperation&) = delete;

    // If the statement fails, done_ stays false and the destructor still undoes the operation.
    void commit() {
        database_.connection_->exec(savepoint_ ? "RELEASE operation" : "COMMIT", kSource);
        done_ = true;
    }

  private:
    void beginSavepoint() {
        database_.connection_->exec("SAVEPOINT operation", kSource);
        savepoint_ = true;
    }

    // Runs during unwinding, so it calls SQLite directly and ignores the results instead of
    // raising a second error. ROLLBACK TO leaves the savepoint on the stack, hence the RELEASE
    // after it. A plain transaction may already have been ended by SQLite itself after a serious
    // error, which autocommit shows.
    void undo() noexcept {
        sqlite3* db = database_.connection_->handle();
        if (savepoint_) {
            sqlite3_exec(db, "ROLLBACK TO operation; RELEASE operation", nullptr, nullptr, nullptr);
        } else if (!sqlite3_get_autocommit(db)) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        done_ = true;
        // Catalog tables this operation made are gone with it.
        database_.catalogTablesExist_ = catalogTablesExisted_;
        // The error behind this undo may have ended the whole workspace transaction, not just the
        // savepoint; the level count must then be reset.
        database_.noticeEndedTransaction();
    }

    SqliteDatabase& database_;
    const bool catalogTablesExisted_;
    bool savepoint_ = false;
    bool done_ = false;
};

// A consistent view of the file for reading the catalog outside a transaction.
class SqliteDatabase::ReadSnapshot {
  public:
    explicit ReadSnapshot(Connection& connection)
        : connection_(connection), own_(connection.autocommit()) {
        // Inside a transaction the reads are already consistent, and SQLite refuses a nested
        // BEGIN. Only a snapshot that began its own transaction ends it.
        if (own_)
            connection_.exec("BEGIN", kSource);
    }
    ~ReadSnapshot() {
        if (own_)
            sqlite3_exec(connection_.handle(), "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  private:
    Connection& connection_;
    bool own_;
};

std::shared_ptr<SqliteDatabase> SqliteDatabase::open(
    std::string name, std::shared_ptr<Connection> connection,
    std::shared_ptr<TransactionState> transaction) {
    std::shared_ptr<SqliteDatabase> database(
        new SqliteDatabase(std::move(name), std::move(connection), std::move(transaction)));
    // The first load has no definitions to refresh, so it reads the table names and versions but
    // no fields or relations. If it throws, the caller gets no database at all.
    database->reloadCatalog();
    return database;
}

SqliteDatabase::SqliteDatabase(std::string name, std::shared_ptr<Connection> connection,
                               std::shared_ptr<TransactionState> transaction)
    : name_(std::move(name)),
      connection_(std::move(connection)),
      transaction_(std::move(transaction)),
      store_(connection_) {}

SqliteDatabase::~SqliteDatabase() {
    // Callers may still hold definitions, so each one is told that its database is gone. Null
    // entries are names whose definition was never asked for.
    for (auto& [key, table] : tables_) {
        if (table)
            table->detach();
    }
}

void SqliteDatabase::checkOpen() const {
    if (closed_)
        failures::raise(failures::kObjectClosed, kSource, name_ + ": de database is gesloten");
}

Connection& SqliteDatabase::connection() {
    // close() resets the pointer, so the check must come before the dereference. The reference is
    // good only until then.
    checkOpen();
    return *connection_;
}

// --- transactions ---

void SqliteDatabase::openTransactionLevels() {
    // Must come first: with levelsOpen_ still at 2 after SQLite ended the transaction, the loop
    // below would open nothing and later writes would each commit on their own.
    noticeEndedTransaction();
    if (transactionLost_) {
        failures::raise(failures::kNoTransaction, kSource,
                        "de database heeft de transactie na een eerdere fout afgebroken; "
                        "draai de transactie terug");
    }
    // With depth 3 and nothing open, this runs BEGIN IMMEDIATE, then savepoints "level 2" and
    // "level 3". With levelsOpen_ already 3 it does nothing, so calling it before each write costs
    // little.
    while (levelsOpen_ < transaction_->depth) {
        if (levelsOpen_ == 0) {
            connection_->exec("BEGIN IMMEDIATE", kSource);
            // Counted before the refresh, so that if the refresh throws, rollbackLevel(1) still
            // knows there is a transaction to roll back.
            levelsOpen_ = 1;
            refreshIfStale();
        } else {
            // The deferred tables belong to this level: a rollback of the deeper one keeps them.
            createDeferredTables();
            connection_->exec(("SAVEPOINT " + savepointName(levelsOpen_ + 1)).c_str(), kSource);
            ++levelsOpen_;
        }
    }
}

void SqliteDatabase::takeWriteLock() {
    if (inWorkspaceTransaction()) {
        openTransactionLevels();
        return;
    }
    // Outside a transaction the lock is only tried: the empty operation shows that it can be had,
    // refreshes a stale catalog and lets the lock go again.
    WriteOperation probe(*this);
    probe.commit();
}

void SqliteDatabase::prepareRowWrite() {
    checkOpen();
    // Outside a workspace transaction nothing is begun here, and the connection stays in
    // autocommit.
    if (inWorkspaceTransaction())
        openTransactionLevels();
}

// SQLite can roll back a whole transaction by itself, for instance on a full disk. The sign is
// autocommit being on while levels are still counted as open. From then on transactionLost_
// refuses commits and new levels until rollbackLevel(1) clears it.
void SqliteDatabase::noticeEndedTransaction() {
    if (levelsOpen_ == 0 || !connection_->autocommit())
        return;
    levelsOpen_ = 0;
    transactionLost_ = true;
    // Emptied before the reload, so that reloadCatalog no longer sees these tables as deferred,
    // does not find them in the file and detaches their definitions.
    deferredTables_.clear();
    deferred_.clear();
    try {
        reloadCatalog();
    } catch (...) {
        // The error already under way matters more than a failed reload, so this one is swallowed;
        // the impossible versions make the next refreshIfStale try again.
        versions_ = kUnknownVersions;
    }
}

void SqliteDatabase::commitLevel(int level) {
    if (closed_)
        return;
    noticeEndedTransaction();
    if (transactionLost_) {
        failures::raise(failures::kNoTransaction, kSource,
                        "de database heeft de transactie na een eerdere fout afgebroken; "
                        "draai de transactie terug");
    }
    // The level was begun in the workspace but nothing made SQLite open it, so there is nothing to
    // commit. With levelsOpen_ 1, committing levels 3 and 2 does nothing, and level 1 does the
    // real COMMIT.
    if (levelsOpen_ < level)
        return;
    if (level > 1) {
        // RELEASE merges the savepoint into the level around it. Tables still deferred stay so,
        // and now belong to that outer level.
        connection_->exec(("RELEASE " + savepointName(level)).c_str(), kSource);
        levelsOpen_ = level - 1;
        return;
    }
    try {
        createDeferredTables();
        connection_->exec("COMMIT", kSource);
    } catch (...) {
        // What could not be committed is not kept half: the transaction is lost.
        if (!connection_->autocommit())
            sqlite3_exec(connection_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        // Marks the transaction lost and reloads the catalog, so the workspace still has to roll
        // back level 1 before it can write again.
        noticeEndedTransaction();
        throw;
    }
    levelsOpen_ = 0;
    catalogChanged_ = false;
}

void SqliteDatabase::rollbackLevel(int level) {
    if (closed_)
        return;
    noticeEndedTransaction();
    // Deferred tables belong to the innermost open level. If a table was appended in level 1 and
    // level 2 was never opened, rolling back level 2 skips this block and keeps the table.
    if (levelsOpen_ >= level) {
        try {
            if (level > 1) {
                const std::string name = savepointName(level);
                connection_->exec(("ROLLBACK TO " + name + "; RELEASE " + name).c_str(), kSource);
            } else {
                connection_->exec("ROLLBACK", kSource);
            }
        } catch (...) {
            noticeEndedTransaction();
            throw;
        }
        levelsOpen_ = level - 1;
        deferredTables_.clear();
        deferred_.clear();
    }
    // Rolling back an inner level is not enough: the outer levels' work is lost too, so the flag
    // holds until the outermost one is rolled back.
    if (level == 1)
        transactionLost_ = false;
    // The flag does not record which level made the change. While an outer level remains it stays
    // set, because that level's own catalog changes may still be rolled back.
    if (catalogChanged_) {
        reloadCatalog();
        catalogChanged_ = level > 1;
    }
}

// --- catalog ---

void SqliteDatabase::refreshIfStale() {
    // Operations that change the catalog store the versions they leave behind, so this finds a
    // difference after changes by others, not after our own.
    if (store_.readVersions() != versions_)
        reloadCatalog();
}

// Everything is read into locals under one snapshot and the members are changed only afterwards,
// so a read that throws leaves the old catalog in place. Definitions already handed out keep their
// identity: they are refreshed or detached, not replaced.
void SqliteDatabase::reloadCatalog() {
    NameMap<std::shared_ptr<SqliteTableDef>> fresh;
    std::vector<std::pair<std::shared_ptr<SqliteTableDef>, TableRecord>> kept;
    std::vector<std::shared_ptr<SqliteTableDef>> gone;
    std::vector<RelationRecord> relations;
    CatalogVersions versions;
    bool catalogTablesExist;
    {
        ReadSnapshot snapshot(*connection_);
        store_.forgetStatements();
        std::vector<std::string> names = store_.readTableNames();
        fresh.reserve(names.size() + deferredTables_.size());
        // Added first, because emplace does not overwrite: a deferred definition keeps its entry
        // even if the file holds the same name.
        for (const auto& deferred : deferredTables_)
            fresh.emplace(deferred->Name(), deferred);
        for (auto& name : names)
            fresh.emplace(std::move(name), nullptr);
        // Definitions handed out are read again now; the others when they are first asked for.
        for (const auto& [name, table] : tables_) {
            if (!table || isDeferred(*table))
                continue;
            auto now = fresh.find(table->Name());
            std::optional<TableRecord> record;
            // An entry that is already filled belongs to a deferred table, so the older definition
            // of that name goes to the detached ones.
            if (now != fresh.end() && !now->second)
                record = store_.readTable(now->first);
            if (record) {
                now->second = table;
                kept.emplace_back(table, std::move(*record));
            } else {
                gone.push_back(table);
            }
        }
        if (relationsRead_)
            relations = store_.readRelations();
        // Read in the same snapshot as the catalog. Read later, they could already include a
        // change that the names and fields above do not show, and it would go unnoticed.
        versions = store_.readVersions();
        catalogTablesExist = store_.tablesExist();
    }
    for (auto& [table, record] : kept)
        table->refresh(record);
    for (const auto& table : gone)
        table->detach();
    tables_ = std::move(fresh);

    if (relationsRead_)
        relations_.replace(relations);
    versions_ = versions;
    catalogTablesExist_ = catalogTablesExist;
}

// Fills in an entry on first use; later calls return the same object. The definition gets a weak
// pointer, so holding it does not keep the database alive.
std::shared_ptr<SqliteTableDef> SqliteDatabase::loadedTable(
    NameMap<std::shared_ptr<SqliteTableDef>>::iterator entry) {
    if (!entry->second) {
        std::optional<TableRecord> record;
        {
            ReadSnapshot snapshot(*connection_);
            record = store_.readTable(entry->first);
        }
        if (!record)
            return nullptr;  // gone since the names were read: the next check reloads
        entry->second = SqliteTableDef::existing(weak_from_this(), *record);
    }
    return entry->second;
}

RelationCatalog& SqliteDatabase::relations() {
    if (!relationsRead_) {
        std::vector<RelationRecord> records;
        {
            ReadSnapshot snapshot(*connection_);
            records = store_.readRelations();
        }
        relations_.replace(records);
        // Set last, so a failed read is tried again at the next call. Until then reloadCatalog
        // skips the relations altogether.
        relationsRead_ = true;
    }
    return relations_;
}

// Called inside a WriteOperation, whose undo restores the flag. A workspace rollback after the
// commit is covered by noting the change, since the reload asks the file again.
void SqliteDatabase::ensureCatalogTables() {
    if (catalogTablesExist_)
        return;
    store_.createTables();
    catalogTablesExist_ = true;
    noteCatalogChange();
}

void SqliteDatabase::noteCatalogChange() {
    // Outside a workspace transaction the operation commits by itself, and no later rollback can
    // take the change back.
    if (inWorkspaceTransaction())
        catalogChanged_ = true;
}

// Does not check freshness: callers first refresh the catalog or hold an open level.
std::shared_ptr<SqliteTableDef> SqliteDatabase::findTable(std::string_view name) {
    if (isReservedTableName(name))
        return nullptr;
    auto found = tables_.find(name);
    return found == tables_.end() ? nullptr : loadedTable(found);
}

// --- tables and fields ---

std::shared_ptr<TableDef> SqliteDatabase::TableDefs(std::string_view name) {
    auto table = FindTableDef(name);
    if (!table)
        failures::raise(failures::kItemNotFound, kSource, name);
    return table;
}

std::shared_ptr<TableDef> SqliteDatabase::FindTableDef(std::string_view name) {
    checkOpen();
    // With a level open the write lock keeps other connections from changing the catalog. A
    // workspace transaction that has not reached SQLite yet still needs the check.
    if (levelsOpen_ == 0)
        refreshIfStale();
    return findTable(name);
}

std::shared_ptr<TableDef> SqliteDatabase::CreateTableDef(const std::string& name) {
    checkOpen();
    checkName(name, source::kTableDef);
    if (isReservedTableName(name)) {
        failures::raise(failures::kInvalidName, source::kTableDef,
                        "'" + name +
                            "': namen die met MSys of sqlite_ beginnen, zijn "
                            "voorbehouden aan de database");
    }
    // Nothing is written and the name is not compared with existing tables; both happen in
    // AppendTableDef.
    return std::make_shared<SqliteTableDef>(weak_from_this(), name);
}

void SqliteDatabase::AppendTableDef(const std::shared_ptr<TableDef>& tableDef) {
    checkOpen();
    auto table = std::dynamic_pointer_cast<SqliteTableDef>(tableDef);
    if (!table || !table->belongsTo(*this)) {
        failures::raise(failures::kInvalidArgument, kSource,
                        "de tabeldefinitie is niet met CreateTableDef van deze database gemaakt");
    }
    if (table->appended())
        failures::raise(failures::kTableExists, kSource, table->Name());
    const std::vector<FieldProperties> fields = table->fieldProperties();
    if (fields.empty())
        failures::raise(failures::kNoFieldDefined, kSource, table->Name());
    if (std::count_if(fields.begin(), fields.end(),
                      [](const FieldProperties& field) { return field.autoIncrement(); }) > 1) {
        failures::raise(failures::kInvalidArgument, kSource,
                        table->Name() +
                            ": een tabel heeft ten hoogste een automatisch "
                            "oplopend veld");
    }

    if (inWorkspaceTransaction()) {
        appendDeferredTable(table, fields);
        return;
    }
    WriteOperation operation(*this);
    // Looked up only now, because the operation holds the write lock and has refreshed the
    // catalog; an earlier answer could be outdated by another connection.
    if (findTable(table->Name()))
        failures::raise(failures::kTableExists, kSource, table->Name());
    const CatalogVersions versions = createTablesInFile({table});
    operation.commit();

    versions_ = versions;
    table->markAppended();
    // The name can already have an entry without a definition, when the table had vanished by the
    // time it was loaded; that entry is overwritten.
    tables_.insert_or_assign(table->Name(), table);
}

void SqliteDatabase::appendDeferredTable(const std::shared_ptr<SqliteTableDef>& table,
                                         const std::vector<FieldProperties>& fields) {
    // The write lock is taken now, as for any change, so that it is refused at this call.
    openTransactionLevels();
    if (findTable(table->Name()))
        failures::raise(failures::kTableExists, kSource, table->Name());
    // Only prepared, never run: SQLite compiles the statement, so a definition it refuses fails at
    // this call and not at the commit.
    prepareCreateTable(table->Name(), fields);
    // The vector owns the tables and keeps their order; deferred_ holds bare addresses for quick
    // lookup, so the two must be filled and cleared together.
    deferredTables_.push_back(table);
    deferred_.insert(table.get());
    noteCatalogChange();
    table->markAppended();
    tables_.insert_or_assign(table->Name(), table);
}

Statement SqliteDatabase::prepareCreateTable(const std::string& table,
                                             const std::vector<FieldProperties>& fields) {
    return connection_->prepare(createTableSql(table, fields), source::kTableDef, table);
}

CatalogVersions SqliteDatabase::createTablesInFile(
    const std::vector<std::shared_ptr<SqliteTableDef>>& tables) {
    // The fields are taken from the definition at this moment, so those added while the table was
    // deferred are included. One version raise covers the whole batch, and the versions are read
    // after it for the caller to store once committed.
    for (const auto& table : tables) {
        prepareCreateTable(table->Name(), table->fieldProperties())
            .run(source::kTableDef, table->Name());
    }
    ensureCatalogTables();
    for (const auto& table : tables)
        store_.recordNewTable({table->Name(), table->fieldProperties()});
    store_.raiseVersion();
    return store_.readVersions();
}

bool SqliteDatabase::isDeferred(const SqliteTableDef& table) const {
    return deferred_.contains(&table);
}

void SqliteDatabase::createDeferredTables() {
    if (deferredTables_.empty())
        return;
    // Either all deferred tables are created or none. The lists are cleared only after the commit,
    // so after a failure the tables normally remain deferred.
    WriteOperation operation(*this, WriteOperation::InOpenLevel{});
    const CatalogVersions versions = createTablesInFile(deferredTables_);
    operation.commit();
    versions_ = versions;
    deferredTables_.clear();
    deferred_.clear();
}

// Applies to deferred tables as well as those in the file, so whether a field is accepted does not
// depend on when the table happens to be created.
void SqliteDatabase::checkNewField(const SqliteTableDef& table,
                                   const FieldProperties& field) const {
    const std::string label = table.Name() + "." + field.name;
    if (table.detached())
        failures::raise(failures::kTableNotFound, source::kTableDef, table.Name());
    if (table.fieldIndex(field.name) >= 0)
        failures::raise(failures::kDuplicateField, source::kTableDef, label);
    if (field.autoIncrement()) {
        failures::raise(failures::kOperationNotSupported, source::kTableDef,
                        label +
                            ": een automatisch oplopend veld kan alleen met de tabel zelf "
                            "worden gemaakt");
    }
}

void SqliteDatabase::checkDeferredField(const SqliteTableDef& table, const FieldProperties& field) {
    // A limit of -1 asks for the current value without changing it. Normally a CREATE TABLE with
    // just the new field is enough to let SQLite judge it, without compiling all earlier fields
    // again. With a limit of 2000, a table of 2000 fields gives 2001 and takes the full statement.
    const int limit = sqlite3_limit(connection_->handle(), SQLITE_LIMIT_COLUMN, -1);
    if (table.fields().size() + 1 > static_cast<size_t>(limit)) {
        // One column too many: the whole statement, for SQLite's own refusal.
        std::vector<FieldProperties> fields = table.fieldProperties();
        fields.push_back(field);
        prepareCreateTable(table.Name(), fields);
        return;
    }
    prepareCreateTable(table.Name(), {field});
}

void SqliteDatabase::addField(SqliteTableDef& table,
                              const std::shared_ptr<FieldDefinition>& field) {
    checkOpen();
    const FieldProperties& properties = field->properties();
    if (inWorkspaceTransaction()) {
        // Opening a level begun since makes the deferred tables in the file first.
        openTransactionLevels();
        if (isDeferred(table)) {
            checkNewField(table, properties);
            checkDeferredField(table, properties);
            table.addAppendedField(field);
            return;
        }
    }
    WriteOperation operation(*this);
    // Checked under the lock and after any refresh, which may have detached the table or brought
    // in a field of this name.
    checkNewField(table, properties);
    connection_->prepare(addColumnSql(table.Name(), properties), source::kTableDef, table.Name())
        .run(source::kTableDef, table.Name());
    ensureCatalogTables();
    store_.recordField(table.Name(), properties);
    store_.raiseVersion();
    const CatalogVersions versions = store_.readVersions();
    operation.commit();

    versions_ = versions;
    // A workspace rollback then reloads the catalog, which rereads this definition without the new
    // field.
    noteCatalogChange();
    table.addAppendedField(field);
}

// --- relations ---

int32_t SqliteDatabase::RelationCount() {
    checkOpen();
    if (levelsOpen_ == 0)
        refreshIfStale();
    return relations().count();
}

std::shared_ptr<Relation> SqliteDatabase::RelationAt(int32_t index) {
    if (index >= 0)
        RelationCount();  // the database open, and its catalog as fresh as the count's
    return relations().at(index);
}

std::shared_ptr<Relation> SqliteDatabase::Relations(std::string_view name) {
    checkOpen();
    if (levelsOpen_ == 0)
        refreshIfStale();
    auto relation = relations().find(name);
    if (!relation)
        failures::raise(failures::kItemNotFound, kSource, name);
    return relation;
}

std::shared_ptr<Relation> SqliteDatabase::CreateRelation(const std::string& name,
                                                         const std::string& table,
                                                         const std::string& foreignTable,
                                                         int32_t attributes) {
    checkOpen();
    return RelationDefinition::create(name, table, foreignTable, attributes);
}

void SqliteDatabase::AppendRelation(const std::shared_ptr<Relation>& relation) {
    checkOpen();
    auto definition = relationToAppend(relation);
    WriteOperation operation(*this);
    // Made inside the operation, so that the relations and tables it is built from are current and
    // cannot change before the commit.
    const RelationRecord record = relationRecord(*definition, relations(), *this);
    ensureCatalogTables();
    store_.recordRelation(record);
    store_.raiseVersion();
    const CatalogVersions versions = store_.readVersions();
    operation.commit();

    versions_ = versions;
    noteCatalogChange();
    // The relations() call above has already read the existing relations; otherwise a later first
    // read would replace this definition.
    relations_.add(definition);
}

// --- recordsets ---

std::shared_ptr<Recordset> SqliteDatabase::OpenRecordset(std::string_view source, int32_t type) {
    checkOpen();
    switch (type) {
        case recordset_type::kTable: {
            // Besides trying the lock, this refreshes a stale catalog, so the lookup below needs
            // no check of its own.
            takeWriteLock();
            auto table = findTable(source);
            if (!table)
                failures::raise(failures::kTableNotFound, kSource, source);
            // The table found may itself be deferred, and the recordset needs it in the file.
            createDeferredTables();
            return std::make_shared<TableRecordset>(shared_from_this(), table);
        }
        case recordset_type::kDynaset:
        case recordset_type::kSnapshot:
        case recordset_type::kForwardOnly: {
            if (levelsOpen_ == 0)
                refreshIfStale();
            createDeferredTables();  // the query may read any of them
            // The source is either a table name or SQL text: a known name becomes a SELECT of all
            // its columns, and other text goes to SQLite unchanged.
            auto table = findTable(source);
            const std::string sql =
                table ? "SELECT * FROM " + quoteIdentifier(table->Name()) : std::string(source);
            return QueryRecordset::open(shared_from_this(), sql, std::string(source));
        }
        default:
            failures::raise(failures::kInvalidArgument, kSource,
                            "recordsettype " + std::to_string(type));
    }
}

std::vector<std::string> SqliteDatabase::LocalFiles() const {
    // Empty for a database in memory or a temporary one.
    const char* file = sqlite3_db_filename(connection_->handle(), "main");
    if (!file || !*file)
        return {};
    const std::string main = file;
    // The names SQLite gives its companion files, listed whether or not they exist at the moment.
    return {main, main + "-wal", main + "-shm", main + "-journal"};
}

// --- journal ---

std::optional<std::string> SqliteDatabase::JournalEntry(const std::string& key) {
    checkOpen();
    return store_.journalEntry(key);
}

void SqliteDatabase::WriteJournalEntry(const std::string& key, const std::string& value) {
    checkOpen();
    // In a workspace transaction this is only a savepoint, so the entry disappears if the
    // workspace rolls back.
    WriteOperation operation(*this);
    ensureCatalogTables();
    store_.writeJournalEntry(key, value);
    // Making the catalog tables may have altered the versions; keeping the new ones avoids a
    // needless reload.
    const CatalogVersions versions = store_.readVersions();
    operation.commit();
    versions_ = versions;
}

void SqliteDatabase::RemoveJournalEntry(const std::string& key) {
    checkOpen();
    // Without catalog tables there can be no entry, so neither a lock nor a write is needed.
    if (!catalogTablesExist_)
        return;
    WriteOperation operation(*this);
    store_.removeJournalEntry(key);
    operation.commit();
}

// --- closing ---

void SqliteDatabase::Close() {
    // Closing twice through this call raises an error, while close() ignores the second time.
    checkOpen();
    close();
}

void SqliteDatabase::close() {
    if (closed_)
        return;
    // Work not committed by the workspace is dropped. The autocommit test skips the ROLLBACK when
    // SQLite has already ended the transaction.
    if (levelsOpen_ > 0 && !connection_->autocommit())
        sqlite3_exec(connection_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    levelsOpen_ = 0;
    deferredTables_.clear();
    deferred_.clear();
    for (auto& [key, table] : tables_) {
        if (table)
            table->detach();
    }
    tables_.clear();
    relations_.clear();
    relationsRead_ = false;
    // The store was built on the same connection and is closed before the pointer is dropped. The
    // reset gives up only this object's share, so the connection itself lives on while others hold
    // it.
    store_.close();
    connection_.reset();
    closed_ = true;
}

}  // namespace quandrel::dbase::sqlite
