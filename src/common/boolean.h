// The 16-bit Boolean of the public surface: true is -1, false is 0.
#pragma once

#include <cstdint>

namespace quandrel {

using VbBool = int16_t;
inline constexpr VbBool kVbTrue = -1;
inline constexpr VbBool kVbFalse = 0;

constexpr VbBool toVbBool(bool b) {
    return b ? kVbTrue : kVbFalse;
}
constexpr bool fromVbBool(VbBool b) {
    return b != 0;
}

}  // namespace quandrel
