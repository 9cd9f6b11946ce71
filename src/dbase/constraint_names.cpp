/*
 * Ties each constraint kind to its word in a constraint name and to the failure number of a value
 * it refused. Both name lookups walk the same table, so a word written through one is recognised
 * by the other.
 */
#include "dbase/constraint_names.h"

#include "dbase/engine_failures.h"

namespace quandrel::dbase {
namespace {

struct KindName {
    ConstraintKind kind;
    std::string_view name;
};
constexpr KindName kKindNames[] = {{ConstraintKind::Size, "size"},
                                   {ConstraintKind::ZeroLength, "zero length"},
                                   {ConstraintKind::Required, "required"},
                                   {ConstraintKind::Range, "range"}};

}  // namespace

std::string_view constraintKindName(ConstraintKind kind) {
    for (const auto& entry : kKindNames) {
        if (entry.kind == kind)
            return entry.name;
    }
    return {};
}

std::optional<ConstraintKind> constraintKindNamed(std::string_view name) {
    for (const auto& entry : kKindNames) {
        if (entry.name == name)
            return entry.kind;
    }
    return std::nullopt;
}

int32_t failureOfConstraint(ConstraintKind kind) {
    switch (kind) {
        case ConstraintKind::Size:
            return failures::kFieldTooSmall;
        case ConstraintKind::ZeroLength:
            return failures::kZeroLengthString;
        case ConstraintKind::Required:
            return failures::kFieldRequired;
        // A value out of range gets the same number as one that cannot be converted, so this kind
        // falls to the final return.
        case ConstraintKind::Range:
            break;
    }
    return failures::kDataTypeConversion;
}

}  // namespace quandrel::dbase
