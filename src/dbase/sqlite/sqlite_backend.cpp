// The SQLite engine's backend under the database core, its table statements and queries, and
// the engine's workspace (sqlite_engine.h).
#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <limits>
#include <optional>

#include "dbase/catalog_store.h"
#include "dbase/core_table_def.h"
#include "dbase/engine_failures.h"
#include "dbase/sqlite/catalog_schema.h"
#include "dbase/sqlite/claim_file.h"
#include "dbase/sqlite/ddl.h"
#include "dbase/sqlite/errors.h"
#include "dbase/sqlite/sqlite_database.h"
#include "dbase/sqlite/sqlite_engine.h"
#include "dbase/transaction_workspace.h"

namespace quandrel::dbase::sqlite {
namespace {

constexpr const char* kSource = source::kDatabase;

// Uses the same limits as Statement::columnValue, so a key has the same kind whether it comes from
// an insert or is read back: 2147483648 is a double in both.
Variant rowNumber(int64_t rowid) {
    if (rowid >= std::numeric_limits<int32_t>::min() &&
        rowid <= std::numeric_limits<int32_t>::max()) {
        return Variant(static_cast<int32_t>(rowid));
    }
    return Variant(static_cast<double>(rowid));
}

// A table's prepared inserts, one for each set of fields a row assigns, and its read of the last
// row. The key of a row is SQLite's own number of the row just inserted.
class FileStatements final : public TableStatements {
  public:
    FileStatements(Connection& connection, const CoreTableDef& table)
        : connection_(connection), table_(table) {}

    std::optional<Variant> insert(const std::vector<Variant>& values,
                                  const std::vector<bool>& assigned) override {
        // The flags are the key of the cache. With fields A, B and C and flags true, false, true,
        // the SQL names A and C; the same flags later find that statement again and nothing is
        // prepared.
        Statement& insert = inserts_.get(assigned, [&] {
            return connection_.prepare(insertSql(table_.Name(), table_.columns(&assigned)),
                                       source::kRecordset, table_.Name());
        });
        // Counts assigned fields, not all fields: in that example C is value 2 but parameter 2 as
        // well only because B is skipped and counting starts at 1. A field left out gets its
        // column's default, whereas an assigned null is stored as null.
        int parameter = 1;
        for (size_t i = 0; i < values.size(); ++i) {
            if (assigned[i])
                insert.bindValue(parameter++, values[i]);
        }
        try {
            // One step does the whole insert, since it returns no rows.
            insert.step(source::kRecordset, table_.Name());
        } catch (...) {
            // step() has already reset the statement, but its parameters still point at texts in
            // `values`, and this statement stays in the cache after the caller's values are gone.
            insert.reset();
            throw;
        }
        insert.reset();
        // A negative index means that the table has no key field, so there is no key to report.
        if (table_.keyField() < 0)
            return std::nullopt;
        // Belongs to the insert just done; another insert on this connection would change it.
        return rowNumber(connection_.lastInsertRowid());
    }

    std::optional<std::vector<Variant>> lastRow() override {
        // Prepared at the first call and kept for the later ones.
        if (!lastRow_) {
            std::optional<std::string_view> key;
            if (table_.keyField() >= 0)
                key = table_.fields()[static_cast<size_t>(table_.keyField())]->Name();
            lastRow_ = connection_.prepare(lastRowSql(table_.Name(), table_.columns(), key),
                                           source::kRecordset, table_.Name());
        }
        if (!lastRow_->step(source::kRecordset, table_.Name())) {
            lastRow_->reset();
            return std::nullopt;
        }
        // Column i of the query is taken as field i, so columns() must name the fields in the
        // order of fields().
        std::vector<Variant> values(table_.fields().size());
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = lastRow_->columnValue(static_cast<int>(i));
        // A SELECT left halfway would keep its read transaction, and with it an old view of the
        // file, open after this call.
        lastRow_->reset();
        return values;
    }

