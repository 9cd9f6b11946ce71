// Who tells the user that the database went out of reach (common/failure_numbers.h,
// meansOutOfReach). A host's own call of a step tells it in that step's box. A caller that ends
// its work on the loss and tells it once, in a box of its own (the intake of a file), has the
// steps below it write their report of that failure to the messages log instead, and throw the
// failure on to it: whatever would fail after it only follows from the loss.
#pragma once

#include <cstdint>

#include "common/failure_numbers.h"

namespace quandrel::dbase {

enum class LostDatabase { ToldByStep, ToldByCaller };

// Whether a failure of this number is the caller's to tell: the step logs it and throws it on.
inline bool leftToCaller(LostDatabase told, int32_t number) {
    return told == LostDatabase::ToldByCaller && quandrel::failures::meansOutOfReach(number);
}

}  // namespace quandrel::dbase
