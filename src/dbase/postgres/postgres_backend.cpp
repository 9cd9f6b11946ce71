// The PostgreSQL engine's backend under the database core (dbase/core_database.h), its table
// statements and queries, and the engine's workspace (postgres_engine.h).
//
// A write transaction shares the component's writer lock (an advisory lock of the transaction)
// with the other writers, and takes it for itself before it changes the schema; a table-type
// recordset takes its table's rows as well. Every statement of the engine runs under a savepoint
// of its own (connection.h). A session lost with a transaction is had again when the caller
// rolls it back. Tables the component makes number their keys with an identity column; keys of
// tables made by earlier versions are counted in the catalog within the transaction.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "dbase/catalog_store.h"
#include "dbase/core_table_def.h"
#include "dbase/engine_failures.h"
#include "dbase/postgres/catalog_schema.h"
#include "dbase/postgres/catalog_statements.h"
#include "dbase/postgres/connection.h"
#include "dbase/postgres/ddl.h"
#include "dbase/postgres/postgres_engine.h"
#include "dbase/postgres/server_facts.h"
#include "dbase/transaction_workspace.h"

namespace quandrel::dbase::postgres {
namespace {

constexpr const char* kSource = source::kDatabase;

std::string milliseconds(std::chrono::milliseconds wait) {
    return "'" + std::to_string(wait.count()) + "ms'";
}

// The name kDrawKeysSql is prepared under, in every session.
const std::string& drawKeysStatement() {
    static const std::string name = Connection::statementName();
    return name;
}

// Keys of one table drawn from its identity's sequence ahead of its rows, so that rows sent
// in batches carry their keys and owners' keys are known before their children are sent. Kept
// for the session: what a file leaves over the next one numbers its rows with, so one importer
// numbers its rows one after another as each insert drawing its own key would. Blocks grow
// from one key to kLargestBlock, so a session leaves fewer keys unused than it used.
//
// The sequence of a table the transaction made is its own until the commit: no other session
// sees it, so its blocks are counted here from 1 instead of drawn (a round trip each), and the
// sequence is set to the last key counted with the commit (countedSetting); the keys are those
// the draws would have answered.
class KeyReserve {
  public:
    KeyReserve(std::string table, std::string qualified, std::string column)
        : table_(std::move(table)), qualified_(std::move(qualified)), column_(std::move(column)) {}

    // The next key; nothing when the key column has no sequence to draw from (a table made
    // elsewhere, numbered by a default of its own): its rows then number themselves.
    std::optional<int64_t> take(Connection& connection) {
        if (next_ == keys_.size() && !noSequence_)
            counted_ ? count(0) : add(draw(connection, drawing(0)));
        if (noSequence_)
            return std::nullopt;
        ++takenSinceTopUp_;
        return keys_[next_++];
    }

    // The draw that tops the keys up, when fewer are left than the table took since the last
    // top-up: at least as many as it took, so that as busy a stretch again draws none of its
    // own. Its answer goes to add.
    std::optional<Parameters> topUpDrawing() {
        const std::optional<size_t> due = topUpDue();
        if (!due)
            return std::nullopt;
        return drawing(*due);
    }
    // Tops up now (topUpDrawing): before rows are copied ahead, so that no draw waits for them.
    void topUp(Connection& connection) {
        if (counted_) {
            if (const std::optional<size_t> due = topUpDue())
                count(*due);
        } else if (std::optional<Parameters> due = topUpDrawing()) {
            add(draw(connection, *due));
        }
    }

    // The table was made by this transaction, with a sequence of its own: its keys are counted
    // from 1 until the transaction ends (endCounting).
    void madeNow() {
        forget();
        counted_ = true;
        lastCounted_ = 0;
    }
    // The parameters of kSetSequenceSql that set the sequence to the last key counted, when this
    // transaction counted any; with the commit.
    std::optional<Parameters> countedSetting() const {
        if (!counted_ || lastCounted_ == 0)
            return std::nullopt;
        return Parameters().text(qualified_).text(column_).integer(lastCounted_);
    }
    // The transaction ended: committed (its sequence set), or rolled back with the table.
    void endCounting() {
        counted_ = false;
        lastCounted_ = 0;
    }

