// Check-box values: 0 unchecked, 1 checked, anything else (2, the grey state) neither.
#pragma once

#include "common/variant.h"

namespace quandrel::convert {

// A Boolean gives the check-box value (true 1, false 0, as 16-bit integers); any other value
// that loosely equals 1 gives true and one that loosely equals 0 gives false (the text "1"
// counts as 1, an empty value as 0); the rest gives an empty value. A text that is not a number
// throws Failure 13 (type mismatch) from the comparison. `waarde` is taken by reference for
// calls by name and is never changed.
Variant TransCheckBoxValue(Variant& waarde);

}  // namespace quandrel::convert
