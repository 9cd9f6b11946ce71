/*
 * Keeps one PostgreSQL session, an in-memory copy of its catalog and the server side of a lazily
 * opened workspace transaction in step with one another. A schema change runs inside a
 * WriteOperation: the DDL and the catalog rows are written, the operation commits, and only then
 * do tables_, relations_ or a table definition take the change. While no level is open on the
 * server, lookups compare versions_ with the server and reload on a difference. levelsOpen_ trails
 * transaction_->depth until a write or a table-type recordset catches it up. Once transactionLost_
 * is set, opening levels and committing fail until rollbackLevel(1) clears it.
 */
#include "dbase/postgres/postgres_database.h"

#include <algorithm>

#include "dbase/engine_failures.h"
#include "dbase/names.h"
#include "dbase/postgres/ddl.h"
#include "dbase/postgres/postgres_table_def.h"
#include "dbase/postgres/query_recordset.h"
#include "dbase/postgres/table_recordset.h"
#include "dbase/relation_checks.h"

namespace quandrel::dbase::postgres {
namespace {

constexpr const char* kSource = source::kDatabase;

// Level 2 gives "level 2", with the double quotes because the name holds a space. Level 1 is the
// BEGIN itself, so savepoints start at 2.
std::string savepointName(int level) {
    return "\"level " + std::to_string(level) + "\"";
}

// Gives a quoted literal, 250 becoming '250ms', because SET takes no bound parameters and the
// value has to stand in the SQL text.
std::string milliseconds(std::chrono::milliseconds wait) {
    return "'" + std::to_string(wait.count()) + "ms'";
}

}  // namespace

// One engine operation that writes several statements: under a savepoint within the workspace
// transaction, as a transaction of its own outside one (with the writer lock when it changes
// the schema). Undone unless committed.
class PostgresDatabase::WriteOperation {
  public:
    // If anything here throws, the destructor does not run, so beginServerTransaction rolls back
    // its own BEGIN and savepoint_ is set only once the savepoint exists. Workspace levels that
    // were opened on the way stay open, and levelsOpen_ counts them.
    explicit WriteOperation(PostgresDatabase& database)
        : database_(database), catalogTablesExisted_(database.catalogTablesExist_) {
        Connection& connection = *database.connection_;
        if (database.inWorkspaceTransaction()) {
            database.openTransactionLevels();
            connection.exec("SAVEPOINT operation", kSource);
            savepoint_ = true;
        } else {
            database.beginServerTransaction();
        }
    }
    // Leaving the scope by an exception lands here, so callers need no cleanup of their own; after
    // commit() or a failed commit done_ is set and nothing is undone twice.
    ~WriteOperation() {
        if (!done_)
            undo();
    }
    WriteOperation(const WriteOperation&) = delete;
    WriteOperation& operator=(const WriteOperation&) = delete;

    void commit() {
        try {
            database_.connection_->exec(savepoint_ ? "RELEASE SAVEPOINT operation" : "COMMIT",
                                        kSource);
        } catch (...) {
            undo();
            throw;
        }
        done_ = true;
    }

  private:
    // Runs from the destructor while another exception may be on its way, hence noexcept and the
    // quiet statements: the first failure is the one the caller gets to see.
    void undo() noexcept {
        Connection& connection = *database_.connection_;
        // ROLLBACK TO leaves the savepoint itself in place, so it is released too; otherwise one
        // more "operation" savepoint would stay behind after each refused operation.
        if (savepoint_)
            connection.execQuietly("ROLLBACK TO SAVEPOINT operation; RELEASE SAVEPOINT operation");
        else
            connection.execQuietly("ROLLBACK");
        done_ = true;
        // Catalog tables this operation made are gone with it.
        database_.catalogTablesExist_ = catalogTablesExisted_;
        // Comes after the rollback on purpose: a refused statement puts the transaction block in
        // error, which noticeEndedTransaction would take for a lost transaction. Rolled back to
        // the savepoint, a live session is in a valid block again.
        database_.noticeEndedTransaction();
    }