    // Keys drawn, behind those still to take, in order.
    void add(const Result& drawn) {
        dropTaken();
        if (drawn.rows() == 0 || drawn.isNull(0, 0)) {
            noSequence_ = keys_.empty();
            return;
        }
        const size_t from = keys_.size();
        for (int row = 0; row < drawn.rows(); ++row)
            keys_.push_back(drawn.integer(row, 0));
        std::sort(keys_.begin() + static_cast<std::ptrdiff_t>(from), keys_.end());
        block_ = std::min(block_ * 2, kLargestBlock);
    }

    // The sequence drawn from may be gone (its table's making was taken back): draw anew. Keys
    // counted stay counted, since rows of them may remain; a table made again counts anew.
    void forget() {
        keys_.clear();
        next_ = 0;
        block_ = 1;
        noSequence_ = false;
        takenSinceTopUp_ = 0;
    }

  private:
    static constexpr int64_t kLargestBlock = 1024;

    // How many keys to top up with, when it is due.
    std::optional<size_t> topUpDue() {
        const size_t taken = std::exchange(takenSinceTopUp_, 0);
        if (noSequence_ || taken == 0 || keys_.size() - next_ >= taken)
            return std::nullopt;
        return taken;
    }
    // The next block counted, of at least `least` keys, as add would take it drawn.
    void count(size_t least) {
        dropTaken();
        const int64_t keys = blockOf(least);
        for (int64_t key = lastCounted_ + 1; key <= lastCounted_ + keys; ++key)
            keys_.push_back(key);
        lastCounted_ += keys;
        block_ = std::min(block_ * 2, kLargestBlock);
    }

    // The parameters of kDrawKeysSql for the next block, of at least `least` keys.
    Parameters drawing(size_t least) const {
        return Parameters().text(qualified_).text(column_).integer(blockOf(least));
    }
    // The size of the next block, of at least `least` keys.
    int64_t blockOf(size_t least) const { return std::max(block_, static_cast<int64_t>(least)); }
    // The keys taken let go, before a block goes behind those still to take.
    void dropTaken() {
        keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(next_));
        next_ = 0;
    }
    Result draw(Connection& connection, const Parameters& drawing) {
        return connection.runPreparedAheadOfHeld(drawKeysStatement(), kDrawKeysSql, drawing,
                                                 source::kRecordset, table_);
    }

    std::string table_;
    std::string qualified_;
    std::string column_;
    std::vector<int64_t> keys_;
    size_t next_ = 0;
    int64_t block_ = 1;
    bool noSequence_ = false;
    size_t takenSinceTopUp_ = 0;
    bool counted_ = false;     // made by this transaction (madeNow)
    int64_t lastCounted_ = 0;  // the last key counted
};

// A table's inserts, one for each set of fields a row assigns (answering the key, numbered by
// the catalog's counter whose key is then the first parameter), and its read of the last row.
// Rows of a table numbered by its identity go in batches (Connection::queueRow) with keys from
// the table's reserve.
class ServerStatements final : public TableStatements {
  public:
    ServerStatements(Connection& connection, std::string schema, const CoreTableDef& table,
                     std::shared_ptr<KeyReserve> keys)
        : connection_(connection),
          schema_(std::move(schema)),
          table_(table),
          keys_(std::move(keys)) {
        auto names = std::make_shared<std::vector<std::string>>();
        for (const auto& field : table.fields())
            names->push_back(field->Name());
        names_ = std::move(names);
    }

    std::optional<Variant> insertBatched(const std::vector<Variant>& values,
                                         const std::vector<bool>& assigned) override {
        if (!keys_ || !connection_.inTransaction())
            return insert(values, assigned);
        const KeyedInsert& statement = keyedInserts_.get(assigned, [&] {
            const std::vector<std::string_view> columns = table_.columns(&assigned, false);
            auto stackable = std::make_shared<StackableInsert>(
                StackableInsert{keyedInsertPrefix(schema_, table_.Name(), keyName(), columns),
                                static_cast<int>(columns.size() + 1),
                                keyedCopySql(schema_, table_.Name(), keyName(), columns)});
            std::string sql = stackable->prefix + "(" + parameterList(1, columns.size() + 1) + ")";
            return KeyedInsert{Connection::statementName(), std::move(sql), std::move(stackable)};
        });
        const std::optional<int64_t> key = keys_->take(connection_);
        if (!key)
            return insert(values, assigned);
        Parameters parameters;
        parameters.integer(*key);
        for (size_t i = 0; i < values.size(); ++i) {
            if (assigned[i] && static_cast<int>(i) != table_.keyField())
                parameters.value(values[i]);
        }
        connection_.queueRow(statement.name, statement.sql, std::move(parameters),
                             source::kRecordset, table_.Name(), names_, statement.stackable);
        if (*key > std::numeric_limits<int32_t>::max())
            return Variant(static_cast<double>(*key));
        return Variant(static_cast<int32_t>(*key));
    }

