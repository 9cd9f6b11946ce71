// Values written to fields, converted to the field's type: a number for a long integer field (a
// text that holds a whole number becomes that number, a fraction is rounded half to even), text for
// a text or memo field (numbers written as messages show them, see formatNumber). Empty and null
// are stored as null.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/variant.h"

namespace quandrel::dbase {

// The value a field of `type` stores for `value`: null, a 32-bit integer, a double or a text.
// Fails with 3421 (naming `fieldLabel`) when the value does not convert.
Variant convertForField(int16_t type, const Variant& value, std::string_view fieldLabel);

}  // namespace quandrel::dbase
