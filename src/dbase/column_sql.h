// The column definitions every engine writes: a field's type in the engine's words, and its
// rules as CHECK constraints named after the field and kind (constraint_names.h), so that every
// writer is held to them and a refusal names the field: a text field holds at most its size in
// characters, a field that refuses zero-length text refuses "", a required field refuses null.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/constraint_names.h"
#include "dbase/definitions.h"

namespace quandrel::dbase {

// How an engine spells its columns.
struct ColumnDialect {
    const char* autoIncrementKey;  // after the name of an auto-increment long field
    const char* longType;
    const char* doubleType;
    const char* textType;
    const char* lengthFunction;  // characters of a text
    // A range rule for a long field, when the engine's integer holds more than 32 bits.
    bool longRange;
    // The constraint's name for the field's rule of that kind.
    std::string (*constraintName)(std::string_view field, ConstraintKind kind);
};

std::string columnDefinition(const FieldProperties& field, const ColumnDialect& dialect);
// `(a ..., b ...)`: the columns of a new table.
std::string columnDefinitions(const std::vector<FieldProperties>& fields,
                              const ColumnDialect& dialect);

// The field and kind of a constraint name made so; nullopt for any other name.
std::optional<ConstraintName> splitConstraintName(std::string_view name);

}  // namespace quandrel::dbase
