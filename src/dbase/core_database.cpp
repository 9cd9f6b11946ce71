/*
 * Keeps a database's catalog in memory in step with what the engine holds, and runs changes so
 * that a refused one is undone as a whole. A change usually passes through a WriteOperation: it
 * begins a transaction or savepoint, the statements run, the catalog version is raised, and
 * commitChange commits. The objects in memory are updated after that, so a failure leaves them as
 * they were. Within a workspace transaction, openTransactionLevels first brings the engine to the
 * workspace's depth, and commitLevel and rollbackLevel take the levels down again from the
 * innermost.
 */
#include "dbase/core_database.h"

#include <algorithm>

#include "dbase/catalog_store.h"
#include "dbase/core_recordsets.h"
#include "dbase/engine_failures.h"
#include "dbase/relation_checks.h"

namespace quandrel::dbase {
namespace {

constexpr const char* kSource = source::kDatabase;

// The savepoint of an operation within the workspace transaction.
const std::string kOperationSavepoint = "operation";

// The quotes are part of the name, since it contains a space: level 2 gives "level 2" with its
// quotes. Level 1 has no savepoint, being the engine's transaction itself.
std::string savepointName(int level) {
    return "\"level " + std::to_string(level) + "\"";
}

}  // namespace

bool isReservedTableName(std::string_view name) {
    return hasReservedPrefix(name, {"MSys", "sqlite_"});
}

// One engine operation that writes several statements: under a savepoint within the workspace
// transaction, as a write transaction of its own outside one. Undone unless committed.
class CoreDatabase::WriteOperation {
  public:
    // The workspace's levels are opened first, so that the savepoint lies inside the innermost one
    // and a later rollback of that level takes this operation back too. Outside a workspace
    // transaction the catalog is refreshed after the write transaction has begun, so the checks
    // that follow see the tables as they are under it.
    explicit WriteOperation(CoreDatabase& database)
        : database_(database), catalogTablesExisted_(database.catalogTablesExist_) {
        if (database.inWorkspaceTransaction()) {
            database.openTransactionLevels();
            beginSavepoint();
            return;
        }
        database.backend_->beginWrite();
        try {
            database.refreshIfStale();
        } catch (...) {
            // A constructor that throws gets no destructor call, so the transaction just begun has
            // to be undone here.
            undo();
            throw;
        }
    }
    // Within the innermost level open in the engine now (there is one), leaving the levels
    // begun since unopened.
    struct InOpenLevel {};
    // Used for the deferred tables. The other constructor would open the missing levels, which
    // itself makes the deferred tables first: it would call itself again, and the tables would not
    // land in the level they belong to.
    WriteOperation(CoreDatabase& database, InOpenLevel)
        : database_(database), catalogTablesExisted_(database.catalogTablesExist_) {
        beginSavepoint();
    }
    ~WriteOperation() {
        if (!done_)
            undo();
    }
    WriteOperation(const WriteOperation&) = delete;
    WriteOperation& operator=(const WriteOperation&) = delete;

    // A failed commit is undone at once and passed on. The undo also marks the operation done, so
    // the destructor does not roll back a second time.
    void commit() {
        try {
            if (savepoint_)
                database_.backend_->releaseSavepoint(kOperationSavepoint);
            else
                database_.backend_->commit();
        } catch (...) {
            undo();
            throw;
        }
        done_ = true;
    }

  private:
    void beginSavepoint() {
        database_.backend_->makeSavepoint(kOperationSavepoint);
        // Set after the savepoint exists, since it decides whether commit and undo address the
        // savepoint or the whole transaction.
        savepoint_ = true;
    }

    void undo() noexcept {
        if (savepoint_)
            database_.backend_->rollbackToSavepointQuietly(kOperationSavepoint);
        else
            database_.backend_->rollbackQuietly();
        done_ = true;
        // Catalog tables this operation made are gone with it.
        database_.catalogTablesExist_ = catalogTablesExisted_;
        // The failure being undone may have made the engine end the whole transaction, not just
        // this savepoint. This comes after the flag is put back, because a reload started here
        // sets the flag from what the database really holds.
        database_.noticeEndedTransaction();
    }

