#include "retry_rule.h"

#include "dbase/engine_failures.h"

namespace quandrel::apps {

FailureSide sideOfFailure(int32_t number) {
    namespace f = dbase::failures;
    switch (number) {
        // Both engines map what breaks under a database to 3043: I/O, a full disk, a damaged
        // or vanished file, a connection or server that went away. Whatever it was, a new
        // connection is the first step back.
        case f::kDiskOrNetwork:
            return FailureSide::Database;
        // Locks and lock waits that ran out (SQLite's busy writer, PostgreSQL's lock timeouts
        // and deadlocks), and a database that cannot be written for now.
        case f::kTableLocked:
        case f::kExclusiveLock:
        case f::kReadOnly:
        // The machine: memory, disk, descriptors, directories that cannot be reached or written
        // (the processed directory, the received one's permissions).
        case f::kOutOfMemory:
        case f::kDiskFull:
        case f::kTooManyFiles:
        case f::kPermissionDenied:
        case f::kPathFileAccess:
        case f::kPathNotFound:
        // No workspace or database to work with.
        case f::kObjectVariableNotSet:
        case f::kObjectClosed:
            return FailureSide::Surroundings;
        default:
            return FailureSide::File;
    }
}

FailureSide sideOfOutcome(const xmlimport::IntakeOutcome& outcome) {
    if (outcome.kind == xmlimport::IntakeOutcome::Kind::DatabaseLost)
        return FailureSide::Database;
    return sideOfFailure(outcome.failure.number);
}

}  // namespace quandrel::apps