  private:
    // Both are references: the connection and the table definition must outlive this object.
    Connection& connection_;
    const CoreTableDef& table_;
    InsertCache<Statement> inserts_;
    std::optional<Statement> lastRow_;
};

struct Authorization {
    std::string reservedTable;  // the reserved table the query reached for, if any
};

// Lets a query select from the component's tables and call functions, nothing else.
int authorizeQuery(void* context, int action, const char* table, const char*, const char*,
                   const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ:
            if (table && isReservedTableName(table)) {
                // Kept because the result code of the compilation does not tell which table was
                // denied.
                static_cast<Authorization*>(context)->reservedTable = table;
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        default:
            return SQLITE_DENY;
    }
}

bool onlyBlanks(const char* text) {
    // Judges what follows the first statement: a closing semicolon may stand there, a second
    // statement may not.
    for (; text && *text; ++text) {
        if (!std::isspace(static_cast<unsigned char>(*text)) && *text != ';')
            return false;
    }
    return true;
}

// A query's prepared statement, stepped from the start for its first or its last row.
class FileQuery final : public QueryRows {
  public:
    // Compiles the query without running it, so mistakes in the SQL surface here, while the first
    // row is not read until row() is called.
    FileQuery(Connection& connection, const std::string& sql, std::string subject)
        : subject_(std::move(subject)) {
        sqlite3* db = connection.handle();
        Authorization authorization;
        // In force for this one compilation. It applies to the whole connection and its context is
        // a local variable, so it must be gone before anything else is prepared or this
        // constructor ends.
        sqlite3_set_authorizer(db, authorizeQuery, &authorization);
        sqlite3_stmt* prepared = nullptr;
        const char* tail = nullptr;
        const int rc =
            sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &prepared, &tail);
        sqlite3_set_authorizer(db, nullptr, nullptr);
        // Held by the member before the checks: when one of them throws, the members already built
        // are destroyed and the statement is finalized with them.
        statement_ = Statement(connection.shared_from_this(), prepared);
        // A denied reserved table also gives SQLITE_AUTH, so it is looked at first and reported as
        // a table that does not exist.
        if (!authorization.reservedTable.empty())
            failures::raise(failures::kTableNotFound, source::kRecordset,
                            authorization.reservedTable);
        if (rc == SQLITE_AUTH)
            failures::raise(failures::kReadOnly, source::kRecordset, subject_);
        if (rc != SQLITE_OK)
            raiseSqliteFailure(rc, sqlite3_errmsg(db), source::kRecordset, subject_);
        // An empty text compiles without error to no statement at all, hence the test for null
        // beside the one on the tail.
        if (!prepared || !onlyBlanks(tail)) {
            failures::raise(failures::kInvalidArgument, source::kRecordset,
                            subject_ + ": een query is een enkele SELECT-opdracht");
        }
        // Asks the compiled statement itself whether it writes to the database, beside what the
        // authorizer denied.
        if (!sqlite3_stmt_readonly(prepared))
            failures::raise(failures::kReadOnly, source::kRecordset, subject_);
        for (int i = 0; i < statement_.columnCount(); ++i)
            columns_.push_back(statement_.columnName(i));
    }

    const std::vector<std::string>& columns() const override { return columns_; }

    // Every call starts at the first row, because every way out resets the statement. Reading the
    // last row therefore steps through all rows, and the result is empty when there are none.
    std::optional<std::vector<Variant>> row(bool last) override {
        std::optional<std::vector<Variant>> row;
        try {
            while (statement_.step(source::kRecordset, subject_)) {
                // The values are copied out at each row, as the next step makes SQLite's own
                // column data invalid.
                row.emplace();
                for (int i = 0; i < statement_.columnCount(); ++i)
                    row->push_back(statement_.columnValue(i));
                if (!last)
                    break;
            }
        } catch (...) {
            statement_.reset();
            throw;
        }
        statement_.reset();
        return row;
    }