    std::optional<Variant> insert(const std::vector<Variant>& values,
                                  const std::vector<bool>& assigned) override {
        const bool counted = table_.keyField() >= 0 && table_.countedKey();
        const PreparedInsert& statement = inserts_.get(assigned, [&] {
            std::optional<KeyNumbering> key;
            if (table_.keyField() >= 0) {
                key = KeyNumbering{table_.fields()[static_cast<size_t>(table_.keyField())]->Name(),
                                   std::nullopt, table_.identityAlways()};
                if (counted)
                    key->counterTable = kCounterTable;
            }
            return PreparedInsert{
                Connection::statementName(),
                insertSql(schema_, table_.Name(), table_.columns(&assigned, false), key)};
        });
        Parameters parameters;
        if (counted)
            parameters.text(counterKey(table_.Name()));
        for (size_t i = 0; i < values.size(); ++i) {
            if (assigned[i] && static_cast<int>(i) != table_.keyField())
                parameters.value(values[i]);
        }
        const Result inserted = connection_.runPrepared(statement.name, statement.sql, parameters,
                                                        source::kRecordset, table_.Name(), *names_);
        if (table_.keyField() < 0 || inserted.rows() == 0)
            return std::nullopt;
        return inserted.value(0, 0);
    }

    std::optional<std::vector<Variant>> lastRow() override {
        if (lastRow_.empty()) {
            std::optional<std::string_view> key;
            if (table_.keyField() >= 0)
                key = table_.fields()[static_cast<size_t>(table_.keyField())]->Name();
            lastRow_ = lastRowSql(schema_, table_.Name(), table_.columns(), key);
        }
        const Result last = connection_.run(lastRow_, source::kRecordset, table_.Name());
        if (last.rows() == 0)
            return std::nullopt;
        std::vector<Variant> values(names_->size());
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = last.value(0, static_cast<int>(i));
        return values;
    }

  private:
    std::string_view keyName() const {
        return table_.fields()[static_cast<size_t>(table_.keyField())]->Name();
    }

    Connection& connection_;
    std::string schema_;
    const CoreTableDef& table_;
    std::shared_ptr<KeyReserve> keys_;  // none: each insert numbers its row itself
    // To name the field of a refused value, also for a row sent later.
    std::shared_ptr<const std::vector<std::string>> names_;
    // Prepared once per session: planned once, not at every row.
    struct PreparedInsert {
        std::string name;
        std::string sql;
    };
    InsertCache<PreparedInsert> inserts_;
    struct KeyedInsert {
        std::string name;
        std::string sql;
        std::shared_ptr<const StackableInsert> stackable;
    };
    InsertCache<KeyedInsert> keyedInserts_;
    std::string lastRow_;
};

// The first table of the engine's catalog that the plan of a query reads, if any. The plan
// names every table it scans as "Relation Name": "...".
std::string reservedTableIn(const std::string& plan) {
    constexpr std::string_view kKey = "\"Relation Name\": \"";
    for (size_t at = plan.find(kKey); at != std::string::npos; at = plan.find(kKey, at + 1)) {
        const size_t start = at + kKey.size();
        std::string name;
        for (size_t i = start; i < plan.size() && plan[i] != '"'; ++i) {
            if (plan[i] == '\\' && i + 1 < plan.size())
                ++i;
            name += plan[i];
        }
        if (isReservedTableName(name))
            return name;
    }
    return {};
}

// The part of the transaction a query runs in: read-only, and taken back afterwards, settings
// included, so that the query can change nothing.
class ReadOnlyScope {
  public:
    explicit ReadOnlyScope(Connection& connection) : connection_(connection) {
        if (connection_.inTransaction()) {
            connection_.exec("SAVEPOINT query; SET LOCAL transaction_read_only = on",
                             source::kRecordset);
            savepoint_ = true;
        } else {
            connection_.exec("BEGIN READ ONLY", source::kRecordset);
        }
    }
    ~ReadOnlyScope() {
        connection_.execQuietly(savepoint_ ? "ROLLBACK TO SAVEPOINT query; RELEASE SAVEPOINT query"
                                           : "ROLLBACK");
    }
    ReadOnlyScope(const ReadOnlyScope&) = delete;
    ReadOnlyScope& operator=(const ReadOnlyScope&) = delete;

