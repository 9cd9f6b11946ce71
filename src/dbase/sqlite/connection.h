// One SQLite connection and its prepared statements, through the SQLite C API. Every call that
// fails throws the engine failure that errors.h maps it to.
//
// SQL text given here is always the engine's own; names in it are quoted (ddl.h) and values
// are bound, never pasted.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/variant.h"

namespace quandrel::dbase::sqlite {

class Connection;

// A prepared statement; finalized when it goes. It keeps its connection alive.
class Statement {
  public:
    Statement() = default;
    Statement(std::shared_ptr<Connection> connection, sqlite3_stmt* statement);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1. Text is bound as it is and must outlive the step.
    void bindNull(int index);
    void bindInt64(int index, int64_t value);
    void bindText(int index, std::string_view text);
    // Null, a number or a text, as the value holds it.
    void bindValue(int index, const Variant& value);

    // Runs the statement to its next row: true on a row, false when done. A failure resets the
    // statement and throws, naming `subject` (a table, a relation) in the description.
    bool step(const char* source, std::string_view subject = {});
    // Runs it to the end and resets it.
    void run(const char* source, std::string_view subject = {});
    void reset();

    int columnCount() const;
    std::string columnName(int index) const;
    bool columnIsNull(int index) const;
    int64_t columnInt64(int index) const;
    std::string columnText(int index) const;
    // Null, a 32-bit integer (or a double when it does not fit), a double or a text.
    Variant columnValue(int index) const;

    sqlite3_stmt* handle() const { return statement_; }

  private:
    void bindHeldText(int index, const std::string& text);

    std::shared_ptr<Connection> connection_;
    sqlite3_stmt* statement_ = nullptr;
};

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    // Opens (creating when missing, if `create`) the database file at `path`, or a database in
    // memory, with the write-ahead log and full synchronisation, waiting up to `busyWait` for a
    // lock.
    static std::shared_ptr<Connection> openFile(const std::string& path,
                                                std::chrono::milliseconds busyWait,
                                                bool create = true);
    static std::shared_ptr<Connection> openMemory(std::chrono::milliseconds busyWait);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Statement prepare(std::string_view sql, const char* source, std::string_view subject = {});
    // Runs fixed SQL of the engine, statement by statement.
    void exec(const char* sql, const char* source, std::string_view subject = {});
    // True while SQLite has no transaction open on this connection.
    bool autocommit() const;
    int64_t lastInsertRowid() const;
    sqlite3* handle() const { return db_; }

  private:
    explicit Connection(sqlite3* db) : db_(db) {}
    static std::shared_ptr<Connection> open(const std::string& name, int flags,
                                            std::chrono::milliseconds busyWait);

    sqlite3* db_;
};

}  // namespace quandrel::dbase::sqlite
