/*
 * Keeps one flag per thread that says whether a caller tells the user of a lost database.
 */
#include "dbase_logged/out_of_reach.h"

#include "dbase/engine_failures.h"

namespace quandrel::dbase {
namespace {

bool& leftToCaller() {
    thread_local bool left = false;
    return left;
}

}  // namespace

// Remembers the earlier value, so that an inner object's end leaves an outer one in force.
OutOfReachToldByCaller::OutOfReachToldByCaller() : previous_(leftToCaller()) {
    leftToCaller() = true;
}

OutOfReachToldByCaller::~OutOfReachToldByCaller() {
    leftToCaller() = previous_;
}

bool outOfReachLeftToCaller(int32_t number) {
    // Once a loss is on record, any number qualifies, 0 included.
    return leftToCaller() &&
           (failures::meansOutOfReach(number) || failures::lastOutOfReach().has_value());
}

}  // namespace quandrel::dbase
