#include "dbase/postgres/connection.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "dbase/engine.h"
#include "dbase/engine_failures.h"
#include "dbase/engine_notices.h"
#include "dbase/postgres/errors.h"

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

constexpr const char* kStatementSavepoint = "quandrel_statement";

// libpq's own processor writes notices to standard error; they go to the host's sink instead.
void passNotice(void*, const char* message) {
    tellNotice(message ? message : "");
}

std::string describe(PGconn* connection) {
    auto text = [](const char* value) { return std::string(value ? value : ""); };
    std::string host = text(PQhost(connection));
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return "postgresql://" + text(PQuser(connection)) + "@" + host + ":" +
           text(PQport(connection)) + "/" + text(PQdb(connection));
}

}  // namespace

// --- results ---

std::string Result::columnName(int column) const {
    const char* name = PQfname(result_.get(), column);
    return name ? name : "";
}

bool Result::isNull(int row, int column) const {
    return PQgetisnull(result_.get(), row, column) != 0;
}

std::string Result::text(int row, int column) const {
    return std::string(PQgetvalue(result_.get(), row, column),
                       static_cast<size_t>(PQgetlength(result_.get(), row, column)));
}

int64_t Result::integer(int row, int column) const {
    return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

bool Result::boolean(int row, int column) const {
    return PQgetvalue(result_.get(), row, column)[0] == 't';
}

Variant Result::value(int row, int column) const {
    if (isNull(row, column))
        return Variant::null();
    switch (PQftype(result_.get(), column)) {
        case kInt2:
        case kInt4:
        case kInt8: {
            const int64_t number = integer(row, column);
            if (number >= std::numeric_limits<int32_t>::min() &&
                number <= std::numeric_limits<int32_t>::max()) {
                return Variant(static_cast<int32_t>(number));
            }
            return Variant(static_cast<double>(number));
        }
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return Variant(std::strtod(PQgetvalue(result_.get(), row, column), nullptr));
        case kBool:
            return Variant(boolean(row, column));
        default:
            return Variant(text(row, column));
    }
}

// --- parameters ---

Parameters& Parameters::text(std::string_view value) {
    values_.emplace_back(std::string(value));
    return *this;
}

Parameters& Parameters::integer(int64_t value) {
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
            return integer(value.toLong());
        default: {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.17g", value.toDouble());
            return text(buffer);
        }
    }
}

std::vector<const char*> Parameters::pointers() const {
    std::vector<const char*> pointers;
    for (const auto& value : values_)
        pointers.push_back(value ? value->c_str() : nullptr);
    return pointers;
}

// --- connection ---

std::unique_ptr<Connection> Connection::open(const std::string& connection,
                                             std::chrono::milliseconds lockWait) {
    const char* keywords[] = {"dbname", "fallback_application_name", nullptr};
    const char* values[] = {connection.c_str(), "quandrel", nullptr};
    PGconn* handle = PQconnectdbParams(keywords, values, 1);
    if (!handle)
        failures::raise(failures::kOutOfMemory, source::kDatabase);
    PQsetNoticeProcessor(handle, &passNotice, nullptr);
    if (PQstatus(handle) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(handle);
        PQfinish(handle);
        raiseConnectionFailure(message, source::kDatabase, {}, false);
    }
    std::unique_ptr<Connection> opened(new Connection(handle, lockWait));
    opened->setUpSession();
    return opened;
}

Connection::Connection(PGconn* connection, std::chrono::milliseconds lockWait)
    : connection_(connection), lockWait_(lockWait), displayName_(describe(connection)) {}

Connection::~Connection() {
    PQfinish(connection_);
}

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