  private:
    Connection& connection_;
    bool savepoint_ = false;
};

// A query's rows, all read at once; one that reads the engine's catalog tables is refused as if
// they were not there.
class ServerQuery final : public QueryRows {
  public:
    ServerQuery(Connection& connection, const std::string& sql, const std::string& subject) {
        {
            ReadOnlyScope scope(connection);
            rows_ = connection.run(sql, source::kRecordset, subject);
            if (PQresultStatus(rows_.handle()) != PGRES_TUPLES_OK) {
                failures::raise(failures::kInvalidArgument, source::kRecordset,
                                subject + ": een query is een enkele SELECT-opdracht");
            }
            const Result plan =
                connection.run("EXPLAIN (FORMAT JSON) " + sql, source::kRecordset, subject);
            const std::string reserved = reservedTableIn(plan.rows() > 0 ? plan.text(0, 0) : "");
            if (!reserved.empty())
                failures::raise(failures::kTableNotFound, source::kRecordset, reserved);
        }
        for (int column = 0; column < rows_.columns(); ++column)
            columns_.push_back(rows_.columnName(column));
    }

    const std::vector<std::string>& columns() const override { return columns_; }

    std::optional<std::vector<Variant>> row(bool last) override {
        if (rows_.rows() == 0)
            return std::nullopt;
        const int at = last ? rows_.rows() - 1 : 0;
        std::vector<Variant> values;
        for (int column = 0; column < rows_.columns(); ++column)
            values.push_back(rows_.value(at, column));
        return values;
    }

  private:
    Result rows_;
    std::vector<std::string> columns_;
};

// A claim of a name: a session-level advisory lock on the pair (kClaimLocks, the name's hash),
// which neither a commit nor a rollback lets go; the server lets it go with the session. Let go
// with the session's next exchange, which for an intake is the next file's first.
class ServerClaim final : public NameClaim {
  public:
    ServerClaim(std::shared_ptr<Connection> connection, int32_t hash)
        : connection_(std::move(connection)), hash_(hash) {}
    ~ServerClaim() override {
        connection_->sendWithNext("SELECT pg_advisory_unlock(" + std::to_string(kClaimLocks) +
                                  ", " + std::to_string(hash_) + ")");
    }
    ServerClaim(const ServerClaim&) = delete;
    ServerClaim& operator=(const ServerClaim&) = delete;

  private:
    std::shared_ptr<Connection> connection_;
    int32_t hash_;
};

int32_t claimHash(const std::string& name) {
    return static_cast<int32_t>(XXH32(name.data(), name.size(), 0));
}

Connection::Attempt claimAttempt(int32_t hash) {
    static const std::string name = Connection::statementName();
    return {"SELECT pg_try_advisory_lock($1::integer, $2::integer)",
            Parameters().integer(kClaimLocks).integer(hash), name};
}

class ServerBackend final : public Backend {
  public:
    ServerBackend(std::shared_ptr<Connection> connection, std::string schema, Options options)
        : connection_(std::move(connection)),
          schema_(std::move(schema)),
          options_(options),
          statements_(*connection_),
          catalogSchema_(makeCatalogSchema(*connection_, schema_)),
          store_(std::make_unique<CatalogStore>(*this, catalogDialect(schema_), *catalogSchema_)) {
        connection_->setBeforeCopy([this] {
            for (const auto& [table, reserve] : keyReserves_)
                reserve->topUp(*connection_);
        });
    }

    ~ServerBackend() override { close(); }
    ServerBackend(const ServerBackend&) = delete;
    ServerBackend& operator=(const ServerBackend&) = delete;

