#include "dbase/postgres/ddl.h"

#include "dbase/column_sql.h"
#include "dbase/engine.h"
#include "dbase/engine_failures.h"

namespace quandrel::dbase::postgres {
namespace {

// The first `bytes` bytes of UTF-8 text, not cutting a character, as PostgreSQL clips names.
std::string_view clipped(std::string_view text, size_t bytes) {
    if (text.size() <= bytes)
        return text;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// A PostgreSQL integer holds 32 bits by itself: a long field needs no range rule.
// The key numbers itself, so that writers never wait on one another for a number; a file that is
// rolled back leaves a gap, as an autonumber does. Always: a row numbered by another program
// could meet a number the server hands out later.
constexpr ColumnDialect kDialect{"integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY",
                                 "integer",
                                 "double precision",
                                 "text",
                                 "char_length",
                                 false,
                                 constraintName};

}  // namespace

std::string parameterList(size_t first, size_t count) {
    std::string list;
    for (size_t i = first; i < first + count; ++i)
        list += (list.empty() ? "$" : ", $") + std::to_string(i);
    return list;
}

void checkNameLength(std::string_view name, const char* source) {
    if (name.size() > kMaxNameBytes) {
        failures::raise(failures::kInvalidName, source,
                        "'" + std::string(name) + "': een naam is ten hoogste " +
                            std::to_string(kMaxNameBytes) + " bytes lang");
    }
}

std::string qualified(std::string_view schema, std::string_view name) {
    return quoteIdentifier(schema) + "." + quoteIdentifier(name);
}

std::string constraintName(std::string_view field, ConstraintKind kind) {
    const std::string_view kind_ = constraintKindName(kind);
    const size_t room = kMaxNameBytes - kConstraintSeparator.size() - kind_.size();
    return std::string(clipped(field, room)) + std::string(kConstraintSeparator) +
           std::string(kind_);
}

std::optional<ConstraintName> parseConstraintName(std::string_view name,
                                                  const std::vector<std::string>& fields) {
    std::optional<ConstraintName> split = splitConstraintName(name);
    // This engine makes no range rule.
    if (!split || split->kind == ConstraintKind::Range)
        return std::nullopt;
    for (const std::string& field : fields) {
        if (constraintName(field, split->kind) == name)
            return ConstraintName{field, split->kind};
    }
    return split;
}

std::string createTableSql(std::string_view schema, std::string_view table,
                           const std::vector<FieldProperties>& fields) {
    return "CREATE TABLE " + qualified(schema, table) + " " + columnDefinitions(fields, kDialect);
}

std::string addColumnSql(std::string_view schema, std::string_view table,
                         const FieldProperties& field) {
    return "ALTER TABLE " + qualified(schema, table) + " ADD COLUMN " +
           columnDefinition(field, kDialect);
}

std::string insertSql(std::string_view schema, std::string_view table,
                      const std::vector<std::string_view>& columns,
                      const std::optional<KeyNumbering>& key) {
    const std::string target = qualified(schema, table);
    const std::string returning =
        key ? " RETURNING " + quoteIdentifier(key->column) : std::string();
    if (!key || !key->counterTable) {
        if (columns.empty())
            return "INSERT INTO " + target + " DEFAULT VALUES" + returning;
        return "INSERT INTO " + target + " (" + quoteIdentifiers(columns) + ") VALUES (" +
               parameterList(1, columns.size()) + ")" + returning;
    }
    // The counter goes up to one past both its last number and the table's highest key, so that
    // rows another writer numbered itself are passed over.
    const std::string keyColumn = quoteIdentifier(key->column);
    const std::string highest = "(SELECT coalesce(max(" + keyColumn + "), 0) FROM " + target + ")";
    const std::string counter = qualified(schema, *key->counterTable);
    std::string sql = "WITH next AS (INSERT INTO " + counter + " AS c (key, value) VALUES ($1, " +
                      highest + " + 1) ON CONFLICT (key) DO UPDATE SET value = greatest(c.value, " +
                      highest + ") + 1 RETURNING value) INSERT INTO " + target + " (" + keyColumn;
    for (std::string_view column : columns)
        sql += ", " + quoteIdentifier(column);
    sql += ")";
    if (key->overridingSystemValue)
        sql += " OVERRIDING SYSTEM VALUE";
    sql += " VALUES ((SELECT value FROM next)";
    for (size_t i = 0; i < columns.size(); ++i)
        sql += ", $" + std::to_string(i + 2);
    return sql + ")" + returning;
}

std::string keyedCopySql(std::string_view schema, std::string_view table,
                         std::string_view keyColumn, const std::vector<std::string_view>& columns) {
    std::vector<std::string_view> all{keyColumn};
    all.insert(all.end(), columns.begin(), columns.end());
    return "COPY " + qualified(schema, table) + " (" + quoteIdentifiers(all) + ") FROM STDIN";
}

std::string keyedInsertPrefix(std::string_view schema, std::string_view table,
                              std::string_view keyColumn,
                              const std::vector<std::string_view>& columns) {
    std::vector<std::string_view> all{keyColumn};
    all.insert(all.end(), columns.begin(), columns.end());
    // OVERRIDING SYSTEM VALUE is also taken by a column that is not an identity column.
    return "INSERT INTO " + qualified(schema, table) + " (" + quoteIdentifiers(all) +
           ") OVERRIDING SYSTEM VALUE VALUES ";
}

std::string lastRowSql(std::string_view schema, std::string_view table,
                       const std::vector<std::string_view>& columns,
                       std::optional<std::string_view> keyColumn) {
    const std::string order = keyColumn ? quoteIdentifier(*keyColumn) : std::string("ctid");
    return "SELECT " + (columns.empty() ? std::string("NULL") : quoteIdentifiers(columns)) +
           " FROM " + qualified(schema, table) + " ORDER BY " + order + " DESC LIMIT 1";
}

std::string lockRowsSql(std::string_view schema, std::string_view table) {
    return "LOCK TABLE ONLY " + qualified(schema, table) + " IN ROW EXCLUSIVE MODE";
}

}  // namespace quandrel::dbase::postgres