    PostgresDatabase& database_;
    const bool catalogTablesExisted_;
    bool savepoint_ = false;
    bool done_ = false;
};

std::shared_ptr<PostgresDatabase> PostgresDatabase::open(
    std::unique_ptr<Connection> connection, Options options,
    std::shared_ptr<TransactionState> transaction) {
    // The constructor is private, so make_shared cannot reach it. The catalog is loaded after
    // construction because reloadCatalog hands weak_from_this() to the table definitions, and that
    // is empty until a shared_ptr owns the database.
    std::shared_ptr<PostgresDatabase> database(
        new PostgresDatabase(std::move(connection), options, std::move(transaction)));
    const Result schema = database->connection_->run("SELECT current_schema()", kSource);
    // current_schema() is null when no schema of the search_path exists; without one there is
    // nothing to qualify table names with.
    if (schema.isNull(0, 0)) {
        failures::raise(failures::kInvalidArgument, kSource,
                        database->name_ +
                            ": geen schema om in te werken; maak het schema public of zet "
                            "search_path van de gebruiker");
    }
    database->store_.emplace(*database->connection_, schema.text(0, 0));
    database->reloadCatalog();
    return database;
}

// name_ is declared before connection_ and therefore initialized first, while the connection
// parameter still holds its object. Swapping the two members would read the name through a
// moved-from pointer.
PostgresDatabase::PostgresDatabase(std::unique_ptr<Connection> connection, Options options,
                                   std::shared_ptr<TransactionState> transaction)
    : name_(connection->displayName()),
      connection_(std::move(connection)),
      options_(options),
      transaction_(std::move(transaction)) {}

PostgresDatabase::~PostgresDatabase() {
    // Callers may still hold table definitions through shared pointers; detaching tells those that
    // their database is gone.
    for (auto& [key, table] : tables_)
        table->detach();
}

void PostgresDatabase::checkOpen() const {
    if (closed_)
        failures::raise(failures::kObjectClosed, kSource, name_ + ": de database is gesloten");
}

// The reference lasts only until close(), which destroys the connection, so ask for it again
// rather than keep it.
Connection& PostgresDatabase::connection() {
    checkOpen();
    return *connection_;
}

// --- transactions ---

void PostgresDatabase::raiseLostTransaction() const {
    failures::raise(failures::kNoTransaction, kSource,
                    "de verbinding met de database is met de transactie verloren gegaan; "
                    "draai de transactie terug");
}

// Needs an open transaction: SET LOCAL and the lock both end with it, so there is no unlock
// anywhere. This is the exclusive form of the advisory lock, so sessions that come here pass one
// at a time. With the default options a wait of up to 30000 ms applies to this lock and 250 ms to
// the later ones in the transaction.
void PostgresDatabase::takeWriterLock() {
    // The wait for another writer is longer than that for a lock: its file may take a while.
    connection_->exec("SET LOCAL lock_timeout = " + milliseconds(options_.writerWait) +
                          "; SELECT pg_advisory_xact_lock(" + std::to_string(kWriterLock) +
                          "); SET LOCAL lock_timeout = " + milliseconds(options_.lockWait),
                      kSource);
}

void PostgresDatabase::beginServerTransaction() {
    // Under READ COMMITTED each statement sees what was committed before it started, so the
    // refresh after the wait sees the work of the writer waited for. A snapshot kept for the whole
    // transaction could date from before that wait.
    connection_->exec("BEGIN ISOLATION LEVEL READ COMMITTED READ WRITE", kSource);
    try {
        // The lock comes before the refresh: in the other order a writer could change the catalog
        // between the two and the copy in memory would be stale for the whole transaction.
        takeWriterLock();
        refreshIfStale();
    } catch (...) {
        connection_->execQuietly("ROLLBACK");
        throw;
    }
}

// Brings the server up to the workspace's depth and does nothing when it is there already. With
// depth 3 and levelsOpen_ 0 it sends BEGIN, then savepoints "level 2" and "level 3"; with
// levelsOpen_ 2 only the last. The count goes up after each success, so a failure halfway leaves
// it true to the server.
void PostgresDatabase::openTransactionLevels() {
    // Checked first, because a lost session also leaves levelsOpen_ at 0: without the check a new
    // transaction would begin and commit without the writes made before the loss.
    noticeEndedTransaction();
    if (transactionLost_)
        raiseLostTransaction();
    while (levelsOpen_ < transaction_->depth) {
        if (levelsOpen_ == 0) {
            beginServerTransaction();
            levelsOpen_ = 1;
        } else {
            connection_->exec("SAVEPOINT " + savepointName(levelsOpen_ + 1), kSource);
            ++levelsOpen_;
        }
    }
}

// Outside a workspace transaction nothing is opened here, and a row statement then commits on its
// own.
void PostgresDatabase::prepareRowWrite() {
    checkOpen();
    if (inWorkspaceTransaction())
        openTransactionLevels();
}

void PostgresDatabase::lockRows(const PostgresTableDef& table) {
    // A lock lasts until its transaction ends or the level that took it is rolled back, and both
    // remove the entry here, so a table found in the map needs no second round trip.
    if (lockedTables_.contains(table.Name()))
        return;
    const std::string sql = lockRowsSql(schema(), table.Name());
    if (levelsOpen_ > 0) {
        connection_->run(sql, kSource, table.Name());
        lockedTables_.emplace(table.Name(), levelsOpen_);
        return;
    }
    // Outside a transaction the lock is only tried: nothing holds it afterwards.
    connection_->exec("BEGIN", kSource);
    try {
        connection_->run(sql, kSource, table.Name());
    } catch (...) {
        connection_->execQuietly("ROLLBACK");
        throw;
    }
    connection_->exec("COMMIT", kSource);
}

// PostgreSQL drops the locks taken since a savepoint when it rolls back to it. For fromLevel 2,
// tables taken at level 2 or 3 are forgotten and those of level 1 stay.
void PostgresDatabase::forgetLevels(int fromLevel) {
    std::erase_if(lockedTables_, [&](const auto& entry) { return entry.second >= fromLevel; });
}

void PostgresDatabase::noticeEndedTransaction() {
    if (levelsOpen_ == 0)
        return;
    // Only a live session idle in a valid block passes. A block in error counts as ended too, so
    // after a refused statement roll back to a savepoint before calling this.
    if (connection_->alive() && PQtransactionStatus(connection_->handle()) == PQTRANS_INTRANS) {
        return;
    }
    levelsOpen_ = 0;
    lockedTables_.clear();
    transactionLost_ = true;
    // The catalog in memory may hold changes that went down with the transaction; without versions
    // the next look reads it again.
    versions_.reset();
}

// Levels must end from the innermost outwards, since levelsOpen_ is set to level - 1.
void PostgresDatabase::commitLevel(int level) {
    if (closed_)
        return;
    noticeEndedTransaction();
    if (transactionLost_)
        raiseLostTransaction();
    // The level never reached the server because nothing was written in it, so there is nothing to
    // commit.
    if (levelsOpen_ < level)
        return;
    if (level > 1) {
        connection_->exec("RELEASE SAVEPOINT " + savepointName(level), kSource);
        for (auto& [table, taken] : lockedTables_)
            taken = std::min(taken, level - 1);
        levelsOpen_ = level - 1;
        return;
    }
    try {
        // Read while the writer lock is still held. After the COMMIT another writer could slip in
        // first, and its change would be counted as known although it was never loaded.
        if (versionsOutdated_)
            versions_ = store_->readVersions(catalogTablesExist_);
        connection_->exec("COMMIT", kSource);
    } catch (...) {
        // What could not be committed is not kept half: the transaction is lost.
        connection_->execQuietly("ROLLBACK");
        levelsOpen_ = 0;
        lockedTables_.clear();
        transactionLost_ = true;
        versions_.reset();
        throw;
    }
    levelsOpen_ = 0;
    lockedTables_.clear();
    catalogChanged_ = false;
    versionsOutdated_ = false;
}

// Also the way out of a lost transaction: with levelsOpen_ at 0 no statement is sent, but level 1
// still clears the loss and reconnects.
void PostgresDatabase::rollbackLevel(int level) {
    if (closed_)
        return;
    noticeEndedTransaction();
    if (levelsOpen_ >= level) {
        try {
            if (level > 1) {
                const std::string name = savepointName(level);
                connection_->exec("ROLLBACK TO SAVEPOINT " + name + "; RELEASE SAVEPOINT " + name,
                                  kSource);
            } else {
                connection_->exec("ROLLBACK", kSource);
            }
        } catch (...) {
            noticeEndedTransaction();
            throw;
        }
        forgetLevels(level);
        levelsOpen_ = level - 1;
    }
    if (level == 1) {
        transactionLost_ = false;
        // A session lost with the transaction is had again for the next one.
        connection_->reconnect();
    }
    // Tables, fields or relations added in the levels taken back may still be in memory, so the
    // copy is rebuilt from the server.
    if (catalogChanged_ || !versions_) {
        try {
            reloadCatalog();
        } catch (...) {
            versions_.reset();
        }
        // After an inner rollback the flag stays, since an outer level may have changed the
        // catalog as well and can still be rolled back.
        catalogChanged_ = catalogChanged_ && level > 1;
    }
    if (level == 1)
        versionsOutdated_ = false;
}

// --- catalog ---

void PostgresDatabase::refreshIfStale() {
    if (versions_) {
        try {
            if (store_->readVersions(catalogTablesExist_) == *versions_)
                return;
        } catch (const Failure& failure) {
            // The catalog tables went behind the component's back: read everything again.
            if (failure.number() != failures::kTableNotFound)
                throw;
        }
    }
    reloadCatalog();
}

void PostgresDatabase::reloadCatalog() {
    versions_.reset();
    // The versions first: a change made while the rest is read makes them differ at the next
    // look, so that the catalog is read again then.
    const bool catalogTablesExist = store_->tablesExist();
    const CatalogVersions versions = store_->readVersions(catalogTablesExist);
    std::vector<TableRecord> tables = store_->readTables(catalogTablesExist);
    std::vector<RelationRecord> relations = store_->readRelations(catalogTablesExist);

    // Everything has been read before tables_ is touched, so a failed read leaves the old
    // definitions in place, with versions_ empty to force another try.
    NameMap<std::shared_ptr<PostgresTableDef>> fresh;
    for (const auto& record : tables) {
        if (fresh.contains(record.name))
            continue;  // a name that differs from another only in case: the first one counts
        auto known = tables_.find(record.name);
        if (known != tables_.end()) {
            // The same object is refreshed and carried over, which keeps pointers handed out
            // earlier valid. Taking it out of tables_ means that whatever remains there after the
            // loop no longer exists on the server.
            known->second->refresh(record);
            fresh.emplace(record.name, known->second);
            tables_.erase(known);
        } else {
            fresh.emplace(record.name, PostgresTableDef::existing(weak_from_this(), record));
        }
    }
    for (auto& [key, gone] : tables_)
        gone->detach();
    tables_ = std::move(fresh);

    relations_.replace(relations);
    versions_ = versions;
    catalogTablesExist_ = catalogTablesExist;
}

// Call it inside a WriteOperation: the flag is set before the commit, and undo() puts it back when
// the new tables are rolled back.
void PostgresDatabase::ensureCatalogTables() {
    if (catalogTablesExist_)
        return;
    store_->createTables();
    catalogTablesExist_ = true;
    noteCatalogChange();
}

// Only the workspace transaction can take a change back after its operation committed; outside one
// there is no later rollback to reload for.
void PostgresDatabase::noteCatalogChange() {
    if (inWorkspaceTransaction())
        catalogChanged_ = true;
}

// Callers ask for this before operation.commit() and store the answer after it, so a failed commit
// leaves versions_ as it was. An empty answer means commitLevel reads them.
std::optional<CatalogVersions> PostgresDatabase::versionsAfterChange() {
    // Within the workspace transaction nobody else changes the catalog (the writer lock is
    // held): the versions are read once, before the commit, instead of after every change.
    if (inWorkspaceTransaction()) {
        versionsOutdated_ = true;
        return std::nullopt;
    }
    return store_->readVersions(catalogTablesExist_);
}

// Looks in memory only; how fresh the answer is depends on the refresh or the begin that came
// before.
std::shared_ptr<PostgresTableDef> PostgresDatabase::findTable(std::string_view name) const {
    if (isReservedTableName(name))
        return nullptr;
    auto found = tables_.find(name);
    return found == tables_.end() ? nullptr : found->second;
}

// --- tables and fields ---

std::shared_ptr<TableDef> PostgresDatabase::TableDefs(std::string_view name) {
    checkOpen();
    if (levelsOpen_ == 0)
        refreshIfStale();
    auto table = findTable(name);
    if (!table)
        failures::raise(failures::kItemNotFound, kSource, name);
    return table;
}

// Nothing reaches the server yet, and whether the name is taken is only checked by AppendTableDef.
std::shared_ptr<TableDef> PostgresDatabase::CreateTableDef(const std::string& name) {
    checkOpen();
    checkName(name, source::kTableDef);
    checkNameLength(name, source::kTableDef);
    if (isReservedTableName(name)) {
        failures::raise(failures::kInvalidName, source::kTableDef,
                        "'" + name +
                            "': namen die met MSys of sqlite_ beginnen, zijn "
                            "voorbehouden aan de database");
    }
    return std::make_shared<PostgresTableDef>(weak_from_this(), name);
}

// Faults in the definition itself are refused before any statement is sent. Whether the table
// exists is asked only once the operation has begun, because its begin may have reloaded the
// catalog.
void PostgresDatabase::AppendTableDef(const std::shared_ptr<TableDef>& tableDef) {
    checkOpen();
    auto table = std::dynamic_pointer_cast<PostgresTableDef>(tableDef);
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

    WriteOperation operation(*this);
    if (findTable(table->Name()))
        failures::raise(failures::kTableExists, kSource, table->Name());
    try {
        connection_->run(createTableSql(schema(), table->Name(), fields), source::kTableDef,
                         table->Name());
    } catch (const Failure& failure) {
        // Made by someone else since the catalog was read: read it again at the next look.
        if (failure.number() == failures::kTableExists)
            versions_.reset();
        throw;
    }
    ensureCatalogTables();
    store_->recordNewTable({table->Name(), fields, true, false});
    // The raised version is what makes other sessions find a difference in refreshIfStale and
    // reload.
    store_->raiseVersion();
    noteCatalogChange();
    const std::optional<CatalogVersions> versions = versionsAfterChange();
    operation.commit();
    // Taking over the new versions spares this session a reload for its own change.
    if (versions)
        versions_ = versions;
    // Last of all, so that a refused statement or commit leaves the definition unappended and out
    // of tables_.
    table->markAppended();
    tables_.emplace(table->Name(), table);
}

void PostgresDatabase::addField(PostgresTableDef& table,
                                const std::shared_ptr<FieldDefinition>& field) {
    checkOpen();
    const FieldProperties& properties = field->properties();
    const std::string label = table.Name() + "." + properties.name;
    // Begun before the checks, unlike the argument checks in AppendTableDef: the begin may reload
    // the catalog, which can detach this table or bring in a field of the same name.
    WriteOperation operation(*this);
    if (table.detached())
        failures::raise(failures::kTableNotFound, source::kTableDef, table.Name());
    if (table.fieldIndex(properties.name) >= 0)
        failures::raise(failures::kDuplicateField, source::kTableDef, label);
    if (properties.autoIncrement()) {
        failures::raise(failures::kOperationNotSupported, source::kTableDef,
                        label +
                            ": een automatisch oplopend veld kan alleen met de tabel zelf "
                            "worden gemaakt");
    }
    connection_->run(addColumnSql(schema(), table.Name(), properties), source::kTableDef,
                     table.Name());
    ensureCatalogTables();
    store_->recordField(table.Name(), properties);
    store_->raiseVersion();
    noteCatalogChange();
    const std::optional<CatalogVersions> versions = versionsAfterChange();
    operation.commit();
    if (versions)
        versions_ = versions;
    table.addAppendedField(field);
}

// --- relations ---

int32_t PostgresDatabase::RelationCount() {
    checkOpen();
    if (levelsOpen_ == 0)
        refreshIfStale();
    return relations_.count();
}

// Outside a server transaction each call may reload the relations, so an index from an earlier
// count can point to another relation or to none.
std::shared_ptr<Relation> PostgresDatabase::RelationAt(int32_t index) {
    if (index >= 0)
        RelationCount();  // the database open, and its catalog as fresh as the count's
    return relations_.at(index);
}

std::shared_ptr<Relation> PostgresDatabase::Relations(std::string_view name) {
    checkOpen();
    if (levelsOpen_ == 0)
        refreshIfStale();
    auto relation = relations_.find(name);
    if (!relation)
        failures::raise(failures::kItemNotFound, kSource, name);
    return relation;
}

std::shared_ptr<Relation> PostgresDatabase::CreateRelation(const std::string& name,
                                                           const std::string& table,
                                                           const std::string& foreignTable,
                                                           int32_t attributes) {
    checkOpen();
    return RelationDefinition::create(name, table, foreignTable, attributes);
}

void PostgresDatabase::AppendRelation(const std::shared_ptr<Relation>& relation) {
    checkOpen();
    auto definition = relationToAppend(relation);
    WriteOperation operation(*this);
    // Made inside the operation, so that it works with the relations and tables as they are after
    // a reload by the begin.
    const RelationRecord record = relationRecord(*definition, relations_, *this);
    ensureCatalogTables();
    store_->recordRelation(record);
    store_->raiseVersion();
    noteCatalogChange();
    const std::optional<CatalogVersions> versions = versionsAfterChange();
    operation.commit();
    if (versions)
        versions_ = versions;
    relations_.add(definition);
}

// --- recordsets ---

std::shared_ptr<Recordset> PostgresDatabase::OpenRecordset(std::string_view source, int32_t type) {
    checkOpen();
    switch (type) {
        case recordset_type::kTable: {
            // Beginning the server transaction refreshes the catalog itself; outside a transaction
            // that has to be done here.
            if (inWorkspaceTransaction())
                openTransactionLevels();
            else
                refreshIfStale();
            auto table = findTable(source);
            if (!table)
                failures::raise(failures::kTableNotFound, kSource, source);
            // Locked before the recordset exists, so a conflicting lock makes the open fail and
            // not a later write.
            lockRows(*table);
            return std::make_shared<TableRecordset>(shared_from_this(), table);
        }
        case recordset_type::kDynaset:
        case recordset_type::kSnapshot:
        case recordset_type::kForwardOnly: {
            // Reading opens no level: before the first write in a workspace transaction, a query
            // runs outside any server transaction.
            if (levelsOpen_ == 0)
                refreshIfStale();
            auto table = findTable(source);
            // A source that names a known table becomes a SELECT over it, using the table's own
            // spelling because quoted names are case-sensitive in PostgreSQL; any other text is
            // passed on as SQL.
            const std::string sql =
                table ? "SELECT * FROM " + qualified(schema(), table->Name()) : std::string(source);
            return QueryRecordset::open(shared_from_this(), sql, std::string(source));
        }
        default:
            failures::raise(failures::kInvalidArgument, kSource,
                            "recordsettype " + std::to_string(type));
    }
}

// --- journal ---

std::optional<std::string> PostgresDatabase::JournalEntry(const std::string& key) {
    checkOpen();
    return store_->journalEntry(key);
}

// The version is not raised, as a journal entry changes no table or relation. The versions are
// still read again because ensureCatalogTables may just have made the catalog tables.
void PostgresDatabase::WriteJournalEntry(const std::string& key, const std::string& value) {
    checkOpen();
    WriteOperation operation(*this);
    ensureCatalogTables();
    store_->writeJournalEntry(key, value);
    const std::optional<CatalogVersions> versions = versionsAfterChange();
    operation.commit();
    if (versions)
        versions_ = versions;
}

void PostgresDatabase::RemoveJournalEntry(const std::string& key) {
    checkOpen();
    if (!catalogTablesExist_)
        return;
    // One statement that changes no schema: no writer lock outside a transaction.
    if (inWorkspaceTransaction())
        openTransactionLevels();
    store_->removeJournalEntry(key);
}

// --- closing ---

void PostgresDatabase::Close() {
    checkOpen();
    close();
}

// Uncommitted work is rolled back, not saved. The store was made with the connection and goes
// before it; once closed_ is set, commitLevel and rollbackLevel return without touching either.
void PostgresDatabase::close() {
    if (closed_)
        return;
    if (levelsOpen_ > 0)
        connection_->execQuietly("ROLLBACK");
    levelsOpen_ = 0;
    lockedTables_.clear();
    for (auto& [key, table] : tables_)
        table->detach();
    tables_.clear();
    relations_.clear();
    store_.reset();
    connection_.reset();
    closed_ = true;
}

}  // namespace quandrel::dbase::postgres