    Connection& connection() { return *connection_; }
    void makeSavepoint(const std::string& name) override {
        connection_->exec("SAVEPOINT " + name, kSource);
        connection_->savepointMade(name);
    }
    void releaseSavepoint(const std::string& name) override {
        connection_->exec("RELEASE SAVEPOINT " + name, kSource);
        connection_->savepointReleased(name);
        noteCountedMakings(false, false);
    }
    void rollbackToSavepoint(const std::string& name) override {
        connection_->exec(rollbackToSavepointSql(name), kSource);
        noteRolledBackTo(name);
    }
    void commit() override {
        setCountedSequences();
        connection_->exec("COMMIT", kSource);
        noteEnded(false);
    }
    void rollback() override {
        connection_->exec("ROLLBACK", kSource);
        noteEnded(true);
    }
    void rollbackToSavepointQuietly(const std::string& name) noexcept override {
        connection_->execQuietly(rollbackToSavepointSql(name).c_str());
        noteRolledBackTo(name);
    }
    void rollbackQuietly() noexcept override {
        connection_->execQuietly("ROLLBACK");
        noteEnded(true);
    }
    void beginWrite() override {
        // A transaction that had to give way to change the schema takes the lock for itself.
        schemaLocked_ = std::exchange(schemaLockNext_, false);
        // Only what this begin reads may be answered.
        statements_.forgetAnswers();
        if (!beginWithWhatTheLastRead())
            begin({});
    }
    void beforeSchemaChange(bool ownTransaction) override {
        if (schemaLocked_)
            return;
        if (ownTransaction) {
            std::string sql;
            for (const Connection::Attempt& statement : writerLockStatements(true))
                sql += (sql.empty() ? "" : "; ") + statement.sql;
            connection_->exec(sql, kSource);
        } else {
            // Waiting here, with the rows written so far, could deadlock with another writer
            // that waits to change the schema too: the file is rather carried out again.
            const Result taken = connection_->run(
                "SELECT pg_try_advisory_xact_lock(" + std::to_string(kWriterLock) + ")", kSource);
            if (!taken.boolean(0, 0)) {
                schemaLockNext_ = true;
                throw failures::TransactionRetry(
                    kSource, "andere schrijvers zijn bezig; het schema wordt opnieuw gewijzigd");
            }
        }
        schemaLocked_ = true;
    }
    bool transactionOpen() override { return connection_->transactionOpen(); }
    std::string lostTransactionText() const override {
        return "de verbinding met de database is met de transactie verloren gegaan; draai de "
               "transactie terug";
    }
    // A session lost with the transaction is had again for the next one.
    void afterRollback() noexcept override { connection_->reconnect(); }

    void lockRows(const std::string& table, int levelsOpen) override {
        if (lockedTables_.contains(table))
            return;
        const std::string sql = lockRowsSql(schema_, table);
        // A table made by this transaction is held by it whole until it ends.
        if (levelsOpen > 0 &&
            std::any_of(madeInTransaction_.begin(), madeInTransaction_.end(),
                        [&](const std::string& made) { return NameEqual()(made, table); })) {
            lockedTables_.emplace(table, levelsOpen);
            return;
        }
        if (levelsOpen > 0) {
            connection_->run(sql, kSource, table);
            lockedTables_.emplace(table, levelsOpen);
            return;
        }
        // Outside a transaction the lock is only tried: nothing holds it afterwards.
        connection_->exec("BEGIN", kSource);
        try {
            connection_->run(sql, kSource, table);
        } catch (...) {
            connection_->execQuietly("ROLLBACK");
            throw;
        }
        connection_->exec("COMMIT", kSource);
    }
    void forgetLocks(int fromLevel) override {
        if (fromLevel == 1) {
            statements_.forgetAnswers();  // they were this transaction's
            for (const auto& [table, level] : lockedTables_) {
                if (std::none_of(lastTables_.begin(), lastTables_.end(),
                                 [&](const std::string& last) { return NameEqual()(last, table); }))
                    lastTables_.push_back(table);
            }
            if (lastTables_.size() > kTablesTakenAhead)
                lastTables_.erase(lastTables_.begin(), lastTables_.end() - kTablesTakenAhead);
        }
        std::erase_if(lockedTables_, [&](const auto& entry) { return entry.second >= fromLevel; });
    }
    void keepLocks(int releasedLevel) override {
        for (auto& [table, taken] : lockedTables_)
            taken = std::min(taken, releasedLevel - 1);
    }

