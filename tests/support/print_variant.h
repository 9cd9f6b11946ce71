// Readable values in failed assertions: the kind and the value instead of raw bytes.
#pragma once

#include <ostream>

#include "common/variant.h"

namespace quandrel {

inline void PrintTo(const Variant& value, std::ostream* out) {
    *out << value.typeName();
    if (value.isNumeric() || value.isText() || value.isEmpty())
        *out << " \"" << value.toText() << "\"";
}

}  // namespace quandrel
