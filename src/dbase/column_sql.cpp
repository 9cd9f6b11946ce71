/*
 * Writes the SQL of table columns, with a field's rules as named CHECK constraints, and takes such
 * constraint names apart again into field and kind. The dialect supplies the type names, the
 * length function and the constraint names.
 */
#include "dbase/column_sql.h"

#include "dbase/engine.h"
#include "dbase/names.h"

namespace quandrel::dbase {
namespace {

std::string constraint(const ColumnDialect& dialect, const FieldProperties& field,
                       ConstraintKind kind, const std::string& check) {
    return " CONSTRAINT " + quoteIdentifier(dialect.constraintName(field.name, kind)) + " CHECK (" +
           check + ")";
}

}  // namespace

std::string columnDefinition(const FieldProperties& field, const ColumnDialect& dialect) {
    const std::string column = quoteIdentifier(field.name);
    // Returns early: the dialect's text is the whole definition, so no range or required check is
    // added, whatever field.required says.
    if (field.type == field_type::kLong && field.autoIncrement())
        return column + " " + dialect.autoIncrementKey;
    std::string sql = column;
    switch (field.type) {
        case field_type::kLong:
            sql += std::string(" ") + dialect.longType;
            // Keeps the column to what an int32_t holds where the dialect asks for it. A null
            // passes, as a CHECK fails only on false.
            if (dialect.longRange) {
                sql += constraint(dialect, field, ConstraintKind::Range,
                                  column + " BETWEEN -2147483648 AND 2147483647");
            }
            break;
        case field_type::kDouble:
            sql += std::string(" ") + dialect.doubleType;
            break;
        default:
            sql += std::string(" ") + dialect.textType;
            // Only kText has a length limit: a size of 50 gives "<= 50".
            if (field.type == field_type::kText) {
                sql += constraint(dialect, field, ConstraintKind::Size,
                                  std::string(dialect.lengthFunction) + "(" + column +
                                      ") <= " + std::to_string(field.size));
            }
            if (!field.allowZeroLength)
                sql += constraint(dialect, field, ConstraintKind::ZeroLength, column + " <> ''");
            break;
    }
    // Needed beside the other checks, since those let a null through.
    if (field.required)
        sql += constraint(dialect, field, ConstraintKind::Required, column + " IS NOT NULL");
    return sql;
}

// Keeps the order of `fields`; an empty list gives "()".
std::string columnDefinitions(const std::vector<FieldProperties>& fields,
                              const ColumnDialect& dialect) {
    std::string sql = "(";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            sql += ", ";
        sql += columnDefinition(fields[i], dialect);
    }
    return sql + ")";
}

std::optional<ConstraintName> splitConstraintName(std::string_view name) {
    // Searches from the end, so a field name that contains the separator itself stays whole.
    const size_t separator = name.rfind(kConstraintSeparator);
    if (separator == std::string_view::npos)
        return std::nullopt;
    const std::optional<ConstraintKind> kind =
        constraintKindNamed(name.substr(separator + kConstraintSeparator.size()));
    // A last part that names no known kind means the constraint is not of this form.
    if (!kind)
        return std::nullopt;
    return ConstraintName{std::string(name.substr(0, separator)), *kind};
}

}  // namespace quandrel::dbase