bool Connection::inTransaction() const {
    const PGTransactionStatusType status = PQtransactionStatus(connection_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

bool Connection::alive() const {
    return PQstatus(connection_) == CONNECTION_OK;
}

void Connection::reconnect() noexcept {
    if (alive())
        return;
    PQreset(connection_);
    prepared_.clear();  // gone with the session
    if (!alive())
        return;
    try {
        setUpSession();
    } catch (...) {
        // Still without a usable session: the next statement says so.
    }
}

void Connection::raiseLost(const char* source, std::string_view subject) const {
    raiseConnectionFailure(PQerrorMessage(connection_), source, subject, true);
}

namespace {

bool succeeded(const Result& result) {
    const ExecStatusType status = PQresultStatus(result.handle());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

Result Connection::run(const std::string& sql, const Parameters& parameters, const char* source,
                       std::string_view subject, const std::vector<std::string>& fields) {
    return runStatement(nullptr, sql, parameters, source, subject, fields);
}

Result Connection::runPrepared(const std::string& name, const std::string& sql,
                               const Parameters& parameters, const char* source,
                               std::string_view subject, const std::vector<std::string>& fields) {
    if (!prepared_.contains(name)) {
        // As SQL, so that within a transaction it has a savepoint of its own like any statement.
        run("PREPARE " + name + " AS " + sql, source, subject);
        prepared_.insert(name);
    }
    return runStatement(name.c_str(), sql, parameters, source, subject, fields);
}

std::string Connection::statementName() {
    static std::atomic<uint64_t> next{0};
    return "quandrel_" + std::to_string(++next);
}

Result Connection::runStatement(const char* prepared, const std::string& sql,
                                const Parameters& parameters, const char* source,
                                std::string_view subject, const std::vector<std::string>& fields) {
    if (!alive())
        raiseLost(source, subject);
    if (inTransaction())
        return runGuarded(prepared, sql, parameters, source, subject, fields);
    const std::vector<const char*> values = parameters.pointers();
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

std::vector<Result> Connection::pipelined(const std::vector<Query>& queries, const char* source,
                                          std::string_view subject) {
    if (PQenterPipelineMode(connection_) != 1)
        raiseLost(source, subject);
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
        PGresult* first = PQgetResult(connection_);
        if (!first) {
            complete = false;
            break;
        }
        results.emplace_back(first);
        while (PGresult* more = PQgetResult(connection_))
            PQclear(more);
    }
    if (complete) {
        Result sync(PQgetResult(connection_));
        complete = PQresultStatus(sync.handle()) == PGRES_PIPELINE_SYNC;
    }
    if (!complete || PQexitPipelineMode(connection_) != 1) {
        // The session is in no state to go on with.
        if (alive()) {
            PQreset(connection_);
            prepared_.clear();
        }
        raiseLost(source, subject);
    }
    return results;
}

// SAVEPOINT, the statement and RELEASE go to the server together and come back together; only
// a refusal costs a second round trip, to go back to the savepoint.
Result Connection::runGuarded(const char* prepared, const std::string& sql,
                              const Parameters& parameters, const char* source,
                              std::string_view subject, const std::vector<std::string>& fields) {
    const std::string savepoint = std::string("SAVEPOINT ") + kStatementSavepoint;
    const std::string release = std::string("RELEASE SAVEPOINT ") + kStatementSavepoint;
    const Parameters none;
    std::vector<Result> results = pipelined(
        {{nullptr, &savepoint, &none}, {prepared, &sql, &parameters}, {nullptr, &release, &none}},
        source, subject);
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
    execQuietly("ROLLBACK TO SAVEPOINT quandrel_statement; RELEASE SAVEPOINT quandrel_statement");
    if (!alive())
        raiseLost(source, subject);
    raiseStatementFailure(results[1].handle(), source, subject, fields);
}

std::optional<std::vector<Result>> Connection::execThenTry(
    const std::vector<std::string>& statements, const std::vector<std::string>& attempts,
    const char* source) {
    if (!alive())
        raiseLost(source, {});
    const Parameters none;
    std::vector<Query> queries;
    for (const std::string& statement : statements)
        queries.push_back({nullptr, &statement, &none});
    for (const std::string& attempt : attempts)
        queries.push_back({nullptr, &attempt, &none});
    std::vector<Result> results = pipelined(queries, source, {});
    for (size_t i = 0; i < statements.size(); ++i) {
        if (!succeeded(results[i])) {
            if (!alive())
                raiseLost(source, {});
            raiseStatementFailure(results[i].handle(), source, {});
        }
    }
    std::vector<Result> answered;
    for (size_t i = statements.size(); i < results.size(); ++i) {
        if (!succeeded(results[i]))
            return std::nullopt;
        answered.push_back(std::move(results[i]));
    }
    return answered;
}

void Connection::exec(const std::string& sql, const char* source, std::string_view subject) {
    if (!alive())
        raiseLost(source, subject);
    Result result(PQexec(connection_, sql.c_str()));
    if (!succeeded(result)) {
        if (!alive() || !result.handle())
            raiseLost(source, subject);
        raiseStatementFailure(result.handle(), source, subject);
    }
}

void Connection::execQuietly(const char* sql) noexcept {
    if (alive())
        PQclear(PQexec(connection_, sql));
}

}  // namespace quandrel::dbase::postgres
