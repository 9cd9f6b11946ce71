// The number of the Failure an action throws, or 0 when it throws none.
#pragma once

#include <cstdint>

#include "common/failure.h"

namespace quandrel::testing {

inline int32_t failureOf(auto&& action) {
    try {
        action();
    } catch (const Failure& f) {
        return f.number();
    }
    return 0;
}

}  // namespace quandrel::testing
