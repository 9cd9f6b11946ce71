// The record of a stored file in the database's table of stored files (dbase::StoredFile),
// written within the file's own transaction, so that it is there exactly when the rows are.
//
// The store notes, as it goes, when the file's rows began, the Id of each Main row it wrote and
// each table, field and relation it made (the schema's history); the record takes them when the
// file is stored. A query of the table answers which file a row
// came from (docs/stored-files.md).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "dbase/engine.h"
#include "dbase_logged/schema_changes.h"
#include "xmlimport/intake_journal.h"
#include "xmlimport/intake_outcome.h"

namespace quandrel::xmlimport {

// What the store of the file at hand noted, on this thread.
struct FileRowsNoted {
    std::chrono::system_clock::time_point started;
    std::vector<int32_t> mainIds;                 // added by the store as it writes them
    std::vector<dbase::SchemaChange> schemaMade;  // told by the schema operations
};
FileRowsNoted& fileRowsNoted();

// Begins fileRowsNoted anew and hears the schema changes until it goes: one for the walk of
// each file (file_walk.h).
class FileRowsNoting : public dbase::SchemaChangeListener {
  public:
    FileRowsNoting();
    void changed(const dbase::SchemaChange& change) override;

  private:
    dbase::ScopedSchemaListener listening_;
};

// Records the file at `path` as stored in `database`, within the workspace transaction.
void recordStoredFile(dbase::Database& database, const std::string& path,
                      const SourceFingerprint& fingerprint, const IntakeOutcome& outcome);

}  // namespace quandrel::xmlimport
