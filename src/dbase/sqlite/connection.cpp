/*
 * Runs SQL through SQLite handles and turns failed result codes into engine failures. A connection
 * lives in a shared pointer and a statement prepared on it holds a share, so the handle stays open
 * until the last such statement has gone. A statement is used in a cycle: bind, step, read the
 * columns of the row, reset. Text is bound by pointer, so it must stay in place until the reset.
 * Opening, preparing, stepping and exec all report through raiseSqliteFailure, which tells
 * refusals apart by the extended codes that open switches on.
 */
#include "dbase/sqlite/connection.h"

#include <limits>

#include "dbase/engine.h"
#include "dbase/sqlite/errors.h"

namespace quandrel::dbase::sqlite {

Statement::Statement(std::shared_ptr<Connection> connection, sqlite3_stmt* statement)
    : connection_(std::move(connection)), statement_(statement) {}

Statement::~Statement() {
    // This body runs before connection_ gives up its share, so the statement is finalized while
    // its connection is still open. A default or moved-from statement holds null, which SQLite
    // accepts and ignores.
    sqlite3_finalize(statement_);
}

Statement::Statement(Statement&& other) noexcept
    : connection_(std::move(other.connection_)), statement_(other.statement_) {
    other.statement_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The old statement is finalized before connection_ is replaced, because that assignment
        // may drop the last share of the old connection.
        sqlite3_finalize(statement_);
        connection_ = std::move(other.connection_);
        statement_ = other.statement_;
        other.statement_ = nullptr;
    }
    return *this;
}

void Statement::bindNull(int index) {
    sqlite3_bind_null(statement_, index);
}

void Statement::bindInt64(int index, int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
}

void Statement::bindText(int index, std::string_view text) {
    // SQLITE_STATIC makes SQLite keep the pointer instead of a copy. The length is passed along,
    // so a NUL inside the text is carried too.
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// A text bound with its terminator spares SQLite a copy of it each time a CHECK reads it (the
// length checks of text fields); only a text without a NUL inside may be bound so.
void Statement::bindHeldText(int index, const std::string& text) {
    // The length -1 below makes SQLite look for the terminator itself: "a\0b" would be bound as
    // "a", so such a text takes the branch with an explicit length.
    if (text.size() < std::numeric_limits<int>::max() && text.find('\0') == std::string::npos) {
        sqlite3_bind_text(statement_, index, text.c_str(), -1, SQLITE_STATIC);
    } else {
        bindText(index, text);
    }
}

void Statement::bindValue(int index, const Variant& value) {
    switch (value.kind()) {
        case Variant::Kind::Empty:
        case Variant::Kind::Null:
            bindNull(index);
            break;
        case Variant::Kind::Text:
            // The bound pointer leads into `value`, which must therefore live until the statement
            // is reset.
            bindHeldText(index, *value.text());
            break;
        case Variant::Kind::Integer:
        case Variant::Kind::Long:
        case Variant::Kind::Boolean:
            bindInt64(index, value.toLong());
            break;
        default:
            sqlite3_bind_double(statement_, index, value.toDouble());
            break;
    }
}

bool Statement::step(const char* source, std::string_view subject) {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message belongs to this failure; keep it before the reset.
    const std::string message = sqlite3_errmsg(sqlite3_db_handle(statement_));
    // Ends the failed run but leaves the bindings, so a caller whose texts are about to go must
    // still call reset().
    sqlite3_reset(statement_);
    raiseSqliteFailure(rc, message, source, subject);
}

void Statement::run(const char* source, std::string_view subject) {
    // Rows are read and dropped; stepping on until false is what completes the statement.
    while (step(source, subject)) {
    }
    reset();
}

void Statement::reset() {
    // The order matters: SQLite refuses to bind on a statement that is still running. Clearing
    // then drops the pointers to the caller's texts and makes every parameter NULL until it is
    // bound again.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

int Statement::columnCount() const {
    return sqlite3_column_count(statement_);
}

std::string Statement::columnName(int index) const {
    const char* name = sqlite3_column_name(statement_, index);
    return name ? name : "";
}

bool Statement::columnIsNull(int index) const {
    return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

int64_t Statement::columnInt64(int index) const {
    return sqlite3_column_int64(statement_, index);
}

std::string Statement::columnText(int index) const {
    // The text is fetched before its size, because the fetch may convert the value to UTF-8 and
    // the size must be that of the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    const int bytes = sqlite3_column_bytes(statement_, index);
    return text ? std::string(text, static_cast<size_t>(bytes)) : std::string();
}

Variant Statement::columnValue(int index) const {
    switch (sqlite3_column_type(statement_, index)) {
        case SQLITE_NULL:
            return Variant::null();
        case SQLITE_INTEGER: {
            const int64_t value = columnInt64(index);
            // 2147483647 stays an integer, while 2147483648 becomes the double 2147483648.0.
            if (value >= std::numeric_limits<int32_t>::min() &&
                value <= std::numeric_limits<int32_t>::max()) {
                return Variant(static_cast<int32_t>(value));
            }
            return Variant(static_cast<double>(value));
        }
        case SQLITE_FLOAT:
            return Variant(sqlite3_column_double(statement_, index));
        default:
            return Variant(columnText(index));
    }
}

std::shared_ptr<Connection> Connection::openFile(const std::string& path,
                                                 std::chrono::milliseconds busyWait, bool create) {
    return open(path, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), busyWait);
}

std::shared_ptr<Connection> Connection::openMemory(std::chrono::milliseconds busyWait) {
    return open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY,
                busyWait);
}

std::shared_ptr<Connection> Connection::open(const std::string& name, int flags,
                                             std::chrono::milliseconds busyWait) {
    sqlite3* db = nullptr;
    // A connection serves the one thread its database belongs to: no locking within SQLite.
    const int rc = sqlite3_open_v2(name.c_str(), &db,
                                   flags | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Wrapped before the result is checked: SQLite can hand back a handle even when opening fails,
    // and the throw below then closes it through the destructor. Without a handle, the text comes
    // from the code alone.
    std::shared_ptr<Connection> connection(new Connection(db));
    if (rc != SQLITE_OK)
        raiseSqliteFailure(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), source::kDatabase,
                           name);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(busyWait.count()));
    connection->exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", source::kDatabase,
                     name);
    return connection;
}

Connection::~Connection() {
    sqlite3_close_v2(db_);
}

Statement Connection::prepare(std::string_view sql, const char* source, std::string_view subject) {
    sqlite3_stmt* statement = nullptr;
    // The size is passed, so `sql` needs no terminator. No tail is asked for: SQL after the first
    // statement would go unnoticed. PERSISTENT tells SQLite that the statement will be kept and
    // reused.
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK)
        raiseSqliteFailure(rc, sqlite3_errmsg(db_), source, subject);
    return Statement(shared_from_this(), statement);
}

void Connection::exec(const char* sql, const char* source, std::string_view subject) {
    // Stops at the first statement that fails; what the earlier ones did stays done.
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raiseSqliteFailure(rc, sqlite3_errmsg(db_), source, subject);
}

bool Connection::autocommit() const {
    // SQLite can roll a transaction back by itself after a grave error, and this then turns true
    // without a ROLLBACK from here.
    return sqlite3_get_autocommit(db_) != 0;
}

int64_t Connection::lastInsertRowid() const {
    return sqlite3_last_insert_rowid(db_);
}

}  // namespace quandrel::dbase::sqlite