    CatalogStore& catalog() override { return *store_; }
    std::unique_ptr<CatalogStatement> prepare(const std::string& sql, const char* source,
                                              StatementUse use) override {
        return statements_.prepare(sql, source, use);
    }
    void checkName(const std::string& name, const char* source) const override {
        checkNameLength(name, source);
    }
    void createTable(const std::string& table,
                     const std::vector<FieldProperties>& fields) override {
        connection_->runWithNext(createTableSql(schema_, table, fields), source::kTableDef, table);
        madeInTransaction_.push_back(table);
        // Its key numbered by an identity of its own (ddl.h), whose keys are counted.
        const auto key = std::find_if(fields.begin(), fields.end(), [](const FieldProperties& f) {
            return f.type == field_type::kLong && f.autoIncrement();
        });
        if (key != fields.end()) {
            reserveOf(table, key->name)->madeNow();
            countedAt_[table] = connection_->savepointDepth();
        }
    }
    void addColumn(const std::string& table, const FieldProperties& field) override {
        connection_->runWithNext(addColumnSql(schema_, table, field), source::kTableDef, table);
    }

    std::unique_ptr<TableStatements> tableStatements(const CoreTableDef& table) override {
        std::shared_ptr<KeyReserve> keys;
        if (table.keyField() >= 0 && !table.countedKey())
            keys = reserveOf(table.Name(),
                             table.fields()[static_cast<size_t>(table.keyField())]->Name());
        return std::make_unique<ServerStatements>(*connection_, schema_, table, std::move(keys));
    }
    void sendRows() override { connection_->sendRows(); }
    std::string selectAll(const std::string& table) const override {
        return "SELECT * FROM " + qualified(schema_, table);
    }
    std::unique_ptr<QueryRows> openQuery(const std::string& sql,
                                         const std::string& subject) override {
        return std::make_unique<ServerQuery>(*connection_, sql, subject);
    }

    bool claimWithNextBegin(const std::string& name, const std::string& journalKey) override {
        claimAhead_ = ClaimAhead{claimHash(name), journalKey};
        claimTaken_.reset();
        return true;
    }
    void dropClaimAhead() noexcept override {
        claimAhead_.reset();
        if (claimTaken_ && claimTaken_->second)
            ServerClaim(connection_, claimTaken_->first);  // let go as a claim is
        claimTaken_.reset();
    }
    std::unique_ptr<NameClaim> claimName(const std::string& name) override {
        const int32_t hash = claimHash(name);
        claimAhead_.reset();
        bool taken;
        if (claimTaken_ && claimTaken_->first == hash) {
            taken = claimTaken_->second;
        } else {
            const Connection::Attempt attempt = claimAttempt(hash);
            taken =
                connection_->runPrepared(attempt.prepared, attempt.sql, attempt.parameters, kSource)
                    .boolean(0, 0);
        }
        claimTaken_.reset();
        if (!taken)
            return nullptr;
        return std::make_unique<ServerClaim>(connection_, hash);
    }

    void close() noexcept override {
        if (connection_)
            connection_->setBeforeCopy(nullptr);  // the claims may keep the session longer
        lockedTables_.clear();
        store_.reset();
        catalogSchema_.reset();
        connection_.reset();
    }

  private:
    // The keys of `table`, whose key column is `column`, kept for the session.
    const std::shared_ptr<KeyReserve>& reserveOf(const std::string& table,
                                                 const std::string& column) {
        std::shared_ptr<KeyReserve>& reserve = keyReserves_[table];
        if (!reserve)
            reserve = std::make_shared<KeyReserve>(table, qualified(schema_, table), column);
        return reserve;
    }

    // The sequences of the tables this transaction made, whose keys were counted, set with the
    // commit, in its round trip.
    void setCountedSequences() {
        for (const auto& [table, depth] : countedAt_) {
            const auto reserve = keyReserves_.find(table);
            if (reserve == keyReserves_.end())
                continue;
            if (std::optional<Parameters> setting = reserve->second->countedSetting())
                connection_->queueStatement(kSetSequenceSql, std::move(*setting), kSource, table);
        }
    }

    // What a rollback and the transaction's end mean for the keys of the tables this transaction
    // made. Keys drawn from the sequence of such a table are of no use once its making is taken
    // back: the table made again numbers from its own start.
    void noteRolledBackTo(const std::string& name) {
        connection_->rolledBackTo(name);
        connection_->savepointReleased(name);
        forgetKeysOfTablesMade();
        noteCountedMakings(true, false);
    }
    void noteEnded(bool rolledBack) {
        if (rolledBack)
            forgetKeysOfTablesMade();
        noteCountedMakings(rolledBack, true);
        madeInTransaction_.clear();
    }
    void forgetKeysOfTablesMade() {
        for (const std::string& table : madeInTransaction_) {
            if (auto reserve = keyReserves_.find(table); reserve != keyReserves_.end())
                reserve->second->forget();
        }
    }

