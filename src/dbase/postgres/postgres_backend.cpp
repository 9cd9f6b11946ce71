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
#include <utility>

#include "dbase/core_table_def.h"
#include "dbase/engine_failures.h"
#include "dbase/postgres/catalog_store.h"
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

// A table's inserts, one for each set of fields a row assigns (answering the key, numbered by
// the catalog's counter whose key is then the first parameter), and its read of the last row.
class ServerStatements final : public TableStatements {
  public:
    ServerStatements(Connection& connection, std::string schema, const CoreTableDef& table)
        : connection_(connection), schema_(std::move(schema)), table_(table) {
        for (const auto& field : table.fields())
            names_.push_back(field->Name());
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
                                                        source::kRecordset, table_.Name(), names_);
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
        std::vector<Variant> values(names_.size());
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = last.value(0, static_cast<int>(i));
        return values;
    }

  private:
    Connection& connection_;
    std::string schema_;
    const CoreTableDef& table_;
    std::vector<std::string> names_;  // to name the field of a refused value
    // Prepared once per session: planned once, not at every row.
    struct PreparedInsert {
        std::string name;
        std::string sql;
    };
    InsertCache<PreparedInsert> inserts_;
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
// which neither a commit nor a rollback lets go; the server lets it go with the session.
class ServerClaim final : public NameClaim {
  public:
    ServerClaim(std::shared_ptr<Connection> connection, int32_t hash)
        : connection_(std::move(connection)), hash_(hash) {}
    ~ServerClaim() override {
        const std::string unlock = "SELECT pg_advisory_unlock(" + std::to_string(kClaimLocks) +
                                   ", " + std::to_string(hash_) + ")";
        connection_->execQuietly(unlock.c_str());
    }
    ServerClaim(const ServerClaim&) = delete;
    ServerClaim& operator=(const ServerClaim&) = delete;

  private:
    std::shared_ptr<Connection> connection_;
    int32_t hash_;
};

class ServerBackend final : public Backend {
  public:
    ServerBackend(std::shared_ptr<Connection> connection, std::string schema, Options options)
        : connection_(std::move(connection)),
          schema_(std::move(schema)),
          options_(options),
          store_(makeCatalogStore(*connection_, schema_)) {}

    Connection& connection() { return *connection_; }
    void exec(const std::string& sql) override { connection_->exec(sql, kSource); }
    void execQuietly(const std::string& sql) noexcept override {
        connection_->execQuietly(sql.c_str());
    }
    void beginWrite() override {
        // A transaction that had to give way to change the schema takes the lock for itself.
        schemaLocked_ = std::exchange(schemaLockNext_, false);
        store_->noteVersions(std::nullopt);  // only what this begin reads may be answered
        if (!beginWithWhatTheLastRead())
            begin({});
    }
    void beforeSchemaChange(bool ownTransaction) override {
        if (schemaLocked_)
            return;
        if (ownTransaction) {
            std::string sql;
            for (const std::string& statement : writerLockStatements(true))
                sql += (sql.empty() ? "" : "; ") + statement;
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
    bool transactionOpen() override {
        return connection_->alive() &&
               PQtransactionStatus(connection_->handle()) == PQTRANS_INTRANS;
    }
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
            if (store_)
                store_->noteVersions(std::nullopt);  // they were this transaction's
            lastTables_.clear();
            for (const auto& [table, level] : lockedTables_)
                lastTables_.push_back(table);
        }
        std::erase_if(lockedTables_, [&](const auto& entry) { return entry.second >= fromLevel; });
    }
    void keepLocks(int releasedLevel) override {
        for (auto& [table, taken] : lockedTables_)
            taken = std::min(taken, releasedLevel - 1);
    }

    dbase::CatalogStore& catalog() override { return *store_; }
    void checkName(const std::string& name, const char* source) const override {
        checkNameLength(name, source);
    }
    void createTable(const std::string& table,
                     const std::vector<FieldProperties>& fields) override {
        connection_->run(createTableSql(schema_, table, fields), source::kTableDef, table);
    }
    void addColumn(const std::string& table, const FieldProperties& field) override {
        connection_->run(addColumnSql(schema_, table, field), source::kTableDef, table);
    }

