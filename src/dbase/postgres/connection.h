// One libpq connection: statements with bound parameters, their results, and the savepoint
// that keeps a refused statement from ending the transaction it runs in. Every call that fails
// throws the engine failure that errors.h maps it to.
//
// SQL text given here is always the engine's own; names in it are quoted (ddl.h) and values
// are parameters, never pasted.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/variant.h"
#include "dbase/engine_failures.h"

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
    // Appends the values of `more` after these.
    Parameters& append(const Parameters& more);
    // The values as libpq takes them; valid while the parameters live and are not changed.
    std::vector<const char*> pointers() const;

  private:
    std::vector<std::optional<std::string>> values_;
};

// An insert of one row, "... VALUES ($1, ..., $n)", that may also go for several rows at once in
// one statement: the text before its VALUES list and the number of its parameters.
struct StackableInsert {
    std::string prefix;
    int parameters = 0;
    // "COPY table (columns) FROM STDIN" for the same columns: many rows at once go so.
    std::string copy;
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
    // runPrepared for a statement that neither reads nor writes what the rows held back write:
    // it goes before them, which stay held.
    Result runPreparedAheadOfHeld(const std::string& name, const std::string& sql,
                                  const Parameters& parameters, const char* source,
                                  std::string_view subject);
    // A name for a statement to prepare, unique within the process.
    static std::string statementName();
    // A statement of a pipeline: its SQL and the values bound to it.
    struct Attempt {
        std::string sql;
        Parameters parameters;
        // The name it runs under, prepared as runPrepared prepares it (in the pipeline that
        // first sends it, just before it), or "" to send its SQL each time.
        std::string prepared = {};
    };
    // Runs the statements, then the attempts, in one round trip, each a statement of its own
    // (no savepoints): raises the failure of any of `statements`, answers the results of the
    // attempts up to the first that failed: fewer than the attempts when one failed (the
    // transaction is then aborted).
    std::vector<Result> execThenTry(const std::vector<Attempt>& statements,
                                    const std::vector<Attempt>& attempts, const char* source);
    // Sends `sql`, fixed SQL of the engine outside any transaction's work whose answer nobody
    // waits for (a claim let go), with the session's next exchange: ahead of the next pipeline's
    // statements in the same round trip, else by itself before the next statement that goes
    // alone. A session lost takes it along.
    void sendWithNext(std::string sql);
    // Holds back the insert of a row, or another statement whose answer nobody waits for,
    // prepared as runPrepared prepares `sql`, to go to the server with others before the next
    // statement of any kind (a COMMIT in the same round trip), all under one savepoint; sends
    // them when the batch is full. Within a transaction only. A statement refused when its
    // batch is sent makes the transaction's refusal (failures::RowRefused, with the RowContext
    // of its queueing): thrown at once when its own queueing or sendRows sent it, else at the
    // next of them or the commit, until its level is rolled back. `fields` name a refused value.
    // Rows of one `stackable` insert held together go several in one statement, and once many
    // of one copyable insert are held they go by COPY at once, without waiting for the server to
    // store them (the answer is taken at the next exchange); a refused batch or COPY is sent
    // again row by row, with the rows held, in the order they were held, to find the refused one.
    void queueRow(const std::string& name, const std::string& sql, Parameters parameters,
                  const char* source, std::string_view subject,
                  std::shared_ptr<const std::vector<std::string>> fields = nullptr,
                  std::shared_ptr<const StackableInsert> stackable = nullptr);
    // Holds back a statement of the engine whose answer nobody waits for (its SQL sent as it
    // is), to go to the server with the held rows before the next statement of any kind. Its
    // refusal is thrown by the exchange that sends it, as run would have thrown it; the
    // transaction then keeps it as a row's refusal until a level around it is rolled back.
    // Within a transaction only.
    void queueStatement(std::string sql, Parameters parameters, const char* source,
                        std::string_view subject);
    // Runs `sql`, a statement of the engine whose answer nobody reads, as run does; in a sound
    // transaction with nothing held, under way or refused, it is held instead, as queueStatement
    // holds it, to go with what is queued after it in the round trip of the next exchange (the
    // release of its operation). A refusal is the one run would have thrown, from that exchange.
    void runWithNext(const std::string& sql, const char* source, std::string_view subject);
    // Sends the rows held back; throws the transaction's refusal when there is one.
    void sendRows();
    // Called before each COPY that goes ahead of its answer (queueRow), with nothing under way:
    // for reads that would otherwise wait for that COPY to be stored.
    void setBeforeCopy(std::function<void()> reads);
    // The savepoints of the transaction's levels, as they are made, released and rolled back
    // to (after the statement ran): a refusal goes with the level of the refused row, and a
    // rollback of that level takes it back.
    void savepointMade(std::string_view name);
    void savepointReleased(std::string_view name);
    void rolledBackTo(std::string_view name);
    // The savepoints made and not yet released or rolled back with their level.
    size_t savepointDepth() const { return savepoints_.size(); }
    // Runs fixed SQL of the engine (several statements may follow each other), as it is:
    // transaction control, or an operation that has a savepoint of its own. One statement goes
    // in one round trip with the rows held; a SAVEPOINT with nothing held goes with the next
    // exchange, which then raises its refusal.
    void exec(const std::string& sql, const char* source, std::string_view subject = {});
    // Like exec, for undoing after a failure: never throws.
    void execQuietly(const char* sql) noexcept;