    // A table whose keys are counted stops being counted when the transaction ends or its
    // making is taken back (the level it was made in rolled back), so that a table of that name
    // made afterwards by another program numbers by its own sequence.
    void noteCountedMakings(bool rolledBack, bool ended) {
        const size_t depth = connection_->savepointDepth();
        for (auto made = countedAt_.begin(); made != countedAt_.end();) {
            if (ended || (rolledBack && depth < made->second)) {
                if (auto reserve = keyReserves_.find(made->first); reserve != keyReserves_.end())
                    reserve->second->endCounting();
                made = countedAt_.erase(made);
                continue;
            }
            // A level released passes its making to the level around it.
            made->second = std::min(made->second, depth);
            ++made;
        }
    }

    // Begins the write transaction in one round trip with what it will read first: the catalog's
    // versions, and the rows of the tables the session's transactions took (files of one batch
    // mostly write the same tables). False, with nothing begun, when there is nothing to read along
    // or it cannot be had now: then each table is taken when opened, and a lock another program
    // holds is reported there.
    // A claim asked for with the begin (claimWithNextBegin) goes after them, and the journal's
    // entry after the claim, so that it is read once the name is held; the claim's answer is kept
    // for claimName even when what follows it fails.
    bool beginWithWhatTheLastRead() {
        const std::optional<ClaimAhead> claim = std::exchange(claimAhead_, std::nullopt);
        const std::vector<CatalogStatement*> versions = store_->versionsRead();
        std::vector<Connection::Attempt> attempts;
        for (const CatalogStatement* read : versions)
            attempts.push_back(statements_.along(*read));
        if (!lastTables_.empty()) {
            std::string lock = "LOCK TABLE ONLY ";
            for (size_t i = 0; i < lastTables_.size(); ++i)
                lock += (i == 0 ? "" : ", ") + qualified(schema_, lastTables_[i]);
            attempts.push_back({lock + " IN ROW EXCLUSIVE MODE", {}});
        }
        // Keys of those tables topped up (KeyReserve::topUpDrawing), so that the rows need no
        // draw of their own.
        std::vector<std::pair<KeyReserve*, size_t>> draws;
        for (const std::string& table : lastTables_) {
            const auto reserve = keyReserves_.find(table);
            if (reserve == keyReserves_.end())
                continue;
            if (std::optional<Parameters> drawing = reserve->second->topUpDrawing()) {
                draws.emplace_back(reserve->second.get(), attempts.size());
                attempts.push_back({kDrawKeysSql, std::move(*drawing), drawKeysStatement()});
            }
        }
        const size_t claimAt = attempts.size();
        if (claim) {
            attempts.push_back(claimAttempt(claim->hash));
            if (!claim->journalKey.empty())
                attempts.push_back(statements_.along(store_->journalRead(claim->journalKey)));
        }
        if (attempts.empty())
            return false;
        std::vector<Result> answered = begin(attempts);
        // Keys drawn are kept, whatever becomes of the transaction.
        for (const auto& [reserve, at] : draws) {
            if (at < answered.size())
                reserve->add(answered[at]);
        }
        if (claim && answered.size() > claimAt)
            claimTaken_ = {claim->hash, answered[claimAt].boolean(0, 0)};
        if (answered.size() < attempts.size()) {
            connection_->execQuietly("ROLLBACK");
            lastTables_.clear();
            return false;
        }
        if (claim && !claim->journalKey.empty())
            statements_.answered(store_->journalRead(claim->journalKey),
                                 std::move(answered.back()));
        for (size_t i = 0; i < versions.size(); ++i)
            statements_.answered(*versions[i], std::move(answered[i]));
        for (const std::string& table : lastTables_)
            lockedTables_.emplace(table, 1);
        return true;
    }

    // Begins the write transaction with the writer lock (for itself when schemaLocked_), then
    // runs the attempts, all in one round trip; nothing when an attempt failed (the transaction
    // is then aborted). A failure to begin or to have the lock is thrown, with nothing begun.
    std::vector<Result> begin(const std::vector<Connection::Attempt>& attempts) {
        std::vector<Connection::Attempt> statements{
            {"BEGIN ISOLATION LEVEL READ COMMITTED READ WRITE", {}}};
        for (Connection::Attempt& statement : writerLockStatements(schemaLocked_))
            statements.push_back(std::move(statement));
        try {
            return connection_->execThenTry(statements, attempts, kSource);
        } catch (...) {
            connection_->execQuietly("ROLLBACK");
            throw;
        }
    }

