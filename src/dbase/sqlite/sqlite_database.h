// A database of the SQLite engine: the database core (dbase/core_database.h) over one file's
// connection. The backend (sqlite_backend.cpp) begins writes with BEGIN IMMEDIATE, so the write
// lock covers the file; reads the catalog under a read snapshot; defers the tables appended
// within a transaction to one CREATE TABLE each, since SQLite reads its whole schema again after
// every ALTER TABLE, checking what SQLite would refuse at the append (a field appended later is
// prepared on its own, with the column limit counted); numbers rows with SQLite's rowid; and
// keeps queries to reading the component's tables through SQLite's authorizer.
#pragma once

#include <memory>
#include <string>

#include "dbase/core_database.h"
#include "dbase/sqlite/connection.h"

namespace quandrel::dbase::sqlite {

class SqliteDatabase final : public CoreDatabase {
  public:
    SqliteDatabase(std::string name, std::shared_ptr<Connection> connection,
                   std::shared_ptr<TransactionState> transaction);

    // The file's connection, for tools that reach SQLite itself.
    Connection& connection() {
        checkOpen();
        return *connection_;
    }

  private:
    std::shared_ptr<Connection> connection_;
};

}  // namespace quandrel::dbase::sqlite
