/*
 * Builds the SQL text for creating and extending tables, inserting rows and reading the last row,
 * without running it. The column definitions come from shared code that kDialect fits to SQLite,
 * including the constraint names that parseConstraintName later takes apart for error reports.
 */
#include "dbase/sqlite/ddl.h"

#include "dbase/column_sql.h"
#include "dbase/engine.h"

namespace quandrel::dbase::sqlite {
namespace {

std::string constraintName(std::string_view field, ConstraintKind kind) {
    return std::string(field) + std::string(kConstraintSeparator) +
           std::string(constraintKindName(kind));
}

// SQLite's integers hold 64 bits: a long field has a range rule.
constexpr ColumnDialect kDialect{
    "INTEGER PRIMARY KEY AUTOINCREMENT", "INTEGER", "REAL", "TEXT", "length", true, constraintName};

}  // namespace

std::optional<ConstraintName> parseConstraintName(std::string_view name) {
    return splitConstraintName(name);
}

std::string createTableSql(std::string_view table, const std::vector<FieldProperties>& fields) {
    // STRICT makes SQLite refuse a value that does not fit the column's type; otherwise an INTEGER
    // column would store the text "abc" as it is.
    return "CREATE TABLE " + quoteIdentifier(table) + " " + columnDefinitions(fields, kDialect) +
           " STRICT";
}

std::string addColumnSql(std::string_view table, const FieldProperties& field) {
    return "ALTER TABLE " + quoteIdentifier(table) + " ADD COLUMN " +
           columnDefinition(field, kDialect);
}

std::string insertSql(std::string_view table, const std::vector<std::string_view>& columns) {
    // SQL has no empty column list, so a row without assigned fields needs this form.
    if (columns.empty())
        return "INSERT INTO " + quoteIdentifier(table) + " DEFAULT VALUES";
    std::string parameters;
    // Three columns give "?1, ?2, ?3", the numbers the binding calls count by.
    for (size_t i = 1; i <= columns.size(); ++i)
        parameters += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return "INSERT INTO " + quoteIdentifier(table) + " (" + quoteIdentifiers(columns) +
           ") VALUES (" + parameters + ")";
}

std::string lastRowSql(std::string_view table, const std::vector<std::string_view>& columns,
                       std::optional<std::string_view> keyColumn) {
    // Descending order with LIMIT 1 puts the highest key first. Without columns NULL is selected,
    // so that a row still tells the table is not empty.
    const std::string order = keyColumn ? quoteIdentifier(*keyColumn) : std::string("rowid");
    return "SELECT " + (columns.empty() ? std::string("NULL") : quoteIdentifiers(columns)) +
           " FROM " + quoteIdentifier(table) + " ORDER BY " + order + " DESC LIMIT 1";
}

}  // namespace quandrel::dbase::sqlite
