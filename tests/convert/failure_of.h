// The failure an action throws, for asserting number, description and source together.
#pragma once

#include <optional>

#include "common/failure.h"

namespace quandrel::testing {

template <typename Action>
std::optional<FailureRecord> failureOf(Action&& action) {
    try {
        action();
    } catch (const Failure& f) {
        return f.record();
    }
    return std::nullopt;
}

}  // namespace quandrel::testing
