/*
 * Runs SQL over one libpq session and saves round trips by letting work wait on the client.
 * Inserted rows collect in held_ and savepoints in savepointsAhead_, while small statements wait
 * in withNext_; the next exchange takes them along in one pipeline. Within a transaction a
 * statement runs inside its own savepoint, so a refusal leaves the transaction usable. Many rows
 * of one insert go by COPY, whose answer is read later, and settleCopy must read it before the
 * session can carry anything else. A refused row is kept in refusal_ and raised by a later call,
 * until a rollback past it clears it.
 */
#include "dbase/postgres/connection.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_map>

#include "dbase/engine.h"
#include "dbase/engine_failures.h"
#include "dbase/engine_notices.h"
#include "dbase/postgres/errors.h"
#include "dbase/postgres/postgres_engine.h"

namespace quandrel::dbase::postgres {
namespace {

// Type identifiers of pg_type that results are read by.
constexpr Oid kBool = 16;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

// Three names, because these savepoints serve different spans: one guarded statement, one batch of
// held rows, one COPY. A rollback to one of them must not land on another.
constexpr const char* kStatementSavepoint = "quandrel_statement";
constexpr const char* kBatchSavepoint = "quandrel_batch";
constexpr const char* kCopySavepoint = "quandrel_copy";
// Rows sent in one batch at most: enough to hide the round trip, little to hold in memory.
constexpr size_t kBatchRows = 2000;
// Rows of one insert in one statement at most (a power of two): the server's work per
// statement is shared by them.
constexpr int kStackedRows = 256;
// Rows of one insert held that go by COPY rather than in statements, at once and without waiting
// for the server to store them: at this many the COPY's round trips cost less than the
// statements' work on the server.
constexpr size_t kCopiedRows = 256;
// The most parameters a statement may have.
constexpr int kMostParameters = 65535;

// libpq's own processor writes notices to standard error; they go to the host's sink instead.
std::atomic<uint64_t> roundTripsMade{0};

// Every wait for the server's answer goes through here.
void countRoundTrip() {
    // Relaxed order is enough, as the number guards no other memory; it counts for the whole
    // process, not per connection.
    roundTripsMade.fetch_add(1, std::memory_order_relaxed);
}

// The signature is the one PQsetNoticeProcessor asks for; the first argument is the pointer
// registered with it, which open gives as null.
void passNotice(void*, const char* message) {
    tellNotice(message ? message : "");
}

// Builds the name that connection failures show, from the parts libpq reports and without the
// password.
std::string describe(PGconn* connection) {
    auto text = [](const char* value) { return std::string(value ? value : ""); };
    std::string host = text(PQhost(connection));
    // A host with a colon in it, as an IPv6 address has, gets brackets, so that its colons are not
    // taken for the one before the port.
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return "postgresql://" + text(PQuser(connection)) + "@" + host + ":" +
           text(PQport(connection)) + "/" + text(PQdb(connection));
}

}  // namespace

// --- results ---

std::string Result::columnName(int column) const {
    // PQfname answers null for a column number out of range, and a std::string must not be built
    // from null.
    const char* name = PQfname(result_.get(), column);
    return name ? name : "";
}

// PQgetvalue gives an empty string for a null field too, so this is the way to tell null from
// empty text.
bool Result::isNull(int row, int column) const {
    return PQgetisnull(result_.get(), row, column) != 0;
}

std::string Result::text(int row, int column) const {
    return std::string(PQgetvalue(result_.get(), row, column),
                       static_cast<size_t>(PQgetlength(result_.get(), row, column)));
}

int64_t Result::integer(int row, int column) const {
    // Nothing is reported for bad input: a null field or text that is no number reads as 0, and a
    // number too large is clamped to the end of the range.
    return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

bool Result::boolean(int row, int column) const {
    // Results come in text format, where a boolean is "t" or "f". A null field is an empty string,
    // whose first character is the terminator, so it reads as false.
    return PQgetvalue(result_.get(), row, column)[0] == 't';
}

// The column's type decides the kind of Variant, so a column of 64-bit integers can give both
// kinds of number, depending on the value in each row.
Variant Result::value(int row, int column) const {
    if (isNull(row, column))
        return Variant::null();
    switch (PQftype(result_.get(), column)) {
        case kInt2:
        case kInt4:
        case kInt8: {
            const int64_t number = integer(row, column);
            // 2147483647 stays an integer and 2147483648 becomes a double. Beyond 2^53 a double no
            // longer holds each integer: 9007199254740993 comes out as 9007199254740992.
            if (number >= std::numeric_limits<int32_t>::min() &&
                number <= std::numeric_limits<int32_t>::max()) {
                return Variant(static_cast<int32_t>(number));
            }
            return Variant(static_cast<double>(number));
        }
        case kFloat4:
        case kFloat8:
        case kNumeric:
            // A numeric with more digits than a double holds is rounded here. The server's "NaN"
            // and "Infinity" are forms strtod reads as well.
            return Variant(std::strtod(PQgetvalue(result_.get(), row, column), nullptr));
        case kBool:
            return Variant(boolean(row, column));
        default:
            // Other types, dates among them, keep the text the server wrote.
            return Variant(text(row, column));
    }
}

// --- parameters ---

Parameters& Parameters::text(std::string_view value) {
    values_.emplace_back(std::string(value));
    return *this;
}

Parameters& Parameters::integer(int64_t value) {
    // Every parameter is kept as text, since the statements are sent with no format array, which
    // to libpq means text format throughout.
    values_.emplace_back(std::to_string(value));
    return *this;
}

Parameters& Parameters::boolean(bool value) {
    values_.emplace_back(value ? "true" : "false");
    return *this;
}

Parameters& Parameters::null() {
    values_.emplace_back(std::nullopt);
    return *this;
}

Parameters& Parameters::value(const Variant& value) {
    switch (value.kind()) {
        case Variant::Kind::Empty:
        case Variant::Kind::Null:
            return null();
        case Variant::Kind::Text:
            return text(*value.text());
        case Variant::Kind::Integer:
        case Variant::Kind::Long:
        case Variant::Kind::Boolean:
            // A Boolean goes as the number toLong gives, unlike boolean() above, which writes true
            // or false.
            return integer(value.toLong());
        default: {
            char buffer[32];
            // Seventeen significant digits bring any double back unchanged. The longest such text,
            // like -1.7976931348623157e+308, has 24 characters and fits the buffer.
            std::snprintf(buffer, sizeof buffer, "%.17g", value.toDouble());
            return text(buffer);
        }
    }
}

// Lays the rows of a stacked insert one after another, in the order in which stackedSql numbers
// its placeholders.
Parameters& Parameters::append(const Parameters& more) {
    values_.insert(values_.end(), more.values_.begin(), more.values_.end());
    return *this;
}

// The pointers lead into this object's own strings, so it must outlive the call they are given to
// and not change meanwhile. A null pointer is libpq's mark for SQL NULL.
std::vector<const char*> Parameters::pointers() const {
    std::vector<const char*> pointers;
    for (const auto& value : values_)
        pointers.push_back(value ? value->c_str() : nullptr);
    return pointers;
}

uint64_t roundTrips() {
    return roundTripsMade.load(std::memory_order_relaxed);
}

// --- connection ---

std::unique_ptr<Connection> Connection::open(const std::string& connection,
                                             std::chrono::milliseconds lockWait) {
    // The final 1 in the call below lets dbname hold a whole connection string or URI. The
    // fallback name counts only if that string sets no application name itself.
    const char* keywords[] = {"dbname", "fallback_application_name", nullptr};
    const char* values[] = {connection.c_str(), "quandrel", nullptr};
    PGconn* handle = PQconnectdbParams(keywords, values, 1);
    if (!handle)
        failures::raise(failures::kOutOfMemory, source::kDatabase);
    PQsetNoticeProcessor(handle, &passNotice, nullptr);
    if (PQstatus(handle) != CONNECTION_OK) {
        // Copied first, because PQfinish frees the memory the message lies in.
        const std::string message = PQerrorMessage(handle);
        PQfinish(handle);
        raiseConnectionFailure(message, source::kDatabase, {}, false);
    }
    // From here the object owns the handle, so a failure in setUpSession closes the connection on
    // its way out.
    std::unique_ptr<Connection> opened(new Connection(handle, lockWait));
    opened->setUpSession();
    return opened;
}

Connection::Connection(PGconn* connection, std::chrono::milliseconds lockWait)
    : connection_(connection), lockWait_(lockWait), displayName_(describe(connection)) {}

Connection::~Connection() {
    PQfinish(connection_);
}

// Runs after opening and again after reconnect, as a new session starts with the role's defaults.
// The encoding makes all text exchanged UTF-8. The settings are several statements in one string,
// which exec sends by PQexec and not through the pipeline.
void Connection::setUpSession() {
    if (PQsetClientEncoding(connection_, "UTF8") != 0)
        raiseLost(source::kDatabase, displayName_);
    // Statements of the engine only: its own settings, whatever the role's defaults are. A
    // commit must be on the server's disk before the source it stored is deleted.
    exec("SET lock_timeout = '" + std::to_string(lockWait_.count()) +
             "ms'; SET statement_timeout = 0; SET default_transaction_isolation = "
             "'read committed'; SET default_transaction_read_only = off; SET synchronous_commit "
             "= on",
         source::kDatabase, displayName_);
}

// True for a failed transaction as well, which still has to be rolled back. While a COPY is under
// way libpq reports the session as active, which is neither state tested below, so the flag is
// asked first.
bool Connection::inTransaction() const {
    if (copying_.inFlight)  // rows go only within a transaction
        return true;
    const PGTransactionStatusType status = PQtransactionStatus(connection_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

// Reads libpq's local state and asks the server nothing, so a connection that broke is noticed
// only once an exchange has failed on it.
bool Connection::alive() const {
    return PQstatus(connection_) == CONNECTION_OK;
}

// Stricter than inTransaction: a transaction that has failed does not count.
bool Connection::transactionOpen() const {
    // A COPY under way leaves it open, whatever its answer: refused, it is taken back to its
    // savepoint; a session lost is told by the next exchange.
    return alive() && (copying_.inFlight || PQtransactionStatus(connection_) == PQTRANS_INTRANS);
}

void Connection::reconnect() noexcept {
    if (alive())
        return;
    PQreset(connection_);
    prepared_.clear();  // gone with the session, as the locks sendWithNext would let go
    withNext_.clear();
    // The rows, savepoints and refusal belonged to a transaction that ended with the old session.
    dropHeld();
    if (!alive())
        return;
    try {
        setUpSession();
    } catch (...) {
        // Still without a usable session: the next statement says so.
    }
}

// Takes the message libpq holds at this moment, so it has to be called before another libpq call
// replaces it. It does not return.
void Connection::raiseLost(const char* source, std::string_view subject) const {
    raiseConnectionFailure(PQerrorMessage(connection_), source, subject, true);
}

namespace {

// A null handle has the status of a fatal error, so it counts as failed, and so does a query the
// server skipped after an earlier failure in the same pipeline.
bool succeeded(const Result& result) {
    const ExecStatusType status = PQresultStatus(result.handle());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

Result Connection::run(const std::string& sql, const Parameters& parameters, const char* source,
                       std::string_view subject, const std::vector<std::string>& fields) {
    return runStatement(nullptr, sql, parameters, source, subject, fields);
}

// The name alone decides whether to prepare, so one name must stand for the same SQL throughout
// the session.
Result Connection::runPrepared(const std::string& name, const std::string& sql,
                               const Parameters& parameters, const char* source,
                               std::string_view subject, const std::vector<std::string>& fields) {
    if (!prepared_.contains(name)) {
        // As SQL, so that within a transaction it has a savepoint of its own like any statement.
        run("PREPARE " + name + " AS " + sql, source, subject);
        // Noted only after the PREPARE went through; a refused one is tried again at the next
        // call.
        prepared_.insert(name);
    }
    return runStatement(name.c_str(), sql, parameters, source, subject, fields);
}

Result Connection::runPreparedAheadOfHeld(const std::string& name, const std::string& sql,
                                          const Parameters& parameters, const char* source,
                                          std::string_view subject) {
    // Lets a statement overtake the rows held. Its answer does not reflect them, so it suits
    // statements that do not depend on those rows.
    if (!inTransaction() || held_.empty())
        return runPrepared(name, sql, parameters, source, subject);
    if (!prepared_.contains(name)) {
        run("PREPARE " + name + " AS " + sql, source, subject);
        prepared_.insert(name);
    }
    if (!alive())
        raiseLost(source, subject);
    return runGuarded(name.c_str(), sql, parameters, source, subject, {}, false);
}

// The counter is shared by all connections of the process, so no two calls get the same name: the
// first is "quandrel_1", the next "quandrel_2".
std::string Connection::statementName() {
    static std::atomic<uint64_t> next{0};
    return "quandrel_" + std::to_string(++next);
}

// The common end of run and runPrepared; a null `prepared` means the SQL text itself is sent. A
// savepoint exists only within a transaction, so outside one the statement goes plainly and what
// waits to go along is sent just before it.
Result Connection::runStatement(const char* prepared, const std::string& sql,
                                const Parameters& parameters, const char* source,
                                std::string_view subject, const std::vector<std::string>& fields) {
    settleCopy();
    if (!alive())
        raiseLost(source, subject);
    if (inTransaction())
        return runGuarded(prepared, sql, parameters, source, subject, fields);
    sendWithNextAlone(source, subject);
    const std::vector<const char*> values = parameters.pointers();
    countRoundTrip();
    Result result(prepared ? PQexecPrepared(connection_, prepared, parameters.count(),
                                            values.data(), nullptr, nullptr, 0)
                           : PQexecParams(connection_, sql.c_str(), parameters.count(), nullptr,
                                          values.data(), nullptr, nullptr, 0));
    if (!succeeded(result)) {
        if (!alive() || !result.handle())
            raiseLost(source, subject);
        raiseStatementFailure(result.handle(), source, subject, fields);
    }
    return result;
}

// Hands over the waiting statements and empties the list. In a failed transaction they stay where
// they are, because the server would refuse them until the rollback.
std::vector<std::string> Connection::takeWithNext() {
    if (withNext_.empty() || PQtransactionStatus(connection_) == PQTRANS_INERROR)
        return {};
    return std::exchange(withNext_, {});
}

// For single statements whose answer does not matter: pipelined drops their results without
// reporting one that failed.
void Connection::sendWithNext(std::string sql) {
    withNext_.push_back(std::move(sql));
}

// Sends what waits in a pipeline of its own, for callers about to use PQexec, which cannot share
// one.
void Connection::sendWithNextAlone(const char* source, std::string_view subject) {
    if ((!withNext_.empty() && PQtransactionStatus(connection_) != PQTRANS_INERROR) ||
        !savepointsAhead_.empty())
        pipelined({}, source, subject);
}

// True means the savepoint waits for the next exchange and a refusal will show there. With rows
// held it is not put off this way: pipelined sends waiting savepoints before its queries, and the
// rows held earlier must come before this one.
bool Connection::deferSavepoint(const std::string& sql, const char* source) {
    if (!sql.starts_with("SAVEPOINT ") || sql.find(';') != std::string::npos || !held_.empty() ||
        copying_.inFlight || PQtransactionStatus(connection_) != PQTRANS_INTRANS)
        return false;
    savepointsAhead_.push_back({sql, source});
    return true;
}

// Sends the waiting statements, the waiting savepoints and then `given`, with one sync at the end.
// After a failure the server skips the rest up to the sync. The caller gets one result per given
// query and must check each; this throws by itself for a broken exchange or a refused savepoint.
std::vector<Result> Connection::pipelined(const std::vector<Query>& given, const char* source,
                                          std::string_view subject) {
    settleCopy();
    // Queries hold pointers, so these two locals own the SQL text until the answers are in.
    const std::vector<std::string> ahead = takeWithNext();
    const std::vector<SavepointAhead> savepoints = std::exchange(savepointsAhead_, {});
    static const Parameters none;
    std::vector<Query> queries;
    queries.reserve(ahead.size() + savepoints.size() + given.size());
    for (const std::string& statement : ahead)
        queries.push_back({nullptr, &statement, &none});
    for (const SavepointAhead& savepoint : savepoints)
        queries.push_back({nullptr, &savepoint.sql, &none});
    queries.insert(queries.end(), given.begin(), given.end());
    // A session still busy cannot enter pipeline mode, which is why the COPY was settled first.
    if (PQenterPipelineMode(connection_) != 1)
        raiseLost(source, subject);
    countRoundTrip();
    bool complete = true;
    for (const Query& query : queries) {
        const std::vector<const char*> values = query.parameters->pointers();
        complete =
            complete &&
            (query.prepared
                 ? PQsendQueryPrepared(connection_, query.prepared, query.parameters->count(),
                                       values.data(), nullptr, nullptr, 0)
                 : PQsendQueryParams(connection_, query.sql->c_str(), query.parameters->count(),
                                     nullptr, values.data(), nullptr, nullptr, 0)) == 1;
    }
    complete = complete && PQpipelineSync(connection_) == 1;
    std::vector<Result> results;
    for (size_t i = 0; complete && i < queries.size(); ++i) {
        // Null where an answer is due means the exchange has broken off.
        PGresult* first = PQgetResult(connection_);
        if (!first) {
            complete = false;
            break;
        }
        results.emplace_back(first);
        // A null ends the answers to one query. Reading up to it keeps the next PQgetResult on the
        // next query.
        while (PGresult* more = PQgetResult(connection_))
            PQclear(more);
    }
    if (complete) {
        // The sync has a result of its own, and pipeline mode can be left only when that too has
        // been read.
        Result sync(PQgetResult(connection_));
        complete = PQresultStatus(sync.handle()) == PGRES_PIPELINE_SYNC;
    }
    if (!complete || PQexitPipelineMode(connection_) != 1) {
        // Named by the query it was lost in (the first without an answer that went), if it has a
        // subject of its own.
        size_t lostIn = 0;
        // results and queries run in parallel here, waiting statements included: with two
        // successes and then nothing, lostIn is 2, the third query.
        while (lostIn < results.size() && succeeded(results[lostIn]))
            ++lostIn;
        std::string where(lostIn < queries.size() && !queries[lostIn].subject.empty()
                              ? queries[lostIn].subject
                              : subject);
        // What the server said as it went (in pipeline mode the answer to the query it was lost
        // in holds it), before a reset says something else.
        const char* answer =
            lostIn < results.size() ? PQresultErrorMessage(results[lostIn].handle()) : "";
        std::string message = answer;
        // The connection's message is added only if the answer does not hold it already, so the
        // same words are not told twice.
        if (const std::string said = PQerrorMessage(connection_);
            message.find(said) == std::string::npos)
            message += said;
        // The session is in no state to go on with.
        if (alive()) {
            PQreset(connection_);
            prepared_.clear();
            withNext_.clear();
        }
        dropHeld();
        raiseConnectionFailure(message, source, where, true);
    }
    // A savepoint refused fails the exchange that took it, as it would have failed alone.
    for (size_t i = 0; i < savepoints.size(); ++i) {
        // With two waiting statements ahead, the first savepoint's answer is results[2].
        const Result& made = results[ahead.size() + i];
        if (!succeeded(made))
            raiseStatementFailure(made.handle(), savepoints[i].source, {});
    }
    // After this results[i] answers given[i]; with one waiting statement and two savepoints the
    // first three go.
    results.erase(results.begin(),
                  results.begin() + static_cast<std::ptrdiff_t>(ahead.size() + savepoints.size()));
    return results;
}

// SAVEPOINT, the statement and RELEASE go to the server together and come back together; only
// a refusal costs a second round trip, to go back to the savepoint.
Result Connection::runGuarded(const char* prepared, const std::string& sql,
                              const Parameters& parameters, const char* source,
                              std::string_view subject, const std::vector<std::string>& fields,
                              bool withHeld) {
    // Static, because Query keeps the address of its SQL and not a copy.
    static const std::string savepoint = std::string("SAVEPOINT ") + kStatementSavepoint;
    static const std::string release = std::string("RELEASE SAVEPOINT ") + kStatementSavepoint;
    static const Parameters none;
    // Must come before the queries are built: a refused COPY puts its rows back and sends
    // everything held, while heldQueries points into held_.
    settleCopy();
    // The rows held back go first, in the same round trip.
    std::vector<Query> queries = withHeld ? heldQueries() : std::vector<Query>();
    // Counts queries, not rows: three rows that are not stacked make five, with the batch's
    // savepoint and its release.
    const size_t held = queries.size();
    queries.insert(
        queries.end(),
        {{nullptr, &savepoint, &none}, {prepared, &sql, &parameters}, {nullptr, &release, &none}});
    // A session lost with rows held is named by the last of them, the newest work it ended in.
    std::vector<Result> results =
        pipelined(queries, source, held > 0 ? std::string_view(held_.back().subject) : subject);
    if (held > 0) {
        // The refused row made the server skip this statement too, so it is sent again. held_ is
        // empty by now, so the second call has nothing to settle.
        if (!settleHeld(results))
            return runGuarded(prepared, sql, parameters, source, subject, fields);
        results.erase(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(held));
    }
    // What is left is the savepoint at 0, the statement at 1 and the release at 2. The statement
    // may succeed and the release still fail, so both are looked at.
    if (succeeded(results[1])) {
        if (!succeeded(results[2]))
            raiseStatementFailure(results[2].handle(), source, subject);
        return std::move(results[1]);
    }
    if (!succeeded(results[0])) {
        if (!alive())
            raiseLost(source, subject);
        raiseStatementFailure(results[0].handle(), source, subject);
    }
    // ROLLBACK TO leaves the savepoint itself in place, so it is released as well; otherwise every
    // refusal would leave one more open.
    execQuietly("ROLLBACK TO SAVEPOINT quandrel_statement; RELEASE SAVEPOINT quandrel_statement");
    if (!alive())
        raiseLost(source, subject);
    // The result is a separate object with its own error, so the rollback in between has not
    // overwritten it.
    raiseStatementFailure(results[1].handle(), source, subject, fields);
}

std::vector<Result> Connection::execThenTry(const std::vector<Attempt>& statements,
                                            const std::vector<Attempt>& attempts,
                                            const char* source) {
    // `statements` must all succeed, or this throws; `attempts` may fail, and the number of
    // answers returned tells how many went through. No savepoint is set around an attempt, so one
    // that fails within a transaction leaves that transaction failed.
    if (!alive())
        raiseLost(source, {});
    sendHeld();
    // A named statement the session has not prepared yet is prepared just before it, once.
    std::deque<std::string> preparations;
    std::vector<std::pair<const std::string*, size_t>> preparing;  // its name, its query
    std::vector<Query> queries;
    std::vector<size_t> queryOf;  // of each statement, then of each attempt
    const auto add = [&](const Attempt& attempt) {
        const std::string& name = attempt.prepared;
        if (!name.empty() && !prepared_.contains(name) &&
            std::none_of(preparing.begin(), preparing.end(),
                         [&](const auto& made) { return *made.first == name; })) {
            static const Parameters none;
            preparing.emplace_back(&name, queries.size());
            // A deque does not move its elements as it grows at the end, so the address taken here
            // stays good.
            queries.push_back({nullptr,
                               &preparations.emplace_back("PREPARE " + name + " AS " + attempt.sql),
                               &none});
        }
        queryOf.push_back(queries.size());
        queries.push_back(
            {name.empty() ? nullptr : name.c_str(), &attempt.sql, &attempt.parameters});
    };
    for (const Attempt& statement : statements)
        add(statement);
    for (const Attempt& attempt : attempts)
        add(attempt);
    std::vector<Result> results = pipelined(queries, source, {});
    // Prepared for the session, whatever becomes of the transaction.
    for (const auto& [name, query] : preparing) {
        if (succeeded(results[query]))
            prepared_.insert(*name);
    }
    // With one unnamed statement and one attempt still to be prepared, the queries are statement,
    // PREPARE, attempt; queryOf is {0, 2} and this is 1. The attempt's PREPARE thus lies outside:
    // its failure only makes the attempt count as failed.
    const size_t statementsEnd = statements.empty() ? 0 : queryOf[statements.size() - 1] + 1;
    for (size_t i = 0; i < statementsEnd; ++i) {
        if (!succeeded(results[i])) {
            if (!alive())
                raiseLost(source, {});
            raiseStatementFailure(results[i].handle(), source, {});
        }
    }
    std::vector<Result> answered;
    // Stops at the first attempt that failed, so the answers match the attempts from the front
    // without gaps.
    for (size_t i = statements.size(); i < queryOf.size() && succeeded(results[queryOf[i]]); ++i)
        answered.push_back(std::move(results[queryOf[i]]));
    return answered;
}

void Connection::exec(const std::string& sql, const char* source, std::string_view subject) {
    settleCopy();
    if (!alive())
        raiseLost(source, subject);
    // This and COMMIT are recognised by their exact text, so callers must spell them so. Rows not
    // yet sent would be undone anyway and are simply dropped.
    if (sql == "ROLLBACK") {
        dropHeld();
    } else if (deferSavepoint(sql, source)) {
        return;
    } else if ((!held_.empty() || !savepointsAhead_.empty()) && !refusal_ &&
               sql.find(';') == std::string::npos) {
        // False means a held row was refused and the statement did not run. A COMMIT then raises
        // that refusal below, and any other statement is sent by itself.
        if (execWithHeld(sql, source, subject))
            return;
    } else {
        // Sent first, so that the server sees the rows before the statement that came after them.
        sendHeld();
    }
    // A transaction with a refused row is only ever rolled back.
    if (refusal_ && sql == "COMMIT")
        raiseRefusal();
    sendWithNextAlone(source, subject);
    countRoundTrip();
    Result result(PQexec(connection_, sql.c_str()));
    if (!succeeded(result)) {
        if (!alive() || !result.handle())
            raiseLost(source, subject);
        raiseStatementFailure(result.handle(), source, subject);
    }
    if (sql == "COMMIT")
        savepoints_.clear();
}

// For undoing, where a second failure must not hide the first: errors are swallowed and the result
// is dropped.
void Connection::execQuietly(const char* sql) noexcept {
    try {
        settleCopy();
    } catch (...) {
        // The session's state tells what became of the rows copied.
    }
    if (std::string_view(sql) == "ROLLBACK")
        dropHeld();
    try {
        // A rollback to a savepoint does not undo everything, so rows still held are sent ahead of
        // it, in the order the caller gave.
        if (std::string_view(sql) != "ROLLBACK")
            sendHeld();
        sendWithNextAlone(source::kDatabase, {});
    } catch (...) {
        // Undoing goes on; the session's state tells the next statement what became of it.
    }
    if (alive()) {
        countRoundTrip();
        PQclear(PQexec(connection_, sql));
    }
}

// --- rows held back ---

void Connection::queueRow(const std::string& name, const std::string& sql, Parameters parameters,
                          const char* source, std::string_view subject,
                          std::shared_ptr<const std::vector<std::string>> fields,
                          std::shared_ptr<const StackableInsert> stackable) {
    // A refusal found by an earlier exchange is told here, before more rows pile up behind it.
    if (refusal_)
        raiseRefusal();
    if (!prepared_.contains(name)) {
        run("PREPARE " + name + " AS " + sql, source, subject);
        prepared_.insert(name);
        // The PREPARE may have taken held rows along and met a refusal among them.
        if (refusal_)
            raiseRefusal();
    }
    const bool copyable = stackable && !stackable->copy.empty();
    // The row's context is taken now, since a refusal may be found long after the caller has moved
    // on. The running number lets rows return to this order after a failed COPY.
    held_.push_back({name, std::move(parameters), source, std::string(subject), std::move(fields),
                     failures::RowContext::current(), std::move(stackable), heldSoFar_++});
    // The count is per insert: its 256th held row starts a COPY with just that insert's rows. Rows
    // that cannot be copied wait until 2000 are held in all.
    if (copyable && ++copyable_[name] >= kCopiedRows) {
        copyAhead(name);
        if (refusal_)
            raiseRefusal();
    } else if (held_.size() >= kBatchRows) {
        sendHeld();
        if (refusal_)
            raiseRefusal();
    }
}

void Connection::queueStatement(std::string sql, Parameters parameters, const char* source,
                                std::string_view subject) {
    // It carries no stackable, so it goes as a query of its own. With refusedAtOnce its failure is
    // thrown by the exchange that finds it instead of waiting for a later call.
    held_.push_back({.prepared = {},
                     .parameters = std::move(parameters),
                     .source = source,
                     .subject = std::string(subject),
                     .fields = nullptr,
                     .context = nullptr,
                     .stackable = nullptr,
                     .order = heldSoFar_++,
                     .sql = std::move(sql),
                     .refusedAtOnce = true});
    if (held_.size() >= kBatchRows)
        sendHeld();
}

// Either way the answer's rows are dropped. Run now, a refusal shows here; queued, it shows in the
// exchange that takes the statement along.
void Connection::runWithNext(const std::string& sql, const char* source, std::string_view subject) {
    // Nothing held before it: a refused row ahead of it would take it back unsent.
    if (!held_.empty() || copying_.inFlight || refusal_ || !transactionOpen()) {
        run(sql, source, subject);
        return;
    }
    queueStatement(sql, Parameters(), source, subject);
}

// The query points into the row, so held_ must stay as it is until pipelined has returned.
auto Connection::heldQuery(const HeldRow& row) -> Query {
    if (row.prepared.empty())
        return {nullptr, &row.sql, &row.parameters, row.subject};
    return {row.prepared.c_str(), nullptr, &row.parameters, row.subject};
}

// For callers that must know the rows are stored: sendHeld only records a refused row, this raises
// it.
void Connection::sendRows() {
    sendHeld();
    if (refusal_)
        raiseRefusal();
}

namespace {

const std::string kBatchBegin = std::string("SAVEPOINT ") + kBatchSavepoint;
const std::string kBatchEnd = std::string("RELEASE SAVEPOINT ") + kBatchSavepoint;

// How many rows of the insert go in one statement at most, a power of two; 1 when it takes too
// many parameters.
int stackOf(const StackableInsert& insert) {
    int stack = kStackedRows;
    while (stack > 1 && stack * insert.parameters > kMostParameters)
        stack /= 2;
    return stack;
}

// The numbers run on from row to row: two rows of two parameters give "($1, $2), ($3, $4)" after
// the prefix.
std::string stackedSql(const StackableInsert& insert, int rows) {
    std::string sql = insert.prefix;
    int parameter = 0;
    for (int row = 0; row < rows; ++row) {
        sql += row == 0 ? "(" : ", (";
        for (int i = 0; i < insert.parameters; ++i)
            sql += (i == 0 ? "$" : ", $") + std::to_string(++parameter);
        sql += ")";
    }
    return sql;
}

// A value as COPY's text format writes it: runs without a character it gives a meaning go whole.
void appendCopyValue(std::string& line, const char* value) {
    if (!value) {
        // Cannot be mistaken for data, because a backslash within a value is doubled below.
        line += "\\N";
        return;
    }
    for (const char* at = value; *at; ++at) {
        // Counts up to the next special character or the end. The loop's own step then passes over
        // that character once it has been escaped.
        const size_t plain = std::strcspn(at, "\\\n\r\t");
        line.append(at, plain);
        at += plain;
        // Leaves before the loop's step, which would go past the terminator.
        if (!*at)
            break;
        switch (*at) {
            case '\\':
                line += "\\\\";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            case '\t':
                line += "\\t";
                break;
        }
    }
}

}  // namespace

void Connection::copyAhead(const std::string& prepared) {
    // A COPY before this one has to be answered first. `true` keeps its savepoint out of
    // withNext_, since the release is written into this COPY's own message below.
    settleCopy(true);
    if (refusal_)
        return;
    // A waiting savepoint was made before this COPY's, so the server must have it first for the
    // two to nest rightly.
    if (!savepointsAhead_.empty())
        sendWithNextAlone(held_.back().source, held_.back().subject);
    // Once the COPY is under way any statement has to wait for its answer, so the reads it would
    // hold up are made now. They may send held rows, hence the second look at refusal_.
    if (beforeCopy_) {
        beforeCopy_();
        if (refusal_)
            return;
    }
    std::vector<HeldRow> rows;
    size_t kept = 0;
    // Splits held_ in one pass, keeping the order on both sides: from A, B, A with A copied, the
    // rows are A, A and B moves to the front with kept at 1.
    for (size_t i = 0; i < held_.size(); ++i) {
        if (held_[i].prepared == prepared) {
            rows.push_back(std::move(held_[i]));
            continue;
        }
        if (kept != i)
            held_[kept] = std::move(held_[i]);
        ++kept;
    }
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(kept), held_.end());
    copyable_.erase(prepared);
    // One line per row with tabs between the values, in the order of the row's parameters.
    std::string data;
    for (const HeldRow& row : rows) {
        const std::vector<const char*> values = row.parameters.pointers();
        for (size_t v = 0; v < values.size(); ++v) {
            if (v > 0)
                data += '\t';
            appendCopyValue(data, values[v]);
        }
        data += '\n';
    }
    // What goes with the next exchange, and the last COPY's savepoint let go, in the same round
    // trip.
    std::string sql;
    // PQsendQuery takes several statements in one string, so this needs no pipeline, which cannot
    // carry a COPY.
    for (const std::string& statement : takeWithNext())
        sql += statement + "; ";
    if (std::exchange(releaseCopy_, false))
        sql += std::string("RELEASE SAVEPOINT ") + kCopySavepoint + "; ";
    sql += std::string("SAVEPOINT ") + kCopySavepoint + "; " + rows.front().stackable->copy;
    countRoundTrip();
    bool copying = false;
    if (PQsendQuery(connection_, sql.c_str()) == 1) {
        // The savepoint's answer, then the COPY's beginning (or its refusal, and the end).
        while (!copying) {
            const Result result(PQgetResult(connection_));
            if (!result.handle())
                break;
            copying = PQresultStatus(result.handle()) == PGRES_COPY_IN;
        }
    }
    // The data and its end are sent, but the server's verdict is not awaited: answerCopy reads it
    // later, while the caller already goes on.
    copying = copying &&
              PQputCopyData(connection_, data.data(), static_cast<int>(data.size())) == 1 &&
              PQputCopyEnd(connection_, nullptr) == 1;
    // Refused before it began, the rows go as statements, where the refused one is found.
    copying_ = {true, !copying, std::move(rows)};
    // A COPY that did not begin is settled at once, as there is nothing to gain by waiting.
    if (!copying)
        settleCopy();
}

// Called ahead of other exchanges, because the session can carry nothing else until the COPY is
// answered. A stored COPY leaves a savepoint behind, whose release travels with the next exchange.
void Connection::settleCopy(bool anotherFollows) {
    if (copying_.inFlight)
        answerCopy();
    // Let go ahead of what goes next, which may make savepoints of its own.
    if (releaseCopy_ && !anotherFollows) {
        releaseCopy_ = false;
        withNext_.push_back(std::string("RELEASE SAVEPOINT ") + kCopySavepoint);
    }
}

void Connection::answerCopy() {
    // Taken out first: the pipelined call below settles the COPY again, and must find none in
    // flight or it would come back here.
    Copying copy = std::move(copying_);
    copying_ = Copying();
    countRoundTrip();
    bool stored = !copy.refused;
    while (true) {
        // Results are read up to the closing null, also after a failure, or the session would stay
        // busy.
        const Result result(PQgetResult(connection_));
        if (!result.handle())
            break;
        // A COPY whose data could not all go is ended as refused.
        if (PQresultStatus(result.handle()) == PGRES_COPY_IN)
            PQputCopyEnd(connection_, "refused");
        stored = stored && succeeded(result);
    }
    if (!alive()) {
        const HeldRow& first = copy.rows.front();
        const std::string subject = first.subject;
        const char* source = first.source;
        dropHeld();
        raiseLost(source, subject);
    }
    if (stored) {
        releaseCopy_ = true;
        return;
    }
    // Undoes what the COPY did and makes the failed transaction usable for the rows that follow.
    takeBack(kCopySavepoint);
    // The rows go back among those held, in the order they were held, and all go row by row:
    // the first refused is the one told.
    for (HeldRow& row : copy.rows)
        held_.push_back(std::move(row));
    std::sort(held_.begin(), held_.end(),
              [](const HeldRow& a, const HeldRow& b) { return a.order < b.order; });
    copyable_.clear();
    // The answer is not needed here: a refused row is in refusal_, where the callers look.
    settleRowByRow(pipelined(heldRowByRow(), held_.front().source, held_.back().subject));
}

auto Connection::heldQueries() -> std::vector<Query> {
    static const Parameters none;
    // Holds the names, texts and parameters that the queries point to, so it must last until
    // settleHeld has taken the results.
    batch_ = Batch();
    if (held_.empty())
        return {};
    // Rows by insert, in the order each insert was first held.
    std::vector<std::vector<size_t>> groups;
    std::unordered_map<std::string_view, size_t> groupOf;
    for (size_t i = 0; i < held_.size(); ++i) {
        // Rows that cannot share a statement stay unmarked and are added one by one further down.
        if (!held_[i].stackable || stackOf(*held_[i].stackable) < 2)
            continue;
        const auto [group, made] = groupOf.try_emplace(held_[i].prepared, groups.size());
        if (made)
            groups.emplace_back();
        groups[group->second].push_back(i);
    }
    std::vector<bool> stacked(held_.size(), false);
    std::vector<Query> prepares;
    std::vector<Query> inserts;
    for (const std::vector<size_t>& group : groups) {
        const HeldRow& first = held_[group.front()];
        const size_t most = static_cast<size_t>(stackOf(*first.stackable));
        // Statements of 64, 32, ... 2 rows: a few prepared statements for any number of rows.
        for (size_t at = 0, stack = most; group.size() - at >= 2; stack = std::min(stack, most)) {
            // 600 rows go as 256, 256, 64, 16 and 8. Seven go as 4 and 2, and the last one is left
            // to go alone.
            while (stack > group.size() - at)
                stack /= 2;
            const std::string& name =
                batch_.texts.emplace_back(first.prepared + "_" + std::to_string(stack));
            // The second test is for a size used twice in this batch, as 256 above: it is prepared
            // once, although prepared_ does not know it yet.
            if (!prepared_.contains(name) &&
                std::none_of(batch_.preparing.begin(), batch_.preparing.end(),
                             [&](const auto& preparing) { return preparing.first == name; })) {
                // One more than its place in prepares, because the batch's savepoint will be query
                // 0.
                batch_.preparing.emplace_back(name, prepares.size() + 1);
                prepares.push_back({nullptr,
                                    &batch_.texts.emplace_back(
                                        "PREPARE " + name + " AS " +
                                        stackedSql(*first.stackable, static_cast<int>(stack))),
                                    &none});
            }
            Parameters& rows = batch_.parameters.emplace_back();
            for (size_t i = at; i < at + stack; ++i) {
                rows.append(held_[group[i]].parameters);
                stacked[group[i]] = true;
            }
            inserts.push_back({name.c_str(), nullptr, &rows, first.subject});
            at += stack;
            batch_.stacked = true;
        }
    }
    if (!batch_.stacked)
        return heldRowByRow();
    // What was not stacked goes last, so within a batch the order between different inserts is not
    // kept.
    for (size_t i = 0; i < held_.size(); ++i) {
        if (!stacked[i])
            inserts.push_back(heldQuery(held_[i]));
    }
    std::vector<Query> queries{{nullptr, &kBatchBegin, &none}};
    queries.insert(queries.end(), prepares.begin(), prepares.end());
    queries.insert(queries.end(), inserts.begin(), inserts.end());
    queries.push_back({nullptr, &kBatchEnd, &none});
    // The caller may add queries of its own after these; the number tells settleHeld where the
    // batch's answers end.
    batch_.queries = queries.size();
    return queries;
}

// The savepoint is query 0, so results[i + 1] answers held_[i], and n rows make n + 2 queries.
// settleRowByRow counts on this.
auto Connection::heldRowByRow() const -> std::vector<Query> {
    static const Parameters none;
    std::vector<Query> queries;
    if (held_.empty())
        return queries;
    queries.reserve(held_.size() + 2);
    queries.push_back({nullptr, &kBatchBegin, &none});
    for (const HeldRow& row : held_)
        queries.push_back(heldQuery(row));
    queries.push_back({nullptr, &kBatchEnd, &none});
    return queries;
}

void Connection::takeBack(const char* savepoint) noexcept {
    // Goes straight to PQexec; execQuietly would send held rows first, into a transaction that has
    // failed. The outcome is not returned: a lost session shows in alive().
    countRoundTrip();
    PQclear(PQexec(connection_, (std::string("ROLLBACK TO SAVEPOINT ") + savepoint +
                                 "; RELEASE SAVEPOINT " + savepoint)
                                    .c_str()));
}

// True when the rows are stored, and false when one was refused and kept in refusal_. Either way
// held_ is empty afterwards.
bool Connection::settleHeld(const std::vector<Result>& results) {
    copyable_.clear();
    if (!batch_.stacked)
        return settleRowByRow(results);
    const Batch batch = std::move(batch_);
    batch_ = Batch();
    // A statement prepared is kept by the session, whatever became of the transaction.
    for (const auto& [name, query] : batch.preparing) {
        if (succeeded(results[query]))
            prepared_.insert(name);
    }
    bool stored = true;
    for (size_t i = 0; i < batch.queries && stored; ++i)
        stored = succeeded(results[i]);
    if (stored) {
        held_.clear();
        return true;
    }
    const HeldRow& first = held_.front();
    if (!succeeded(results[0])) {
        held_.clear();
        if (!alive())
            raiseLost(first.source, first.subject);
        raiseStatementFailure(results[0].handle(), first.source, first.subject);
    }
    // The failure may be that of a statement with up to 256 rows, which does not name the one at
    // fault. The batch is undone and its rows sent once more singly, at the cost of two round
    // trips.
    takeBack(kBatchSavepoint);
    if (!alive()) {
        held_.clear();
        raiseLost(first.source, first.subject);
    }
    // Row by row the refused one is found, with the failure its own insert gives.
    return settleRowByRow(pipelined(heldRowByRow(), first.source, held_.back().subject));
}

bool Connection::settleRowByRow(const std::vector<Result>& results) {
    // Moved out before anything can throw, so that no row is sent a second time.
    const std::vector<HeldRow> rows = std::move(held_);
    held_.clear();
    copyable_.clear();
    if (!succeeded(results[0])) {
        if (!alive())
            raiseLost(rows.front().source, rows.front().subject);
        raiseStatementFailure(results[0].handle(), rows.front().source, rows.front().subject);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (succeeded(results[i + 1]))
            continue;
        // The transaction has to be usable again before the refusal is recorded. This undoes the
        // whole batch, including rows before the refused one.
        takeBack(kBatchSavepoint);
        if (!alive())
            raiseLost(rows[i].source, rows[i].subject);
        try {
            // Raised in order to be caught: this turns the server's answer into a Failure that can
            // be kept. One that asks for the transaction to be retried, or means the server is out
            // of reach, is passed on at once.
            raiseStatementFailure(results[i + 1].handle(), rows[i].source, rows[i].subject,
                                  rows[i].fields ? *rows[i].fields : std::vector<std::string>());
        } catch (const failures::TransactionRetry&) {
            throw;
        } catch (const Failure& refusal) {
            if (failures::meansOutOfReach(refusal.number()))
                throw;
            refusal_ = std::make_shared<const failures::RowRefused>(refusal, rows[i].context);
            // Notes how many savepoints were open around the row, which lets rolledBackTo decide
            // whether a rollback takes the refusal away.
            refusalDepth_ = savepoints_.size();
            if (rows[i].refusedAtOnce)
                throw;
        }
        return false;
    }
    const Result& released = results[rows.size() + 1];
    if (!succeeded(released))
        raiseStatementFailure(released.handle(), rows.back().source, rows.back().subject);
    return true;
}

// Does not raise an ordinary row's refusal, so callers look at refusal_ afterwards.
void Connection::sendHeld() {
    settleCopy();
    if (held_.empty())
        return;
    const std::vector<Query> queries = heldQueries();
    if (!queries.empty())
        settleHeld(pipelined(queries, held_.back().source, held_.back().subject));
}

bool Connection::execWithHeld(const std::string& sql, const char* source,
                              std::string_view subject) {
    static const Parameters none;
    std::vector<Query> queries = heldQueries();
    // False when nothing but savepoints were waiting; then there is no batch to settle and the
    // answer is the statement's alone.
    const bool held = !queries.empty();
    queries.push_back({nullptr, &sql, &none});
    std::vector<Result> results = pipelined(queries, source, subject);
    // Refused, the statement was passed over and the transaction is still open.
    if (held && !settleHeld(results))
        return false;
    // The statement was added last, so its answer is the last one, whatever the size of the batch.
    if (!succeeded(results.back())) {
        if (!alive() || !results.back().handle())
            raiseLost(source, subject);
        raiseStatementFailure(results.back().handle(), source, subject);
    }
    if (sql == "COMMIT")
        savepoints_.clear();
    return true;
}

void Connection::setBeforeCopy(std::function<void()> reads) {
    beforeCopy_ = std::move(reads);
}

// Clears the client's side of a transaction that has ended and sends nothing. prepared_ and
// withNext_ stay, as they belong to the session.
void Connection::dropHeld() {
    copying_ = Copying();
    releaseCopy_ = false;
    copyable_.clear();
    held_.clear();
    refusal_.reset();
    savepoints_.clear();
    savepointsAhead_.clear();
}

// exec does not call this, so whoever makes a savepoint has to tell it here. The names stand from
// outermost to innermost.
void Connection::savepointMade(std::string_view name) {
    savepoints_.emplace_back(name);
}

void Connection::savepointReleased(std::string_view name) {
    // Searched from the innermost, as SQL does when a name is used twice.
    const auto made = std::find(savepoints_.rbegin(), savepoints_.rend(), name);
    if (made != savepoints_.rend())
        savepoints_.erase(std::prev(made.base()), savepoints_.end());
    // A refused row in a released savepoint now belongs to the one around it. With a, b, c open
    // and a depth of 3, releasing b leaves a alone and the depth becomes 1, so a rollback to a
    // still clears the refusal.
    refusalDepth_ = std::min(refusalDepth_, savepoints_.size());
}

void Connection::rolledBackTo(std::string_view name) {
    const auto made = std::find(savepoints_.rbegin(), savepoints_.rend(), name);
    if (made == savepoints_.rend())
        return;
    // Savepoints from this one inward were made after it; the refused row too, when within it.
    const size_t kept = static_cast<size_t>(std::distance(made, savepoints_.rend())) - 1;
    // kept is the number of savepoints outside this one. With a, b, c open and a rollback to b it
    // is 1: a row refused at depth 2 is undone and forgotten, while one refused at depth 1, before
    // b was made, stays.
    if (refusal_ && refusalDepth_ > kept)
        refusal_.reset();
}

}  // namespace quandrel::dbase::postgres
