// Where a host's database is: an SQLite file (a path, or "sqlite:PATH") or a PostgreSQL server
// (libpq's connection URI "postgresql://user@host:port/dbname" or its keyword form
// "host=... dbname=...", as server_location.h tells them apart; the password comes from
// PGPASSWORD or ~/.pgpass, never from the location).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/export.h"
#include "dbase/engine.h"

namespace quandrel::apps {

struct OpenedDatabase {
    std::shared_ptr<dbase::Workspace> workspace;
    std::shared_ptr<dbase::Database> database;
};

// What openDatabase does with an SQLite file that does not exist.
enum class MissingFile {
    Create,  // makes an empty database there
    Refuse,  // fails with kMissingDatabase: a mistyped path must not become a new database
};
inline constexpr int32_t kMissingDatabase = 53;  // the file-not-found number

// How long a write to an SQLite file waits for another connection's write to end: the engine's
// own wait, or that of a batch that shares the file with other importers, whose files may take
// a while (as a PostgreSQL writer waits for another's).
enum class WriterWait { Engine, Batch };

// Opens the database; an SQLite file that does not exist is made or refused as `missing` says.
// A PostgreSQL location that spells a password is refused (3001) before anything is tried.
// Throws Failure with a message that says what to check.
QUANDREL_EXPORT OpenedDatabase openDatabase(const std::string& location,
                                            MissingFile missing = MissingFile::Create,
                                            WriterWait wait = WriterWait::Engine);

// The location as messages may show it: every spelling of a password in a PostgreSQL location
// replaced by "***" (server_location.h).
QUANDREL_EXPORT std::string shownLocation(const std::string& location);

// Makes the head tables the import needs when they are missing: Main (Id, ElemType), CONTRACT
// and PAKKET (Id, Id_Owner, ElemType, ElemType_Owner), and the table of stored files. Changes
// nothing when they exist.
// Answers the names of the tables it made.
QUANDREL_EXPORT std::vector<std::string> ensureHeadTables(const OpenedDatabase& opened);

// The head tables (Main, CONTRACT, PAKKET) that the database lacks, in that order: a database
// that init never prepared lacks all three.
QUANDREL_EXPORT std::vector<std::string> missingHeadTables(const OpenedDatabase& opened);

}  // namespace quandrel::apps
