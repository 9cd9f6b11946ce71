// The names of the CHECK constraints that hold a field to its rules: the field's name and the
// rule's kind ("Naam: size"), so that a refusal names the field that caused it. Each engine
// makes the rules its column types need and maps a refusal back through these names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quandrel::dbase {

enum class ConstraintKind { Size, ZeroLength, Required, Range };

// Between the field's name and the kind's.
inline constexpr std::string_view kConstraintSeparator = ": ";

struct ConstraintName {
    std::string field;
    ConstraintKind kind;
};

std::string_view constraintKindName(ConstraintKind kind);
// The kind of that name ("size"), or nullopt.
std::optional<ConstraintKind> constraintKindNamed(std::string_view name);
// The failure number of a value that a constraint of this kind refused.
int32_t failureOfConstraint(ConstraintKind kind);

}  // namespace quandrel::dbase