    // Takes the writer lock, for itself or shared, waiting up to writerWait for it: longer than
    // for a table, since another writer's file that changes the schema may take a while. The
    // lock's statement is prepared once for the session.
    std::vector<Connection::Attempt> writerLockStatements(bool forItself) const {
        static const std::string forItselfName = Connection::statementName();
        static const std::string sharedName = Connection::statementName();
        return {{"SET LOCAL lock_timeout = " + milliseconds(options_.writerWait), {}},
                {std::string("SELECT ") +
                     (forItself ? "pg_advisory_xact_lock" : "pg_advisory_xact_lock_shared") + "(" +
                     std::to_string(kWriterLock) + ")",
                 {},
                 forItself ? forItselfName : sharedName},
                {"SET LOCAL lock_timeout = " + milliseconds(options_.lockWait), {}}};
    }

    // Shared with the claims, which let go of their locks on it.
    std::shared_ptr<Connection> connection_;
    std::string schema_;
    Options options_;
    CatalogStatements statements_;  // before the store, whose statements they are
    std::unique_ptr<CatalogSchema> catalogSchema_;
    std::unique_ptr<CatalogStore> store_;
    // Tables whose rows this transaction holds, with the level that took them.
    NameMap<int> lockedTables_;
    // The keys drawn ahead for each table, for the session.
    NameMap<std::shared_ptr<KeyReserve>> keyReserves_;
    std::vector<std::string> madeInTransaction_;  // tables made since the transaction began
    // Those whose keys are counted (KeyReserve::madeNow), with the savepoints open around their
    // making.
    NameMap<size_t> countedAt_;
    // The tables whose rows the session's write transactions took, the latest last.
    std::vector<std::string> lastTables_;
    static constexpr size_t kTablesTakenAhead = 64;
    // Whether this transaction holds the writer lock for itself, and whether the next one must.
    bool schemaLocked_ = false;
    bool schemaLockNext_ = false;
    // The claim to take with the next begin, with the journal's entry to read after it.
    struct ClaimAhead {
        int32_t hash;
        std::string journalKey;
    };
    std::optional<ClaimAhead> claimAhead_;
    std::optional<std::pair<int32_t, bool>> claimTaken_;  // a claim's hash, and whether it was had
};

std::shared_ptr<CoreDatabase> openDatabase(const std::string& name, Options options,
                                           std::shared_ptr<TransactionState> transaction) {
    std::unique_ptr<Connection> connection = Connection::open(name, options.lockWait);
    const Result schema = connection->run("SELECT current_schema()", kSource);
    std::string displayName = connection->displayName();
    if (schema.isNull(0, 0)) {
        failures::raise(failures::kInvalidArgument, kSource,
                        displayName +
                            ": geen schema om in te werken; maak het schema public of zet "
                            "search_path van de gebruiker");
    }
    auto database = std::make_shared<CoreDatabase>(
        std::move(displayName),
        std::make_unique<ServerBackend>(std::move(connection), schema.text(0, 0), options),
        std::move(transaction));
    database->load();
    return database;
}

}  // namespace

std::shared_ptr<Workspace> createWorkspace(Options options) {
    return std::make_shared<TransactionWorkspace>(
        [options](const std::string& name, std::shared_ptr<TransactionState> transaction) {
            return openDatabase(name, options, std::move(transaction));
        });
}

Opened open(const std::string& connection, Options options) {
    auto workspace = createWorkspace(options);
    auto database = workspace->OpenDatabase(connection);
    return {workspace, database};
}

std::optional<ServerFacts> serverFacts(Database& database) {
    auto* core = dynamic_cast<CoreDatabase*>(&database);
    auto* server = core ? dynamic_cast<ServerBackend*>(&core->backend()) : nullptr;
    if (!server)
        return std::nullopt;
    return factsOf(server->connection());
}

bool carriesPassword(const std::string& connection) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
    if (!options) {
        std::string message = error ? error : "";
        PQfreemem(error);
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        failures::raise(failures::kInvalidArgument, source::kDatabase,
                        "de verbindingsgegevens zijn niet te lezen: " + message);
    }
    bool found = false;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (std::string_view(option->keyword) == "password" && option->val && *option->val)
            found = true;
    }
    PQconninfoFree(options);
    return found;
}

}  // namespace quandrel::dbase::postgres
