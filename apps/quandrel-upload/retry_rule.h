// Whose fault a refused file is, which decides what a service does with it next, and how long
// it waits before it tries again.
//
// The file's fault: what it holds (a value a field refuses, a name that cannot be a table, bytes
// that do not decode, a copy that would replace another source's). Trying it again gives the
// same answer, so it waits until the sender changes it (its size or modification time) or the
// service starts anew.
//
// The surroundings' fault: the database or the disks, not the file (a table locked by another
// program, a full disk, a connection or file of the database lost, no memory, no descriptors,
// a directory that cannot be written). The file is tried again after a pause; the database is
// opened anew first when it may be the connection that failed.
//
// A failure the rule does not know is the file's: a service that guessed "surroundings" for a
// file that can never be stored would try it for ever.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "xmlimport/intake_outcome.h"

namespace quandrel::apps {

enum class FailureSide {
    File,          // wait for another version of the file
    Surroundings,  // try again after a pause
    Database,      // the surroundings, and the database is to be opened anew first
};

// The side of a failure number.
FailureSide sideOfFailure(int32_t number);

// The side of a file that was not stored: DatabaseLost is the database's; a refused file's is
// that of its failure's number (a table that could not be opened included: the outcome carries
// the failure its open met).
FailureSide sideOfOutcome(const xmlimport::IntakeOutcome& outcome);

// The pauses between tries of something that keeps failing: 1 s, then twice the one before, up
// to 60 s; back to 1 s after a success.
class GrowingPause {
  public:
    static constexpr std::chrono::seconds kFirst{1};
    static constexpr std::chrono::seconds kLongest{60};

    // The pause before the next try.
    std::chrono::seconds next() {
        const std::chrono::seconds pause = next_;
        next_ = std::min(next_ * 2, kLongest);
        return pause;
    }
    void reset() { next_ = kFirst; }

  private:
    std::chrono::seconds next_ = kFirst;
};

}  // namespace quandrel::apps
