/*
 * Runs a query inside a read-only scope and keeps its rows in memory, where they outlast that
 * scope. open runs the statement, then asks for its plan to see which tables it reads; a failure
 * at either step leaves through the scope's destructor, which rolls back. Afterwards FieldValue
 * and MoveLast work on the kept rows and current_, without another statement. The methods that
 * would write end in refuseChange, and Close lets go of the rows and the database.
 */
#include "dbase/postgres/query_recordset.h"

#include "common/text.h"
#include "dbase/engine_failures.h"
#include "dbase/postgres/catalog_store.h"
#include "dbase/postgres/postgres_database.h"

namespace quandrel::dbase::postgres {
namespace {

constexpr const char* kSource = source::kRecordset;

// The first table of the engine's catalog that the plan of a query reads, if any. The plan
// names every table it scans as "Relation Name": "...".
std::string reservedTableIn(const std::string& plan) {
    // The match is on exact text, including the space after the colon, as PostgreSQL writes its
    // JSON plans.
    constexpr std::string_view kKey = "\"Relation Name\": \"";
    for (size_t at = plan.find(kKey); at != std::string::npos; at = plan.find(kKey, at + 1)) {
        const size_t start = at + kKey.size();
        std::string name;
        for (size_t i = start; i < plan.size() && plan[i] != '"'; ++i) {
            // A backslash is dropped and the character after it taken as it is, so an escaped
            // quote does not end the name: a\"b is read as a"b.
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
// included.
class ReadOnlyScope {
  public:
    explicit ReadOnlyScope(Connection& connection) : connection_(connection) {
        // PostgreSQL does not nest transactions, so inside a running one a savepoint marks the
        // part to take back. Rolling back to it also undoes the SET LOCAL and makes the
        // transaction usable again after a failed query.
        if (connection_.inTransaction()) {
            connection_.exec("SAVEPOINT query; SET LOCAL transaction_read_only = on", kSource);
            savepoint_ = true;
        } else {
            connection_.exec("BEGIN READ ONLY", kSource);
        }
    }
    // Also runs when open throws. ROLLBACK TO keeps the savepoint itself in place, hence the
    // RELEASE after it.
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

}  // namespace

std::shared_ptr<QueryRecordset> QueryRecordset::open(std::shared_ptr<PostgresDatabase> database,
                                                     const std::string& sql, std::string subject) {
    Connection& connection = database->connection();
    Result rows;
    {
        ReadOnlyScope scope(connection);
        rows = connection.run(sql, kSource, subject);
        // A statement can succeed without returning rows, as SET does; its status is then
        // PGRES_COMMAND_OK and it is refused here.
        if (PQresultStatus(rows.handle()) != PGRES_TUPLES_OK) {
            failures::raise(failures::kInvalidArgument, kSource,
                            subject + ": een query is een enkele SELECT-opdracht");
        }
        // Without ANALYZE the query is only planned, not run a second time. The plan comes back as
        // one row with one column.
        const Result plan = connection.run("EXPLAIN (FORMAT JSON) " + sql, kSource, subject);
        const std::string reserved = reservedTableIn(plan.rows() > 0 ? plan.text(0, 0) : "");
        if (!reserved.empty())
            failures::raise(failures::kTableNotFound, kSource, reserved);
    }
    return std::shared_ptr<QueryRecordset>(
        new QueryRecordset(std::move(database), std::move(rows), std::move(subject)));
}

// current_ is worked out from the member rows_, since the parameter has been moved from by then.
// This relies on rows_ being declared before current_.
QueryRecordset::QueryRecordset(std::shared_ptr<PostgresDatabase> database, Result rows,
                               std::string subject)
    : database_(std::move(database)),
      rows_(std::move(rows)),
      subject_(std::move(subject)),
      current_(rows_.rows() > 0 ? 0 : -1) {}

void QueryRecordset::checkOpen() const {
    // Has to come first: Close resets database_, so the call below would go through a null
    // pointer.
    if (closed_)
        failures::raise(failures::kObjectClosed, kSource, subject_ + ": de recordset is gesloten");
    database_->checkOpen();
}

// A closed recordset reports that it is closed rather than that it is read-only.
void QueryRecordset::refuseChange() const {
    checkOpen();
    failures::raise(failures::kReadOnly, kSource, subject_);
}

void QueryRecordset::AddNew() {
    refuseChange();
}

void QueryRecordset::SetFieldValue(std::string_view, const Variant&) {
    refuseChange();
}

void QueryRecordset::Update() {
    refuseChange();
}

// The column is looked up before the row, so an unknown name fails as such even when there are no
// rows. If several columns share a name, the first one answers.
Variant QueryRecordset::FieldValue(std::string_view field) {
    checkOpen();
    for (int column = 0; column < rows_.columns(); ++column) {
        if (equalsIgnoreCase(rows_.columnName(column), field)) {
            if (current_ < 0)
                failures::raise(failures::kNoCurrentRecord, kSource, subject_);
            return rows_.value(current_, column);
        }
    }
    failures::raise(failures::kItemNotFound, kSource, subject_ + "." + std::string(field));
}

void QueryRecordset::MoveLast() {
    checkOpen();
    // Three rows give index 2; no rows give -1, the value for no current row, and the call fails.
    current_ = rows_.rows() - 1;
    if (current_ < 0)
        failures::raise(failures::kNoCurrentRecord, kSource, subject_);
}

// A second Close fails in checkOpen.
void QueryRecordset::Close() {
    checkOpen();
    closed_ = true;
    rows_ = Result();
    database_.reset();
}

}  // namespace quandrel::dbase::postgres