    bool inTransaction() const;
    // Whether the transaction is open and has not failed.
    bool transactionOpen() const;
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
        std::string_view subject = {};  // names a session lost in it, when it has one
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
    // `withHeld`: the rows held back go first, in the same round trip.
    Result runGuarded(const char* prepared, const std::string& sql, const Parameters& parameters,
                      const char* source, std::string_view subject,
                      const std::vector<std::string>& fields, bool withHeld = true);
    [[noreturn]] void raiseLost(const char* source, std::string_view subject) const;
    // The statements sendWithNext keeps, taken to go now; none in a transaction that failed,
    // where they would fail too.
    std::vector<std::string> takeWithNext();
    // Sends what sendWithNext and deferSavepoint keep by itself, before a statement that goes
    // alone.
    void sendWithNextAlone(const char* source, std::string_view subject);
    // Keeps `sql`, a SAVEPOINT, to go first in the next exchange, when nothing is held or under
    // way and the transaction is sound: true when it is kept. Nothing is sent before it, so it
    // makes the same level it would have made now.
    bool deferSavepoint(const std::string& sql, const char* source);
    // The held rows as a pipeline's queries, under their savepoint, rows of one stackable
    // insert several in one statement; none when none are held. Valid until they are settled.
    std::vector<Query> heldQueries();
    // Sends the rows of the copyable insert `prepared` held by COPY under a savepoint, without
    // waiting for the server to store them: the store goes on meanwhile. Settles the COPY before
    // first.
    void copyAhead(const std::string& prepared);
    // Waits for the COPY that went ahead, if one did (answerCopy), and has the savepoint of one
    // stored let go with the next exchange: the next COPY's when `anotherFollows`, else
    // whatever goes next (as sendWithNext's statements go). Every other exchange calls it first.
    void settleCopy(bool anotherFollows = false);
    // The answer of the COPY under way. Refused, it is taken back and the rows it copied go back
    // among those held, which are all sent row by row to find the refused one (kept as the
    // transaction's refusal, as settleRowByRow keeps it).
    void answerCopy();
    // The same, one statement for each row, in the order they were held.
    std::vector<Query> heldRowByRow() const;
    // Settles the held rows by the results of heldQueries, the first of `results`: true when
    // they were all stored. Else they are taken back to their savepoint, sent again row by row
    // if need be, and the refusal kept (a deadlock or a lost session is thrown). The rows are
    // let go either way.
    bool settleHeld(const std::vector<Result>& results);
    // The same for the results of heldRowByRow.
    bool settleRowByRow(const std::vector<Result>& results);
    // Rolls back to the savepoint and lets go of it.
    void takeBack(const char* savepoint) noexcept;
    // Sends the rows held back and settles them.
    void sendHeld();
    // `sql`, one statement, in one round trip after the statements held: false when one of
    // them was refused, and `sql` was passed over.
    bool execWithHeld(const std::string& sql, const char* source, std::string_view subject);
    void dropHeld();
    [[noreturn]] void raiseRefusal() const { throw *refusal_; }

    PGconn* connection_;
    std::chrono::milliseconds lockWait_;
    std::string displayName_;
    std::set<std::string> prepared_;  // the statements this session has prepared
    // Fixed SQL nobody waits for, still to go with the next exchange: sendWithNext's, and the
    // release of a finished COPY's savepoint.
    std::vector<std::string> withNext_;
    // Savepoints made with nothing held, to go first in the next exchange, which raises their
    // refusal (deferSavepoint).
    struct SavepointAhead {
        std::string sql;
        const char* source;
    };
    std::vector<SavepointAhead> savepointsAhead_;
    struct HeldRow {
        std::string prepared;
        Parameters parameters;
        const char* source;
        std::string subject;
        std::shared_ptr<const std::vector<std::string>> fields;
        std::shared_ptr<const std::string> context;
        std::shared_ptr<const StackableInsert> stackable;
        uint64_t order;              // the rows held before it in the session
        std::string sql = {};        // sent as it is when `prepared` is empty
        bool refusedAtOnce = false;  // queueStatement's
    };
    // The query that sends a held row.
    static Query heldQuery(const HeldRow& row);
    std::vector<HeldRow> held_;
    uint64_t heldSoFar_ = 0;
    // Rows held of each copyable insert, and the COPY that went ahead and is not yet answered.
    std::unordered_map<std::string, size_t> copyable_;
    struct Copying {
        bool inFlight = false;
        bool refused = false;  // before it began
        std::vector<HeldRow> rows;
    };
    Copying copying_;
    bool releaseCopy_ = false;  // the savepoint of the last COPY, stored, is still to let go
    std::function<void()> beforeCopy_;
    // What heldQueries sent: the texts and parameters its stacked statements point to, the
    // statements it prepares (with the index of their query), and whether it stacked any rows.
    struct Batch {
        std::deque<std::string> texts;
        std::deque<Parameters> parameters;
        std::vector<std::pair<std::string, size_t>> preparing;
        size_t queries = 0;
        bool stacked = false;
    };
    Batch batch_;
    std::shared_ptr<const failures::RowRefused> refusal_;  // until its level is rolled back
    std::vector<std::string> savepoints_;                  // the levels' savepoints, innermost last
    size_t refusalDepth_ = 0;  // the savepoints the refused row was written within
};

}  // namespace quandrel::dbase::postgres
