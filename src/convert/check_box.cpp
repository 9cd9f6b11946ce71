/*
 * Converts between check-box numbers and Booleans, in the direction the argument's own type
 * selects.
 */
#include "convert/check_box.h"

#include <cstdint>

#include "common/text.h"

namespace quandrel::convert {

Variant TransCheckBoxValue(Variant& waarde) {
    // Decided by type before the comparisons, so a Boolean never reaches them.
    if (toLowerAscii(waarde.typeName()) == "boolean")
        return Variant(int16_t(waarde.toBoolean() ? 1 : 0));
    if (waarde.looseEquals(Variant(int16_t(1))))
        return Variant(true);
    if (waarde.looseEquals(Variant(int16_t(0))))
        return Variant(false);
    return {};
}

}  // namespace quandrel::convert