  private:
    Statement statement_;
    std::string subject_;
    std::vector<std::string> columns_;
};

// A consistent view of the file for reading the catalog outside a transaction.
class ReadSnapshot final : public ReadScope {
  public:
    // SQLite refuses a BEGIN inside a transaction. When one is open, its view already serves and
    // this scope neither begins nor ends anything.
    explicit ReadSnapshot(Connection& connection)
        : connection_(connection), own_(connection.autocommit()) {
        if (own_)
            connection_.exec("BEGIN", kSource);
    }
    ~ReadSnapshot() override {
        // The result is ignored, because a destructor must not throw.
        if (own_)
            sqlite3_exec(connection_.handle(), "COMMIT", nullptr, nullptr, nullptr);
    }

  private:
    Connection& connection_;
    bool own_;
};

// The main file, empty for a database in memory or a temporary one.
std::string databaseFileOf(Connection& connection) {
    // SQLite gives null or an empty name when there is no file; both become the empty string that
    // the rest of this code tests for.
    const char* file = sqlite3_db_filename(connection.handle(), "main");
    return file ? file : "";
}

// Carries out the core's requests on one connection: transactions and savepoints, the catalog,
// table definitions, rows, queries and claims. An empty main_ marks a database without a file, for
// which the checks on the file's place are skipped and no local files are listed.
class FileBackend final : public Backend {
  public:
    explicit FileBackend(std::shared_ptr<Connection> connection)
        : connection_(std::move(connection)),
          schema_(makeCatalogSchema(connection_)),
          store_(std::make_unique<CatalogStore>(*this, catalogDialect(), *schema_)),
          main_(databaseFileOf(*connection_)),
          claims_(std::make_unique<SessionClaims>(main_)) {
        if (!main_.empty()) {
            // Beside the database itself stand the names SQLite gives to its write-ahead log,
            // shared memory and rollback journal, and then the claims file. They are listed
            // whether or not they exist at this moment.
            files_ = {main_, main_ + "-wal", main_ + "-shm", main_ + "-journal",
                      claimFileOf(main_)};
        }
    }

