// Where a host's database is: an SQLite file (a path, or "sqlite:PATH") or a PostgreSQL server
// ("postgresql://user@host:port/dbname", libpq's connection URI; the password comes from
// PGPASSWORD or ~/.pgpass, never from the command line).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbase/engine.h"

namespace quandrel::apps {

struct OpenedDatabase {
    std::shared_ptr<dbase::Workspace> workspace;
    std::shared_ptr<dbase::Database> database;
};

// Opens the database, creating an SQLite file when it does not exist. Throws Failure with a
// message that says what to check.
OpenedDatabase openDatabase(const std::string& location);

// The location as messages may show it: a password in a PostgreSQL location (user:secret@, or
// a password= parameter) replaced by "***".
std::string shownLocation(const std::string& location);

// Makes the head tables the import needs when they are missing: Main (Id, ElemType), CONTRACT
// and PAKKET (Id, Id_Owner, ElemType, ElemType_Owner). Changes nothing when they exist.
// Answers the names of the tables it made.
std::vector<std::string> ensureHeadTables(const OpenedDatabase& opened);

}  // namespace quandrel::apps
