// Values as the reports of the database layer write them into a message: as text, where null
// adds nothing, as in any loosely typed concatenation. A report never fails on the
// value it shows: a value that has no text (an object, a left-out argument) adds nothing too.
#pragma once

#include <string>

#include "common/variant.h"

namespace quandrel::dbase {

inline std::string reportText(const Variant& value) {
    if (value.isNull() || value.isObject() || value.isMissing())
        return {};
    return value.toText();
}

}  // namespace quandrel::dbase
