// The SQL the engine writes for tables and rows. Every name is quoted and qualified with the
// schema; every number in it is the engine's own; values are left to bound parameters.
//
// A field's rules live in the table itself, so that every writer is held to them: a text
// field holds at most its size in characters, a field that refuses zero-length text refuses
// "", a required field refuses null; a long integer is PostgreSQL's 32-bit integer. Each rule is
// a CHECK constraint named after its field and kind ("Naam: size"), so that a refusal names
// the field that caused it. PostgreSQL keeps 63 bytes of a name: a constraint name that would
// be longer keeps as much of the field name as fits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/constraint_names.h"
#include "dbase/definitions.h"
#include "dbase/names.h"

namespace quandrel::dbase::postgres {

// The longest name PostgreSQL keeps, in bytes.
inline constexpr size_t kMaxNameBytes = 63;

// Fails with 3125, naming the object, when `name` is longer than PostgreSQL keeps names.
void checkNameLength(std::string_view name, const char* source);

// `"schema"."name"`.
std::string qualified(std::string_view schema, std::string_view name);

std::string constraintName(std::string_view field, ConstraintKind kind);
// The kind of a constraint name made here, and the field of `fields` it was made for (the name
// taken from the constraint when none of them fits); nullopt for any other name.
std::optional<ConstraintName> parseConstraintName(std::string_view name,
                                                  const std::vector<std::string>& fields);

std::string createTableSql(std::string_view schema, std::string_view table,
                           const std::vector<FieldProperties>& fields);
std::string addColumnSql(std::string_view schema, std::string_view table,
                         const FieldProperties& field);

// An insert of the named columns (parameters $1, $2, ... in that order) that answers the key.
// With `keyColumn` and `keyCounter`, the key is the next number of the counter in the catalog
// table `counterTable` whose key is the first parameter (the columns' values follow); with
// `keyColumn` alone the column's own default numbers the row.
struct KeyNumbering {
    std::string_view column;
    std::optional<std::string_view> counterTable;  // "MSysCatalog"
    bool overridingSystemValue = false;            // a GENERATED ALWAYS identity column
};
std::string insertSql(std::string_view schema, std::string_view table,
                      const std::vector<std::string_view>& columns,
                      const std::optional<KeyNumbering>& key);
// An insert of rows whose keys the caller drew from the key column's sequence (the key, then
// the columns' values), GENERATED ALWAYS or not: the text before its list of VALUES.
std::string keyedInsertPrefix(std::string_view schema, std::string_view table,
                              std::string_view keyColumn,
                              const std::vector<std::string_view>& columns);
// The same rows by COPY ... FROM STDIN, in its text format (which writes identity columns too).
std::string keyedCopySql(std::string_view schema, std::string_view table,
                         std::string_view keyColumn, const std::vector<std::string_view>& columns);
// "$first, ..., $(first + count - 1)".
std::string parameterList(size_t first, size_t count);
// Draws $3 keys from the sequence of column $2 of table $1 (a qualified name), in order; the
// sequence is looked up once, not for every key (a look-up costs more than the key).
inline constexpr const char* kDrawKeysSql =
    "WITH sequence AS MATERIALIZED (SELECT pg_get_serial_sequence($1, $2)::regclass AS id) "
    "SELECT nextval(sequence.id) FROM sequence, generate_series(1, $3::integer)";
// Sets the sequence of column $2 of table $1 (a qualified name) to $3, its last value handed
// out, as drawing up to $3 would have; nothing when the table is gone.
inline constexpr const char* kSetSequenceSql =
    "SELECT setval(pg_get_serial_sequence($1, $2), $3::bigint) WHERE to_regclass($1) IS NOT NULL";
// The last row of the table, in the order of its key (or of its physical order without one).
std::string lastRowSql(std::string_view schema, std::string_view table,
                       const std::vector<std::string_view>& columns,
                       std::optional<std::string_view> keyColumn);
// The lock a table-type recordset takes.
std::string lockRowsSql(std::string_view schema, std::string_view table);

}  // namespace quandrel::dbase::postgres
