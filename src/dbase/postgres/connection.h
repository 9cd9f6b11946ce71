// One libpq connection: statements with bound parameters, their results, and the savepoint
// that keeps a refused statement from ending the transaction it runs in. Every call that fails
// throws the engine failure that errors.h maps it to.
//
// SQL text given here is always the engine's own; names in it are quoted (ddl.h) and values
// are parameters, never pasted.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"

namespace quandrel::dbase::postgres {

// The rows of a statement, as text with the type of each column.
class Result {
  public:
    Result() = default;
    explicit Result(PGresult* result) : result_(result, &PQclear) {}

    int rows() const { return result_ ? PQntuples(result_.get()) : 0; }
    int columns() const { return result_ ? PQnfields(result_.get()) : 0; }
    std::string columnName(int column) const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    int64_t integer(int row, int column) const;
    bool boolean(int row, int column) const;
    // Null, a 32-bit integer (a double when it does not fit), a double or a text, by the
    // column's type.
    Variant value(int row, int column) const;
    PGresult* handle() const { return result_.get(); }

  private:
    std::shared_ptr<PGresult> result_;
};

// Parameters of one statement: null or text, in the order $1, $2, ...
class Parameters {
  public:
    Parameters& text(std::string_view value);
    Parameters& integer(int64_t value);
    Parameters& boolean(bool value);
    Parameters& null();
    // Null, a number or a text, as the value holds it.
    Parameters& value(const Variant& value);

    int count() const { return static_cast<int>(values_.size()); }
    // The values as libpq takes them; valid while the parameters live and are not changed.
    std::vector<const char*> pointers() const;

  private:
    std::vector<std::optional<std::string>> values_;
};

class Connection {
  public:
    // Connects with the connection string (PG* variables fill in the rest) and sets the
    // session up: UTF-8, `lockWait` for locks, commits that wait for the server's disk
    // (synchronous_commit on, whatever the role or database say). Fails as
    // raiseConnectionFailure (errors.h) says when no session can be had.
    static std::unique_ptr<Connection> open(const std::string& connection,
                                            std::chrono::milliseconds lockWait);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement of the engine. Within a transaction it runs under a savepoint of its
    // own, so that its failure leaves the transaction as it was. `subject` names the table
    // (or other object) in a failure's description.
    // A refused value names one of `fields` (the subject's fields) when they are given.
    Result run(const std::string& sql, const Parameters& parameters, const char* source,
               std::string_view subject = {}, const std::vector<std::string>& fields = {});
    Result run(const std::string& sql, const char* source, std::string_view subject = {}) {
        return run(sql, Parameters(), source, subject);
    }
    // Runs `sql` as run does, prepared once for the session under `name`: the server plans it
    // once, not at every call. For the engine's statements that run at every file or row; the
    // parameters' types are those the server infers.
    Result runPrepared(const std::string& name, const std::string& sql,
                       const Parameters& parameters, const char* source,
                       std::string_view subject = {}, const std::vector<std::string>& fields = {});
    // A name for a statement to prepare, unique within the process.
    static std::string statementName();
    // Runs the statements, then the attempts, in one round trip, each a statement of its own
    // (no savepoints): raises the failure of any of `statements`, answers the attempts' results,
    // or nothing when one of them failed (the transaction is then aborted).
    std::optional<std::vector<Result>> execThenTry(const std::vector<std::string>& statements,
                                                   const std::vector<std::string>& attempts,
                                                   const char* source);
    // Whether this session has prepared the statement `name` (runPrepared).
    bool isPrepared(const std::string& name) const { return prepared_.contains(name); }
    // Runs fixed SQL of the engine (several statements may follow each other), as it is:
    // transaction control, or an operation that has a savepoint of its own.
    void exec(const std::string& sql, const char* source, std::string_view subject = {});
    // Like exec, for undoing after a failure: never throws.
    void execQuietly(const char* sql) noexcept;

    bool inTransaction() const;
    // False once the session is gone; every statement then fails with 3153 (or why it could not
    // be had again).
    bool alive() const;
    // Tries to get a new session after the old one was lost (between transactions).
    void reconnect() noexcept;

    // The database as the user would write it, without any password.
    const std::string& displayName() const { return displayName_; }
    PGconn* handle() const { return connection_; }

  private:
    Connection(PGconn* connection, std::chrono::milliseconds lockWait);
    void setUpSession();
    // One statement of a pipeline: a prepared statement's name, or else its SQL.
    struct Query {
        const char* prepared;
        const std::string* sql;
        const Parameters* parameters;
    };
    // Sends the queries in one pipeline and answers their results in order (one after a failed
    // query answers PGRES_PIPELINE_ABORTED); raises the session's loss when they do not all
    // come back.
    std::vector<Result> pipelined(const std::vector<Query>& queries, const char* source,
                                  std::string_view subject);
    // `prepared`: the name the statement was prepared under, else nullptr and `sql` is sent.
    Result runStatement(const char* prepared, const std::string& sql, const Parameters& parameters,
                        const char* source, std::string_view subject,
                        const std::vector<std::string>& fields);
    Result runGuarded(const char* prepared, const std::string& sql, const Parameters& parameters,
                      const char* source, std::string_view subject,
                      const std::vector<std::string>& fields);
    [[noreturn]] void raiseLost(const char* source, std::string_view subject) const;

    PGconn* connection_;
    std::chrono::milliseconds lockWait_;
    std::string displayName_;
    std::set<std::string> prepared_;  // the statements this session has prepared
};

}  // namespace quandrel::dbase::postgres
