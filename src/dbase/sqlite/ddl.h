// The SQL the engine writes for tables and rows. Every name is quoted; every number in it is
// the engine's own; values are left to bound parameters.
//
// A field's rules live in the table itself, so that every writer is held to them: a text
// field holds at most its size in characters, a field that refuses zero-length text refuses
// "", a required field refuses null, and a long integer stays within 32 bits. Each rule is a
// CHECK constraint named after its field and kind ("Naam: size"), so that a refusal names
// the field that caused it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/constraint_names.h"
#include "dbase/definitions.h"
#include "dbase/names.h"

namespace quandrel::dbase::sqlite {

// The field and kind of a constraint name made here; nullopt for any other name.
std::optional<ConstraintName> parseConstraintName(std::string_view name);

std::string createTableSql(std::string_view table, const std::vector<FieldProperties>& fields);
std::string addColumnSql(std::string_view table, const FieldProperties& field);
// An insert of the named columns (parameters 1, 2, ... in that order).
std::string insertSql(std::string_view table, const std::vector<std::string_view>& columns);
// The last row of the table, in the order of its key (or of its row numbers without one).
std::string lastRowSql(std::string_view table, const std::vector<std::string_view>& columns,
                       std::optional<std::string_view> keyColumn);

}  // namespace quandrel::dbase::sqlite
