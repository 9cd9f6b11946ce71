// The record of a stored file in the database's table of stored files (dbase::StoredFile),
// written within the file's own transaction, so that it is there exactly when the rows are.
//
// The store notes, as it goes, when the file's rows began and the Id of each Main row it wrote;
// the record takes them when the file is stored. A query of the table answers which file a row
// came from (docs/stored-files.md).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "dbase/engine.h"
#include "xmlimport/intake_journal.h"
#include "xmlimport/intake_outcome.h"

namespace quandrel::xmlimport {

// What the store of the file at hand noted, on this thread.
struct FileRowsNoted {
    std::chrono::system_clock::time_point started;
    std::vector<int32_t> mainIds;
};
// Begun anew by every walk of a file (file_walk.h); a Main row is added by the store.
FileRowsNoted& fileRowsNoted();

// Records the file at `path` as stored in `database`, within the workspace transaction.
void recordStoredFile(dbase::Database& database, const std::string& path,
                      const SourceFingerprint& fingerprint, const IntakeOutcome& outcome);

}  // namespace quandrel::xmlimport
