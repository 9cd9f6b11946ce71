// The SQL both engines share for their table of stored files (MSysStoredFiles, engine.h's
// StoredFile): its columns in the order they are written and read, and the condition of each
// query of it. The tables' definitions, the statements' parameters and the reading of a row
// differ with the engine and stay with it.
#pragma once

#include <string>

#include "dbase/backend.h"

namespace quandrel::dbase {

inline constexpr const char* kStoredFileColumns =
    "name, fingerprint, size, machine, started, ended, rows_per_table, main_id, main_ids, "
    "schema_made, outcome";

// The SELECT of `which` from `table` (the table's name as the engine quotes it); `parameter` is
// the engine's spelling of the one parameter EndedSince takes ("?1", "$1").
std::string storedFilesSelect(CatalogStore::StoredFilesQuery which, const std::string& table,
                              const std::string& parameter);

}  // namespace quandrel::dbase