    std::unique_ptr<TableStatements> tableStatements(const CoreTableDef& table) override {
        return std::make_unique<ServerStatements>(*connection_, schema_, table);
    }
    std::string selectAll(const std::string& table) const override {
        return "SELECT * FROM " + qualified(schema_, table);
    }
    std::unique_ptr<QueryRows> openQuery(const std::string& sql,
                                         const std::string& subject) override {
        return std::make_unique<ServerQuery>(*connection_, sql, subject);
    }

    std::unique_ptr<NameClaim> claimName(const std::string& name) override {
        const auto hash = static_cast<int32_t>(XXH32(name.data(), name.size(), 0));
        const Result taken =
            connection_->run("SELECT pg_try_advisory_lock($1::integer, $2::integer)",
                             Parameters().integer(kClaimLocks).integer(hash), kSource);
        if (!taken.boolean(0, 0))
            return nullptr;
        return std::make_unique<ServerClaim>(connection_, hash);
    }

    void close() noexcept override {
        lockedTables_.clear();
        store_.reset();
        connection_.reset();
    }

  private:
    // Begins the write transaction in one round trip with what it will read first: the catalog's
    // versions, and the rows of the tables the last transaction took (files of one batch mostly
    // write the same tables). False, with nothing begun, when there is nothing to read along or
    // it cannot be had now: then each table is taken when opened, and a lock another program
    // holds is reported there.
    bool beginWithWhatTheLastRead() {
        const std::string versions = store_->versionsStatement();
        std::vector<std::string> attempts;
        if (!versions.empty())
            attempts.push_back(versions);
        if (!lastTables_.empty()) {
            std::string lock = "LOCK TABLE ONLY ";
            for (size_t i = 0; i < lastTables_.size(); ++i)
                lock += (i == 0 ? "" : ", ") + qualified(schema_, lastTables_[i]);
            attempts.push_back(lock + " IN ROW EXCLUSIVE MODE");
        }
        if (attempts.empty())
            return false;
        std::optional<std::vector<Result>> answered = begin(attempts);
        if (!answered) {
            connection_->execQuietly("ROLLBACK");
            lastTables_.clear();
            return false;
        }
        if (!versions.empty())
            store_->noteVersions(std::move(answered->front()));
        for (const std::string& table : lastTables_)
            lockedTables_.emplace(table, 1);
        return true;
    }

    // Begins the write transaction with the writer lock (for itself when schemaLocked_), then
    // runs the attempts, all in one round trip; nothing when an attempt failed (the transaction
    // is then aborted). A failure to begin or to have the lock is thrown, with nothing begun.
    std::optional<std::vector<Result>> begin(const std::vector<std::string>& attempts) {
        std::vector<std::string> statements{"BEGIN ISOLATION LEVEL READ COMMITTED READ WRITE"};
        for (std::string& statement : writerLockStatements(schemaLocked_))
            statements.push_back(std::move(statement));
        try {
            return connection_->execThenTry(statements, attempts, kSource);
        } catch (...) {
            connection_->execQuietly("ROLLBACK");
            throw;
        }
    }

    // Takes the writer lock, for itself or shared, waiting up to writerWait for it: longer than
    // for a table, since another writer's file that changes the schema may take a while.
    std::vector<std::string> writerLockStatements(bool forItself) const {
        return {"SET LOCAL lock_timeout = " + milliseconds(options_.writerWait),
                std::string("SELECT ") +
                    (forItself ? "pg_advisory_xact_lock" : "pg_advisory_xact_lock_shared") + "(" +
                    std::to_string(kWriterLock) + ")",
                "SET LOCAL lock_timeout = " + milliseconds(options_.lockWait)};
    }

    // Shared with the claims, which let go of their locks on it.
    std::shared_ptr<Connection> connection_;
    std::string schema_;
    Options options_;
    std::unique_ptr<ServerCatalogStore> store_;
    // Tables whose rows this transaction holds, with the level that took them.
    NameMap<int> lockedTables_;
    // The tables whose rows the last write transaction took.
    std::vector<std::string> lastTables_;
    // Whether this transaction holds the writer lock for itself, and whether the next one must.
    bool schemaLocked_ = false;
    bool schemaLockNext_ = false;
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
