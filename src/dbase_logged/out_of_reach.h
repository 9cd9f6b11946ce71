// A caller that ends its work when the database goes out of reach, and tells the user once,
// asks the database steps below it to leave that failure to it: while an OutOfReachToldByCaller
// lives on this thread, a step that meets a failure meaning the database is out of reach
// (common/failure_numbers.h, meansOutOfReach) writes it to the messages log instead of a box, and
// so does every step after it: what fails then (a table the lost transaction took along) only
// follows from the loss. Other failures keep their boxes.
#pragma once

#include <cstdint>

namespace quandrel::dbase {

class OutOfReachToldByCaller {
  public:
    OutOfReachToldByCaller();
    ~OutOfReachToldByCaller();
    OutOfReachToldByCaller(const OutOfReachToldByCaller&) = delete;
    OutOfReachToldByCaller& operator=(const OutOfReachToldByCaller&) = delete;

  private:
    bool previous_;
};

// Whether a failure of this number goes to the log only, its box left to the caller; number 0
// for a report that has no failure of its own (a table that is not there).
bool outOfReachLeftToCaller(int32_t number);

}  // namespace quandrel::dbase
