// What became of one file in the intake, for hosts that report or act on it: a summary, events,
// a service that decides whether to try a file again.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.h"

namespace quandrel::xmlimport {

struct IntakeOutcome {
    enum class Kind {
        Stored,            // stored: its copy in place, its source deleted
        AlreadyStored,     // stored by an earlier run that ended before the source went: only
                           // finished now (copied, deleted), nothing stored again
        StoredNotDeleted,  // stored, but its source could not be deleted (`failure` says why);
                           // the next intake only finishes it
        Refused,           // not stored; `failure` says why (number 0 when the file lies
                           // outside a received directory or nests too deep: the description
                           // says why; a table that could not be opened keeps the number its
                           // open failed with, though its box shows "0 - ")
        StoredElsewhere,   // another importer has taken it or stored it: passed over without a
                           // box; the intake answers true, so the entry leaves the list
        DatabaseLost,      // not stored: the database went out of reach during the file (the
                           // server gone, the file unreachable); `failure` says why, and the
                           // rest of a batch is not started
    };
    Kind kind = Kind::Refused;
    // Whether the file needs no further intake: stored here, finished, or another's.
    bool done() const { return kind != Kind::Refused && kind != Kind::DatabaseLost; }
    FailureRecord failure;  // with its subject: the file whenever there is a failure
    // The rows written per table, in the order the tables were first written to.
    std::vector<std::pair<std::string, int64_t>> rowsPerTable;
};

}  // namespace quandrel::xmlimport
