// The SQLite engine: the embedded default database, one file per database.
//
// A host opens a database file (made when missing, unless told not to) and hands the workspace and
// the database to the component:
//
//     auto [workspace, database] = quandrel::dbase::sqlite::open("/data/upload.db");
//     quandrel::dbase::registerWorkspace(Variant(std::shared_ptr<Object>(workspace)));
//     quandrel::dbase::registerDatabase(Variant(std::shared_ptr<Object>(database)));
//
// The file is kept with a write-ahead log and full synchronisation: a commit that returned is
// on disk. BeginTrans begins lazily: the first operation that writes (or opens a table-type
// recordset) takes the database's write lock, waiting at most `busyWait` for another
// connection to let go of it, and fails with 3261 after that. Table definitions and their
// changes are part of the transaction: a rollback takes rows and schema changes back.
//
// The objects of one workspace are used by one thread at a time (the component's thread).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "dbase/engine.h"

namespace quandrel::dbase::sqlite {

struct Options {
    // How long a write waits for a lock that another connection holds.
    std::chrono::milliseconds busyWait{250};
    // Whether a missing database file is made; when not, opening it fails instead.
    bool createMissing = true;
};

// A workspace whose OpenDatabase takes the path of a database file.
std::shared_ptr<Workspace> createWorkspace(Options options = {});

struct Opened {
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<Database> database;
};

// A new workspace with the database file at `file` open on it.
Opened open(const std::filesystem::path& file, Options options = {});
// A new workspace with a new database in memory, gone when it is closed.
Opened openInMemory(Options options = {});

}  // namespace quandrel::dbase::sqlite
