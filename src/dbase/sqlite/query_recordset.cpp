/*
 * Opens a host's query as a recordset that cannot be changed and holds one row at a time. Opening
 * compiles the SQL under an authorizer, checks that it is a single reading statement, and copies
 * the first row out. The statement is reset after every read, so moving to the last row runs the
 * query again from its start. Field values come from the copied row, not from the statement, and
 * after Close the methods refuse to work.
 */
#include "dbase/sqlite/query_recordset.h"

#include <cctype>

#include "common/text.h"
#include "dbase/engine_failures.h"
#include "dbase/names.h"
#include "dbase/sqlite/catalog_store.h"
#include "dbase/sqlite/errors.h"
#include "dbase/sqlite/sqlite_database.h"

namespace quandrel::dbase::sqlite {
namespace {

constexpr const char* kSource = source::kRecordset;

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
                // SQLite reports a denial only as SQLITE_AUTH; the name kept here lets open() say
                // which table was meant.
                static_cast<Authorization*>(context)->reservedTable = table;
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        default:
            return SQLITE_DENY;
    }
}

bool onlyBlanks(const char* text) {
    // "SELECT 1; " leaves nothing but blanks and passes; "SELECT 1; SELECT 2" leaves a second
    // statement and does not.
    for (; text && *text; ++text) {
        if (!std::isspace(static_cast<unsigned char>(*text)) && *text != ';')
            return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<QueryRecordset> QueryRecordset::open(std::shared_ptr<SqliteDatabase> database,
                                                     const std::string& sql, std::string subject) {
    Connection& connection = database->connection();
    sqlite3* db = connection.handle();
    Authorization authorization;
    // The authorizer holds for the whole connection and points at a local variable, so it is taken
    // off right after the compilation; left on, it would refuse the engine's own writes.
    sqlite3_set_authorizer(db, authorizeQuery, &authorization);
    sqlite3_stmt* prepared = nullptr;
    const char* tail = nullptr;
    const int rc =
        sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &prepared, &tail);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    // Owned from here on, so that each failure raised below finalizes it.
    Statement statement(connection.shared_from_this(), prepared);
    // Comes before the test for SQLITE_AUTH, since a denied reserved table gives that code too and
    // would be reported as read-only.
    if (!authorization.reservedTable.empty())
        failures::raise(failures::kTableNotFound, kSource, authorization.reservedTable);
    if (rc == SQLITE_AUTH)
        failures::raise(failures::kReadOnly, kSource, subject);
    if (rc != SQLITE_OK)
        raiseSqliteFailure(rc, sqlite3_errmsg(db), kSource, subject);
    // SQLite returns success and no statement for a text that is empty or holds only comments.
    if (!prepared || !onlyBlanks(tail)) {
        failures::raise(failures::kInvalidArgument, kSource,
                        subject + ": een query is een enkele SELECT-opdracht");
    }
    if (!sqlite3_stmt_readonly(prepared))
        failures::raise(failures::kReadOnly, kSource, subject);

    std::shared_ptr<QueryRecordset> recordset(
        new QueryRecordset(std::move(database), std::move(statement), std::move(subject)));
    recordset->readRows(false);
    return recordset;
}

QueryRecordset::QueryRecordset(std::shared_ptr<SqliteDatabase> database, Statement statement,
                               std::string subject)
    : database_(std::move(database)),
      statement_(std::move(statement)),
      subject_(std::move(subject)) {
    for (int i = 0; i < statement_.columnCount(); ++i)
        columns_.push_back(statement_.columnName(i));
}

void QueryRecordset::checkOpen() const {
    // Tested first because Close() lets go of database_, which the next call needs.
    if (closed_)
        failures::raise(failures::kObjectClosed, kSource, subject_ + ": de recordset is gesloten");
    database_->checkOpen();
}

void QueryRecordset::refuseChange() const {
    // A closed recordset thus reports that it is closed, not that it is read-only.
    checkOpen();
    failures::raise(failures::kReadOnly, kSource, subject_);
}

void QueryRecordset::readRows(bool toLast) {
    std::optional<std::vector<Variant>> row;
    try {
        while (statement_.step(kSource, subject_)) {
            // Starts an empty row over the former one. On three rows, `toLast` copies all three
            // and keeps the third; otherwise the loop stops after the first.
            row.emplace();
            for (int i = 0; i < statement_.columnCount(); ++i)
                row->push_back(statement_.columnValue(i));
            if (!toLast)
                break;
        }
    } catch (...) {
        statement_.reset();
        throw;
    }
    statement_.reset();
    // Replaced only after a read without failure; when a step throws, the former row stays
    // current.
    current_ = std::move(row);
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

// Case is ignored, and of two columns with the same name the first answers. An unknown name is
// reported as such even when there is no row.
Variant QueryRecordset::FieldValue(std::string_view field) {
    checkOpen();
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (equalsIgnoreCase(columns_[i], field)) {
            if (!current_)
                failures::raise(failures::kNoCurrentRecord, kSource, subject_);
            return (*current_)[i];
        }
    }
    failures::raise(failures::kItemNotFound, kSource, subject_ + "." + std::string(field));
}

void QueryRecordset::MoveLast() {
    checkOpen();
    readRows(true);
    if (!current_)
        failures::raise(failures::kNoCurrentRecord, kSource, subject_);
}

void QueryRecordset::Close() {
    checkOpen();
    closed_ = true;
    current_.reset();
    // Finalizes the statement and drops its share of the connection before the database is let go.
    statement_ = Statement();
    database_.reset();
}

}  // namespace quandrel::dbase::sqlite
