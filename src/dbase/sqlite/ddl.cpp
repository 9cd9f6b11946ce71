#include "dbase/sqlite/ddl.h"

#include "dbase/engine.h"

namespace quandrel::dbase::sqlite {
namespace {

std::string constraint(const std::string& field, ConstraintKind kind, const std::string& check) {
    const std::string name =
        field + std::string(kConstraintSeparator) + std::string(constraintKindName(kind));
    return " CONSTRAINT " + quoteIdentifier(name) + " CHECK (" + check + ")";
}

std::string columnDefinition(const FieldProperties& field) {
    const std::string column = quoteIdentifier(field.name);
    if (field.type == field_type::kLong && field.autoIncrement())
        return column + " INTEGER PRIMARY KEY AUTOINCREMENT";
    std::string sql = column;
    switch (field.type) {
        case field_type::kLong:
            sql += " INTEGER" + constraint(field.name, ConstraintKind::Range,
                                           column + " BETWEEN -2147483648 AND 2147483647");
            break;
        case field_type::kDouble:
            sql += " REAL";
            break;
        default:
            sql += " TEXT";
            if (field.type == field_type::kText) {
                sql += constraint(field.name, ConstraintKind::Size,
                                  "length(" + column + ") <= " + std::to_string(field.size));
            }
            if (!field.allowZeroLength)
                sql += constraint(field.name, ConstraintKind::ZeroLength, column + " <> ''");
            break;
    }
    if (field.required)
        sql += constraint(field.name, ConstraintKind::Required, column + " IS NOT NULL");
    return sql;
}

}  // namespace

std::optional<ConstraintName> parseConstraintName(std::string_view name) {
    const size_t separator = name.rfind(kConstraintSeparator);
    if (separator == std::string_view::npos)
        return std::nullopt;
    const std::optional<ConstraintKind> kind =
        constraintKindNamed(name.substr(separator + kConstraintSeparator.size()));
    if (!kind)
        return std::nullopt;
    return ConstraintName{std::string(name.substr(0, separator)), *kind};
}

std::string createTableSql(std::string_view table, const std::vector<FieldProperties>& fields) {
    std::string sql = "CREATE TABLE " + quoteIdentifier(table) + " (";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            sql += ", ";
        sql += columnDefinition(fields[i]);
    }
    return sql + ") STRICT";
}

std::string addColumnSql(std::string_view table, const FieldProperties& field) {
    return "ALTER TABLE " + quoteIdentifier(table) + " ADD COLUMN " + columnDefinition(field);
}

std::string insertSql(std::string_view table, const std::vector<std::string_view>& columns) {
    if (columns.empty())
        return "INSERT INTO " + quoteIdentifier(table) + " DEFAULT VALUES";
    std::string parameters;
    for (size_t i = 1; i <= columns.size(); ++i)
        parameters += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return "INSERT INTO " + quoteIdentifier(table) + " (" + quoteIdentifiers(columns) +
           ") VALUES (" + parameters + ")";
}

std::string lastRowSql(std::string_view table, const std::vector<std::string_view>& columns,
                       std::optional<std::string_view> keyColumn) {
    const std::string order = keyColumn ? quoteIdentifier(*keyColumn) : std::string("rowid");
    return "SELECT " + (columns.empty() ? std::string("NULL") : quoteIdentifiers(columns)) +
           " FROM " + quoteIdentifier(table) + " ORDER BY " + order + " DESC LIMIT 1";
}

}  // namespace quandrel::dbase::sqlite