    CoreDatabase& database_;
    const bool catalogTablesExisted_;
    bool savepoint_ = false;
    bool done_ = false;
};

CoreDatabase::CoreDatabase(std::string name, std::unique_ptr<Backend> backend,
                           std::shared_ptr<TransactionState> transaction)
    : name_(std::move(name)), backend_(std::move(backend)), transaction_(std::move(transaction)) {}

// Definitions handed out are shared pointers and can outlive the database, so they are told that
// it is gone.
CoreDatabase::~CoreDatabase() {
    detachTables();
}

// Kept out of the constructor because the definitions made by a reload get weak_from_this(), which
// refers to nothing until a shared_ptr owns the database.
void CoreDatabase::load() {
    reloadCatalog();
}

void CoreDatabase::checkOpen() const {
    if (closed_)
        failures::raise(failures::kObjectClosed, kSource, name_ + ": de database is gesloten");
}

// --- transactions ---

void CoreDatabase::raiseLostTransaction() const {
    failures::raise(failures::kNoTransaction, kSource, backend_->lostTransactionText());
}

// Brings the engine level with the workspace. With depth 3 and nothing open, it begins the write
// transaction, then makes the savepoints "level 2" and "level 3". With everything open already, it
// just checks that the transaction is still there, so callers can run it before every write.
void CoreDatabase::openTransactionLevels() {
    noticeEndedTransaction();
    if (transactionLost_)
        raiseLostTransaction();
    while (levelsOpen_ < transaction_->depth) {
        if (levelsOpen_ == 0) {
            backend_->beginWrite();
            try {
                // Read after the write transaction has begun: what another connection changed
                // before that is picked up now, and the catalog then holds for the rest of the
                // transaction. If this fails, the level does not count as open and the engine's
                // transaction is rolled back.
                refreshIfStale();
            } catch (...) {
                backend_->rollbackQuietly();
                throw;
            }
            levelsOpen_ = 1;
        } else {
            // The deferred tables belong to this level: a rollback of the deeper one keeps them.
            createDeferredTables();
            backend_->makeSavepoint(savepointName(levelsOpen_ + 1));
            ++levelsOpen_;
        }
    }
}

void CoreDatabase::prepareRowWrite() {
    checkOpen();
    if (inWorkspaceTransaction())
        openTransactionLevels();
}

// Compares what this database believes with what the engine says: levels counted as open while the
// engine has no transaction mean that the engine ended it. Called after failures and before work
// that relies on the levels. Without open levels it does nothing.
void CoreDatabase::noticeEndedTransaction() {
    if (levelsOpen_ == 0 || backend_->transactionOpen())
        return;
    loseTransaction();
}

// The deferred tables are forgotten before the reload, which would otherwise carry them over into
// the new catalog. The lost mark stays until rollbackLevel(1), so that later writes do not quietly
// begin a new transaction halfway through the caller's. If the reload fails, the missing versions
// cause another one at the next look.
void CoreDatabase::loseTransaction() {
    levelsOpen_ = 0;
    transactionLost_ = true;
    backend_->forgetLocks(1);
    forgetDeferredTables();
    try {
        reloadCatalog();
    } catch (...) {
        versions_.reset();
    }
}

// A level this database never opened has nothing to commit: with one level open in the engine,
// commitLevel(2) returns without a statement. A lost transaction is reported before that check,
// because losing it sets the open levels to 0 and the commit would otherwise appear to succeed.
void CoreDatabase::commitLevel(int level) {
    if (closed_)
        return;
    noticeEndedTransaction();
    if (transactionLost_)
        raiseLostTransaction();
    if (levelsOpen_ < level)
        return;
    if (level > 1) {
        // A row the engine still holds, refused, fails the level's commit as it would the
        // transaction's.
        SendRows();
        backend_->releaseSavepoint(savepointName(level));
        backend_->keepLocks(level);
        // Deferred tables are left alone here and so pass to the enclosing level, which makes them
        // when they are needed or when it commits.
        levelsOpen_ = level - 1;
        return;
    }
    try {
        // This comes before the versions are read, since making the tables raises the catalog's
        // version and marks the versions outdated. Reading them after the commit instead could
        // pick up another connection's change as if it were already known here.
        createDeferredTables();
        if (versionsOutdated_)
            versions_ = backend_->catalog().readVersions(catalogTablesExist_);
        backend_->commit();
    } catch (...) {
        // What could not be committed is not kept half: the transaction is lost.
        backend_->rollbackQuietly();
        loseTransaction();
        throw;
    }
    levelsOpen_ = 0;
    backend_->forgetLocks(1);
    catalogChanged_ = false;
    versionsOutdated_ = false;
}

// The engine's part is skipped for a level that was never opened here, but the outermost rollback
// still clears the lost mark. That is how a caller gets a usable database back after a lost
// transaction.
void CoreDatabase::rollbackLevel(int level) {
    if (closed_)
        return;
    noticeEndedTransaction();
    if (levelsOpen_ >= level) {
        try {
            if (level > 1)
                backend_->rollbackToSavepoint(savepointName(level));
            else
                backend_->rollback();
        } catch (...) {
            noticeEndedTransaction();
            throw;
        }
        backend_->forgetLocks(level);
        levelsOpen_ = level - 1;
        // Any table still deferred belongs to the level just rolled back, because opening a deeper
        // level makes the deferred ones first. The reload below then finds them neither deferred
        // nor stored, and detaches them.
        forgetDeferredTables();
    }
    if (level == 1) {
        transactionLost_ = false;
        backend_->afterRollback();
    }
    if (catalogChanged_ || !versions_) {
        try {
            reloadCatalog();
        } catch (...) {
            versions_.reset();
        }
        // After an inner rollback the mark stays, as the outer levels may have changed the catalog
        // too: if level 1 made a table and level 2 is rolled back, a rollback of level 1 must
        // still reload.
        catalogChanged_ = catalogChanged_ && level > 1;
    }
    if (level == 1)
        versionsOutdated_ = false;
}

// --- catalog ---

void CoreDatabase::refreshIfStale() {
    // Equal versions mean that the catalog in memory still holds and one small read was enough.
    // Missing versions, left by a failed reload or a lost transaction, go straight to the full
    // read.
    if (versions_) {
        try {
            if (backend_->catalog().readVersions(catalogTablesExist_) == *versions_)
                return;
        } catch (const Failure& failure) {
            // The catalog tables went behind the component's back: read everything again.
            if (failure.number() != failures::kTableNotFound)
                throw;
        }
    }
    reloadCatalog();
}

// Everything is read into local variables first, and the catalog in memory is replaced after the
// reading is done. A failure while reading leaves the old tables in place but the versions unset,
// so the next refresh tries again.
void CoreDatabase::reloadCatalog() {
    versions_.reset();
    CatalogStore& store = backend_->catalog();
    NameMap<std::shared_ptr<CoreTableDef>> fresh;
    std::vector<std::pair<std::shared_ptr<CoreTableDef>, TableRecord>> kept;
    std::vector<RelationRecord> relations;
    CatalogVersions versions;
    bool catalogTablesExist;
    {
        auto scope = backend_->readScope();
        store.forgetStatements();
        // The versions first: a change made while the rest is read makes them differ at the
        // next look, so that the catalog is read again then.
        catalogTablesExist = store.tablesExist();
        versions = store.readVersions(catalogTablesExist);
        std::vector<TableEntry> entries = store.readTables(catalogTablesExist);
        fresh.reserve(entries.size() + deferredTables_.size());
        // The deferred tables go in before the stored ones, and emplace keeps an entry that is
        // there already, so a stored table of the same name does not displace them.
        for (const auto& deferred : deferredTables_)
            fresh.emplace(deferred->Name(), deferred);
        for (auto& entry : entries) {
            // A name that differs from another only in case: the first one counts.
            auto [slot, added] = fresh.emplace(entry.name, nullptr);
            if (!added)
                continue;
            auto known = tables_.find(entry.name);
            if (known != tables_.end() && known->second && !isDeferred(*known->second)) {
                // Definitions handed out are read again now; the others when first asked for.
                std::optional<TableRecord> record =
                    entry.record ? std::move(entry.record) : store.readTable(slot->first);
                // Without a record the table vanished after its name was read. The slot stays
                // empty, so the old definition no longer matches it and is detached below.
                if (record) {
                    slot->second = known->second;
                    kept.emplace_back(known->second, std::move(*record));
                }
            } else if (entry.record) {
                slot->second = CoreTableDef::existing(weak_from_this(), *entry.record);
            }
        }
        if (relationsRead_)
            relations = store.readRelations(catalogTablesExist);
    }
    // Compares by object, not just by name: a definition is detached when its name is gone or when
    // the new entry is not this same object. It needs the old map, so it runs before the maps are
    // swapped.
    for (const auto& [key, table] : tables_) {
        if (!table || isDeferred(*table))
            continue;
        auto now = fresh.find(table->Name());
        if (now == fresh.end() || now->second != table)
            table->detach();
    }
    for (auto& [table, record] : kept)
        table->refresh(record);
    tables_ = std::move(fresh);

    if (relationsRead_)
        relations_.replace(relations);
    // Set after the rest has succeeded, since having versions is what marks the catalog in memory
    // as complete.
    versions_ = versions;
    catalogTablesExist_ = catalogTablesExist;
}

// A table that turns out to be gone keeps its empty entry, so a later call asks the store again.
std::shared_ptr<CoreTableDef> CoreDatabase::loadedTable(
    NameMap<std::shared_ptr<CoreTableDef>>::iterator entry) {
    if (!entry->second) {
        std::optional<TableRecord> record;
        {
            auto scope = backend_->readScope();
            record = backend_->catalog().readTable(entry->first);
        }
        if (!record)
            return nullptr;  // gone since the names were read: the next check reloads
        entry->second = CoreTableDef::existing(weak_from_this(), *record);
    }
    return entry->second;
}

// Once they have been read, each reload reads the relations along with the tables; until then a
// reload spares itself that query.
RelationCatalog& CoreDatabase::relations() {
    if (!relationsRead_) {
        std::vector<RelationRecord> records;
        {
            auto scope = backend_->readScope();
            records = backend_->catalog().readRelations(catalogTablesExist_);
        }
        relations_.replace(records);
        relationsRead_ = true;
    }
    return relations_;
}

// Must run within a write operation. The flag is set before anything is committed, and the
// operation's undo puts it back when the creation is taken back.
void CoreDatabase::ensureCatalogTables() {
    if (catalogTablesExist_)
        return;
    prepareSchemaChange();
    backend_->catalog().createTables();
    catalogTablesExist_ = true;
    noteCatalogChange();
}

// The backend is told whether the change runs in a write transaction of its own (true) or inside
// the workspace's (false).
void CoreDatabase::prepareSchemaChange() {
    backend_->beforeSchemaChange(!inWorkspaceTransaction());
}

// Outside a workspace transaction no mark is needed: the operation is committed or undone before
// the call ends, so no later rollback can take it back.
void CoreDatabase::noteCatalogChange() {
    if (inWorkspaceTransaction())
        catalogChanged_ = true;
}

void CoreDatabase::raiseVersion() {
    backend_->catalog().raiseVersion();
    noteCatalogChange();
}

// Outside a workspace transaction the versions are read before the commit, while the write
// transaction is still open, and kept after it has succeeded. A failed commit thus leaves the old
// ones. Within a workspace transaction they are just marked outdated, and commitLevel reads them
// once.
void CoreDatabase::commitChange(WriteOperation& operation) {
    std::optional<CatalogVersions> versions;
    if (inWorkspaceTransaction())
        versionsOutdated_ = true;
    else
        versions = backend_->catalog().readVersions(catalogTablesExist_);
    operation.commit();
    if (versions)
        versions_ = versions;
}

// Looks in the catalog as it is in memory, without a refresh; callers refresh or open the levels
// first.
std::shared_ptr<CoreTableDef> CoreDatabase::findTable(std::string_view name) {
    if (isReservedTableName(name))
        return nullptr;
    auto found = tables_.find(name);
    return found == tables_.end() ? nullptr : loadedTable(found);
}

void CoreDatabase::detachTables() {
    for (auto& [key, table] : tables_) {
        if (table)
            table->detach();
    }
}

// --- tables and fields ---

std::shared_ptr<TableDef> CoreDatabase::TableDefs(std::string_view name) {
    auto table = FindTableDef(name);
    if (!table)
        failures::raise(failures::kItemNotFound, kSource, name);
    return table;
}

std::shared_ptr<TableDef> CoreDatabase::FindTableDef(std::string_view name) {
    checkOpen();
    refreshOutsideTransaction();
    return findTable(name);
}

std::vector<std::string> CoreDatabase::TableNames() {
    checkOpen();
    refreshOutsideTransaction();
    std::vector<std::string> names;
    names.reserve(tables_.size());
    for (const auto& [name, table] : tables_) {
        if (!isReservedTableName(name))
            names.push_back(name);
    }
    return names;
}

// Makes an object in memory and writes nothing: the table comes into being with AppendTableDef,
// once it has fields.
std::shared_ptr<TableDef> CoreDatabase::CreateTableDef(const std::string& name) {
    checkOpen();
    checkName(name, source::kTableDef);
    backend_->checkName(name, source::kTableDef);
    if (isReservedTableName(name)) {
        failures::raise(failures::kInvalidName, source::kTableDef,
                        "'" + name +
                            "': namen die met MSys of sqlite_ beginnen, zijn "
                            "voorbehouden aan de database");
    }
    return std::make_shared<CoreTableDef>(weak_from_this(), name);
}

void CoreDatabase::AppendTableDef(const std::shared_ptr<TableDef>& tableDef) {
    checkOpen();
    auto table = std::dynamic_pointer_cast<CoreTableDef>(tableDef);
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

    if (inWorkspaceTransaction() && backend_->defersTables()) {
        appendDeferredTable(table, fields);
        return;
    }
    WriteOperation operation(*this);
    // Checked after the operation has begun, because its refresh may have brought in a table of
    // this name from another connection.
    if (findTable(table->Name()))
        failures::raise(failures::kTableExists, kSource, table->Name());
    createTables({table}, operation);
    // Reached after the commit. A table that was refused is not marked appended and does not enter
    // the catalog in memory.
    table->markAppended();
    tables_.insert_or_assign(table->Name(), table);
}

void CoreDatabase::appendDeferredTable(const std::shared_ptr<CoreTableDef>& table,
                                       const std::vector<FieldProperties>& fields) {
    // The write lock is taken now, as for any change, so that it is refused at this call.
    openTransactionLevels();
    if (findTable(table->Name()))
        failures::raise(failures::kTableExists, kSource, table->Name());
    backend_->checkTable(table->Name(), fields);
    deferredTables_.push_back(table);
    deferred_.insert(table.get());
    // The engine has nothing to take back yet, but the mark makes a rollback reload the catalog,
    // which removes the table from memory.
    noteCatalogChange();
    table->markAppended();
    tables_.insert_or_assign(table->Name(), table);
}

// The tables are made before they are recorded, so a refused one fails before its record is
// written. The whole list shares one operation: if one table is refused, none of them stays.
void CoreDatabase::createTables(const std::vector<std::shared_ptr<CoreTableDef>>& tables,
                                WriteOperation& operation) {
    prepareSchemaChange();
    try {
        for (const auto& table : tables)
            backend_->createTable(table->Name(), table->fieldProperties());
        ensureCatalogTables();
        for (const auto& table : tables) {
            backend_->catalog().recordNewTable(
                {table->Name(), table->fieldProperties(), false, false});
        }
        raiseVersion();
        commitChange(operation);
    } catch (const Failure& failure) {
        // Made by someone else since the catalog was read: read it again at the next look.
        if (failure.number() == failures::kTableExists)
            versions_.reset();
        throw;
    }
}

void CoreDatabase::createDeferredTables() {
    if (deferredTables_.empty())
        return;
    WriteOperation operation(*this, WriteOperation::InOpenLevel{});
    createTables(deferredTables_, operation);
    // Forgotten after the commit succeeded. When a table is refused, this is skipped and the
    // tables stay deferred, unless the transaction itself was lost.
    forgetDeferredTables();
}

void CoreDatabase::checkNewField(const CoreTableDef& table, const FieldProperties& field) const {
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

void CoreDatabase::addField(CoreTableDef& table, const std::shared_ptr<FieldDefinition>& field) {
    checkOpen();
    const FieldProperties& properties = field->properties();
    if (inWorkspaceTransaction()) {
        // Opening a level begun since makes the deferred tables first.
        openTransactionLevels();
        if (isDeferred(table)) {
            // Nothing is sent to the engine: the field joins the definition in memory, and
            // createTables reads the fields from there when the table is made.
            checkNewField(table, properties);
            backend_->checkDeferredField(table, properties);
            table.addAppendedField(field);
            return;
        }
    }
    WriteOperation operation(*this);
    // Checked within the operation, since its refresh may have detached the table or brought in a
    // field of the same name that another connection added.
    checkNewField(table, properties);
    prepareSchemaChange();
    backend_->addColumn(table.Name(), properties);
    ensureCatalogTables();
    backend_->catalog().recordField(table.Name(), properties);
    raiseVersion();
    commitChange(operation);
    table.addAppendedField(field);
}

// --- relations ---

int32_t CoreDatabase::RelationCount() {
    checkOpen();
    refreshOutsideTransaction();
    return relations().count();
}

std::shared_ptr<Relation> CoreDatabase::RelationAt(int32_t index) {
    if (index >= 0)
        RelationCount();  // the database open, and its catalog as fresh as the count's
    return relations().at(index);
}

std::shared_ptr<Relation> CoreDatabase::Relations(std::string_view name) {
    checkOpen();
    refreshOutsideTransaction();
    auto relation = relations().find(name);
    if (!relation)
        failures::raise(failures::kItemNotFound, kSource, name);
    return relation;
}

std::shared_ptr<Relation> CoreDatabase::CreateRelation(const std::string& name,
                                                       const std::string& table,
                                                       const std::string& foreignTable,
                                                       int32_t attributes) {
    checkOpen();
    return RelationDefinition::create(name, table, foreignTable, attributes);
}

void CoreDatabase::AppendRelation(const std::shared_ptr<Relation>& relation) {
    checkOpen();
    auto definition = relationToAppend(relation);
    WriteOperation operation(*this);
    // Built within the operation, against the tables and relations as they stand then. Calling
    // relations() here also makes sure that they are loaded, so the new one can simply be added
    // after the commit.
    const RelationRecord record = relationRecord(*definition, relations(), *this);
    prepareSchemaChange();
    ensureCatalogTables();
    backend_->catalog().recordRelation(record);
    raiseVersion();
    commitChange(operation);
    relations_.add(definition);
}

// --- recordsets ---

std::shared_ptr<CoreTableDef> CoreDatabase::tableForRows(std::string_view name) {
    checkOpen();
    if (inWorkspaceTransaction()) {
        openTransactionLevels();
    } else if (backend_->lockIsDatabaseWide()) {
        // An empty operation: it takes the write lock, refreshes the catalog under it and lets go
        // again. A lock held elsewhere is thus refused when the recordset is opened, not at its
        // first write.
        WriteOperation probe(*this);
        probe.commit();
    } else {
        refreshIfStale();
    }
    auto table = findTable(name);
    if (!table)
        failures::raise(failures::kTableNotFound, kSource, name);
    backend_->lockRows(table->Name(), levelsOpen_);
    // The rows need a table that exists in the engine. All deferred tables are made here, not just
    // the one asked for.
    createDeferredTables();
    return table;
}

std::shared_ptr<Recordset> CoreDatabase::OpenRecordset(std::string_view source, int32_t type) {
    checkOpen();
    switch (type) {
        case recordset_type::kTable:
            return std::make_shared<TableRecordset>(shared_from_this(), tableForRows(source));
        case recordset_type::kDynaset:
        case recordset_type::kSnapshot:
        case recordset_type::kForwardOnly: {
            refreshOutsideTransaction();
            createDeferredTables();  // the query may read any of them
            auto table = findTable(source);
            // A source that names a table is read whole; any other text goes to the engine as the
            // query itself. A table name therefore wins over SQL.
            const std::string sql =
                table ? backend_->selectAll(table->Name()) : std::string(source);
            const std::string subject(source);
            return openQueryRecordset(shared_from_this(), backend_->openQuery(sql, subject),
                                      subject);
        }
        default:
            failures::raise(failures::kInvalidArgument, kSource,
                            "recordsettype " + std::to_string(type));
    }
}

std::unique_ptr<RowWriter> CoreDatabase::OpenRowWriter(std::string_view table) {
    checkOpen();
    return std::make_unique<TableRowWriter>(
        std::make_shared<TableRecordset>(shared_from_this(), tableForRows(table)));
}

void CoreDatabase::SendRows() {
    checkOpen();
    try {
        backend_->sendRows();
    } catch (...) {
        // The rows may have been refused because the engine ended the transaction; noticing it
        // here makes the next write fail as lost.
        noticeEndedTransaction();
        throw;
    }
}

// --- journal ---

bool CoreDatabase::journalExists() {
    // Made by another session since the catalog was read, perhaps: only then asked again.
    return catalogTablesExist_ || backend_->catalog().tablesExist();
}

std::optional<std::string> CoreDatabase::JournalEntry(const std::string& key) {
    checkOpen();
    if (!journalExists())
        return std::nullopt;
    return backend_->catalog().journalEntry(key);
}

void CoreDatabase::WriteJournalEntry(const std::string& key, const std::string& value) {
    checkOpen();
    if (catalogTablesExist_ && inWorkspaceTransaction()) {
        // One statement that changes no schema: no savepoint of its own, and the catalog's
        // version stays as it is.
        openTransactionLevels();
        try {
            backend_->catalog().writeJournalEntry(key, value);
        } catch (...) {
            noticeEndedTransaction();
            throw;
        }
        return;
    }
    // Taken outside a workspace transaction, or when the catalog tables must still be made:
    // creating them and writing the entry then succeed or fail together.
    WriteOperation operation(*this);
    ensureCatalogTables();
    backend_->catalog().writeJournalEntry(key, value);
    commitChange(operation);
}

void CoreDatabase::RemoveJournalEntry(const std::string& key) {
    checkOpen();
    if (!catalogTablesExist_)
        return;
    // One statement that changes no schema: no write transaction of its own.
    if (inWorkspaceTransaction())
        openTransactionLevels();
    try {
        backend_->catalog().removeJournalEntry(key);
    } catch (...) {
        noticeEndedTransaction();
        throw;
    }
}

std::vector<std::pair<std::string, std::string>> CoreDatabase::JournalEntries(
    const std::string& prefix) {
    checkOpen();
    if (!journalExists())
        return {};
    return backend_->catalog().journalEntries(prefix);
}

// --- stored files ---

void CoreDatabase::ensureStoredFilesTable() {
    // The catalog tables come first. Both steps skip what exists already, so this can run before
    // every write of a stored file.
    ensureCatalogTables();
    if (!backend_->catalog().storedFilesExist()) {
        prepareSchemaChange();
        backend_->catalog().createStoredFiles();
    }
}

void CoreDatabase::RecordStoredFile(const StoredFile& file) {
    checkOpen();
    // Asked until the table has been seen once; after that, recording a file within a workspace
    // transaction costs a single statement.
    if (!storedFilesSeen_ && journalExists())
        storedFilesSeen_ = backend_->catalog().storedFilesExist();
    if (storedFilesSeen_ && inWorkspaceTransaction()) {
        // One statement that changes no schema, as a journal entry.
        openTransactionLevels();
        try {
            backend_->catalog().writeStoredFile(file);
        } catch (...) {
            noticeEndedTransaction();
            throw;
        }
        return;
    }
    WriteOperation operation(*this);
    ensureStoredFilesTable();
    backend_->catalog().writeStoredFile(file);
    commitChange(operation);
}

void CoreDatabase::PrepareStoredFiles() {
    checkOpen();
    if (storedFilesSeen_ || (journalExists() && backend_->catalog().storedFilesExist()))
        return;
    WriteOperation operation(*this);
    ensureStoredFilesTable();
    commitChange(operation);
}

std::vector<StoredFile> CoreDatabase::StoredFilesSince(const std::string& endedSince) {
    checkOpen();
    if (!journalExists() || !backend_->catalog().storedFilesExist())
        return {};
    return backend_->catalog().storedFiles(CatalogStore::StoredFilesQuery::EndedSince, endedSince);
}

std::vector<StoredFile> CoreDatabase::LastStoredFiles() {
    checkOpen();
    if (!journalExists() || !backend_->catalog().storedFilesExist())
        return {};
    return backend_->catalog().storedFiles(CatalogStore::StoredFilesQuery::LastPerMachine, {});
}

std::vector<StoredFile> CoreDatabase::SchemaHistory() {
    checkOpen();
    if (!journalExists() || !backend_->catalog().storedFilesExist())
        return {};
    return backend_->catalog().storedFiles(CatalogStore::StoredFilesQuery::SchemaMade, {});
}

std::unique_ptr<NameClaim> CoreDatabase::ClaimName(const std::string& name,
                                                   const std::string& journalKey) {
    checkOpen();
    // The file the claim is for is about to be written: its transaction begins with the claim.
    if (inWorkspaceTransaction() && levelsOpen_ == 0 && !transactionLost_ && catalogTablesExist_ &&
        backend_->claimWithNextBegin(name, journalKey)) {
        // The backend has agreed to make the claim together with the next begin, so the levels are
        // opened at once. If that fails, the claim set ready is dropped, or a later transaction
        // would carry it.
        try {
            openTransactionLevels();
        } catch (...) {
            backend_->dropClaimAhead();
            throw;
        }
    }
    return backend_->claimName(name);
}

// --- closing ---

void CoreDatabase::Close() {
    checkOpen();
    close();
}

// Safe to repeat, unlike Close, which fails on a closed database. An open transaction is rolled
// back, not committed, and the definitions handed out are detached before the map that leads to
// them is cleared.
void CoreDatabase::close() {
    if (closed_)
        return;
    if (levelsOpen_ > 0)
        backend_->rollbackQuietly();
    levelsOpen_ = 0;
    backend_->forgetLocks(1);
    forgetDeferredTables();
    detachTables();
    tables_.clear();
    relations_.clear();
    relationsRead_ = false;
    backend_->close();
    closed_ = true;
}

}  // namespace quandrel::dbase
