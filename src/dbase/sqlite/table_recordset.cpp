/*
 * Writes a row through the table's cached insert and reads the last row back. The statements
 * belong to the table and are reused, so each is reset once its result is taken.
 */
#include "dbase/sqlite/table_recordset.h"

#include <limits>

#include "dbase/sqlite/sqlite_database.h"

namespace quandrel::dbase::sqlite {
namespace {

constexpr const char* kSource = source::kRecordset;

// A Variant here holds whole numbers of 32 bits, so a larger rowid goes out as a double:
// 2147483647 stays an integer, 2147483648 does not. A double is exact up to 2^53.
Variant rowNumber(int64_t rowid) {
    if (rowid >= std::numeric_limits<int32_t>::min() &&
        rowid <= std::numeric_limits<int32_t>::max()) {
        return Variant(static_cast<int32_t>(rowid));
    }
    return Variant(static_cast<double>(rowid));
}

}  // namespace

TableRecordset::TableRecordset(std::shared_ptr<SqliteDatabase> database,
                               std::shared_ptr<SqliteTableDef> table)
    : EngineTableRecordset(std::move(database), std::move(table)) {}

std::optional<Variant> TableRecordset::insertRow(SqliteTableDef& table, const Row& row) {
    Statement& insert = table.insertStatement(row.assigned);
    // Parameters count the assigned fields alone: with {false, true, true}, values[1] goes to
    // parameter 1 and values[2] to parameter 2, matching the columns insertStatement named.
    int parameter = 1;
    for (size_t i = 0; i < table.fields().size(); ++i) {
        if (row.assigned[i])
            insert.bindValue(parameter++, row.values[i]);
    }
    try {
        insert.step(kSource, tableName());
    } catch (...) {
        // SQLite can roll a transaction back by itself on some errors, so the database is told to
        // look before the failure goes on.
        insert.reset();
        database().noticeEndedTransaction();
        throw;
    }
    insert.reset();
    if (table.keyField() < 0)
        return std::nullopt;
    // SQLite keeps this number per connection, so it is read before another insert can replace it.
    return rowNumber(database().connection().lastInsertRowid());
}

std::optional<std::vector<Variant>> TableRecordset::readLastRow(SqliteTableDef& table) {
    Statement& last = table.lastRowStatement();
    if (!last.step(kSource, tableName())) {
        last.reset();
        return std::nullopt;
    }
    std::vector<Variant> values(table.fields().size());
    for (size_t i = 0; i < table.fields().size(); ++i)
        values[i] = last.columnValue(static_cast<int>(i));
    // The reset ends the current row, so it follows the reading of the columns.
    last.reset();
    return values;
}

}  // namespace quandrel::dbase::sqlite