    void beginWrite() override {
        // Checked before BEGIN, so that a failure leaves no transaction open.
        requireInPlace();
        // IMMEDIATE takes the write lock at once. The wait for another writer then happens here,
        // and not at the first change, where a transaction that has already read may be refused
        // without any wait.
        runPrepared(begin_, "BEGIN IMMEDIATE");
    }
    void makeSavepoint(const std::string& name) override {
        // The name enters the SQL unquoted, so it must be a plain identifier.
        connection_->exec(("SAVEPOINT " + name).c_str(), kSource);
    }
    void releaseSavepoint(const std::string& name) override {
        // Keeps the changes made since the savepoint, as part of the transaction around it.
        connection_->exec(("RELEASE SAVEPOINT " + name).c_str(), kSource);
    }
    void rollbackToSavepoint(const std::string& name) override {
        connection_->exec(rollbackToSavepointSql(name).c_str(), kSource);
    }
    void commit() override { runPrepared(commit_, "COMMIT"); }
    void rollback() override { connection_->exec("ROLLBACK", kSource); }
    void rollbackToSavepointQuietly(const std::string& name) noexcept override {
        // For use while another failure is being handled: the result is dropped so that the first
        // failure remains the one reported.
        sqlite3_exec(connection_->handle(), rollbackToSavepointSql(name).c_str(), nullptr, nullptr,
                     nullptr);
    }
    void rollbackQuietly() noexcept override {
        // SQLite answers with an error when it has already ended the transaction itself; that is
        // ignored here, whereas rollback() would raise it.
        sqlite3_exec(connection_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // Asks SQLite instead of keeping a flag, so a transaction that SQLite broke off itself is seen
    // to be gone.
    bool transactionOpen() override { return !connection_->autocommit(); }
    std::string lostTransactionText() const override {
        return "de database heeft de transactie na een eerdere fout afgebroken; draai de "
               "transactie terug";
    }
    // SQLite admits one writer to a file at a time, whichever table it writes.
    bool lockIsDatabaseWide() const override { return true; }
    std::unique_ptr<ReadScope> readScope() override {
        return std::make_unique<ReadSnapshot>(*connection_);
    }

    CatalogStore& catalog() override { return *store_; }
    std::unique_ptr<CatalogStatement> prepare(const std::string& sql, const char* source,
                                              StatementUse) override {
        return prepareCatalogStatement(*connection_, sql, source);
    }
    void createTable(const std::string& table,
                     const std::vector<FieldProperties>& fields) override {
        prepareCreateTable(table, fields).run(source::kTableDef, table);
    }
    void addColumn(const std::string& table, const FieldProperties& field) override {
        connection_->prepare(addColumnSql(table, field), source::kTableDef, table)
            .run(source::kTableDef, table);
    }
    bool defersTables() const override { return true; }
    void checkTable(const std::string& table, const std::vector<FieldProperties>& fields) override {
        // Compiling is enough to have SQLite refuse a bad definition or a table that already
        // exists. The statement is dropped without being run, so the file does not change.
        prepareCreateTable(table, fields);
    }
    void checkDeferredField(const CoreTableDef& table, const FieldProperties& field) override {
        // Each field on its own: the whole statement again would cost time in the square of
        // the table's fields; only one column too many takes the whole, for SQLite's refusal.
        const int limit = sqlite3_limit(connection_->handle(), SQLITE_LIMIT_COLUMN, -1);
        // With a limit of 2000, a table of 1999 fields comes to 2000 and takes the short check;
        // one of 2000 comes to 2001 and takes the full statement.
        if (table.fields().size() + 1 > static_cast<size_t>(limit)) {
            std::vector<FieldProperties> fields = table.fieldProperties();
            fields.push_back(field);
            prepareCreateTable(table.Name(), fields);
            return;
        }
        // This is again a CREATE TABLE under the table's own name, so it works only while the
        // table has not been made in the file: SQLite would refuse an existing name.
        prepareCreateTable(table.Name(), {field});
    }

    std::unique_ptr<TableStatements> tableStatements(const CoreTableDef& table) override {
        // The statements refer to this connection and to `table`, and must not be used after
        // either has gone.
        return std::make_unique<FileStatements>(*connection_, table);
    }
    std::string selectAll(const std::string& table) const override {
        return "SELECT * FROM " + quoteIdentifier(table);
    }
    std::unique_ptr<QueryRows> openQuery(const std::string& sql,
                                         const std::string& subject) override {
        return std::make_unique<FileQuery>(*connection_, sql, subject);
    }

    // Without a file, the name is prefixed with this object's address, which no other living
    // backend shares. Two databases in memory can so claim the same name in one process without
    // excluding each other.
    std::unique_ptr<NameClaim> claimName(const std::string& name) override {
        // A database without a file is this connection's alone.
        if (main_.empty())
            return claims_->claim(std::to_string(reinterpret_cast<uintptr_t>(this)) + ":" + name);
        // The claims file is found by the database's path. When that path no longer leads to the
        // open file, a claim there would not exclude the sessions that use this one.
        requireInPlace();
        return claims_->claim(name);
    }
    const std::vector<std::string>& localFiles() const override { return files_; }
    void close() noexcept override {
        // Taken down in the reverse order of dependence: the store uses the schema, and both
        // prepared statements use the connection. The last line drops only this backend's share,
        // so the handle closes when the other holders have let go too. No other method that needs
        // these members may be called afterwards.
        store_.reset();
        schema_.reset();
        begin_.reset();
        commit_.reset();
        claims_.reset();  // its file stays open only for the claims that outlive it
        connection_.reset();
    }

  private:
    // The open file stays usable when its path stops leading to it (its file system unmounted,
    // the file removed or replaced), but what is written there is lost to every other importer
    // and to the next run: the database is out of reach.
    void requireInPlace() const {
        int moved = 0;
        // Raises only on a clear answer: when SQLite cannot tell whether the file has moved, it is
        // taken to be in place.
        if (!main_.empty() &&
            sqlite3_file_control(connection_->handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) ==
                SQLITE_OK &&
            moved) {
            failures::raise(failures::kDatabaseLost, kSource,
                            main_ + ": het bestand is niet meer te bereiken onder die naam");
        }
    }
    // The begin and the end of every file's write transaction, prepared once: parsed anew
    // each time, they cost some 15,000 instructions a file.
    void runPrepared(std::optional<Statement>& statement, const char* sql) {
        // When preparing fails, the optional stays empty and the next call tries again.
        if (!statement)
            statement = connection_->prepare(sql, kSource);
        // The statement is reset after success and failure alike, so the same one can serve the
        // next transaction.
        statement->run(kSource);
    }
    // Shared by the checks, which drop the result, and by createTable, which runs it.
    Statement prepareCreateTable(const std::string& table,
                                 const std::vector<FieldProperties>& fields) {
        return connection_->prepare(createTableSql(table, fields), source::kTableDef, table);
    }

    // The fields are initialised in the order in which they stand here: the schema needs the
    // connection, the store needs the schema, and the claims need main_. Moving one above what it
    // needs would hand the constructor an object not yet built.
    std::shared_ptr<Connection> connection_;
    std::unique_ptr<CatalogSchema> schema_;
    std::unique_ptr<CatalogStore> store_;
    std::string main_;  // the main file, empty for a database in memory or a temporary one
    std::vector<std::string> files_;
    std::optional<Statement> begin_;
    std::optional<Statement> commit_;
    std::unique_ptr<SessionClaims> claims_;
};

std::shared_ptr<CoreDatabase> openDatabase(const std::string& name,
                                           std::shared_ptr<Connection> connection,
                                           std::shared_ptr<TransactionState> transaction) {
    auto database =
        std::make_shared<SqliteDatabase>(name, std::move(connection), std::move(transaction));
    // Runs when the shared pointer already owns the database; if it throws, the database and the
    // connection are released with it.
    database->load();
    return database;
}

}  // namespace

// The base class is initialised before the member, so the backend gets a copy of the pointer first
// and the member takes the original. Moving it into the backend would leave connection_ null. Both
// hold a share, so closing the backend does not by itself close the handle.
SqliteDatabase::SqliteDatabase(std::string name, std::shared_ptr<Connection> connection,
                               std::shared_ptr<TransactionState> transaction)
    : CoreDatabase(std::move(name), std::make_unique<FileBackend>(connection),
                   std::move(transaction)),
      connection_(std::move(connection)) {}

// The options are captured by value, because the workspace keeps the function after this call has
// returned. Each name is made absolute when it is opened: in the directory /tmp, "x/../a.db"
// becomes "/tmp/a.db" and ":memory:" becomes "/tmp/:memory:", a file.
std::shared_ptr<Workspace> createWorkspace(Options options) {
    return std::make_shared<TransactionWorkspace>(
        [options](const std::string& name, std::shared_ptr<TransactionState> transaction) {
            // An absolute path is never taken for anything but a file name (SQLite reads
            // "file:" and ":memory:" otherwise).
            const std::string path = std::filesystem::absolute(name).lexically_normal().string();
            return openDatabase(path,
                                Connection::openFile(path, options.busyWait, options.createMissing),
                                std::move(transaction));
        });
}

Opened open(const std::filesystem::path& file, Options options) {
    auto workspace = createWorkspace(options);
    auto database = workspace->OpenDatabase(file.string());
    // The workspace is returned beside the database, so the caller holds both.
    return {workspace, database};
}

Opened openInMemory(Options options) {
    // The cast holds because createWorkspace makes a TransactionWorkspace in every case.
    auto workspace = std::static_pointer_cast<TransactionWorkspace>(createWorkspace(options));
    // Passes an opener of its own, since the workspace's usual one would turn ":memory:" into a
    // path. Here the name only labels the database, and openMemory decides where it lives.
    auto database = workspace->open(
        [options](const std::string& name, std::shared_ptr<TransactionState> transaction) {
            return openDatabase(name, Connection::openMemory(options.busyWait),
                                std::move(transaction));
        },
        ":memory:");
    return {workspace, database};
}

}  // namespace quandrel::dbase::sqlite
