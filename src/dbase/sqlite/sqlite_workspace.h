// The workspace of the SQLite engine: opens database files, or one in memory, on the transaction
// that spans its databases (dbase/transaction_workspace.h). Each file commits its part on its own.
#pragma once

#include <memory>
#include <string>

#include "dbase/engine.h"
#include "dbase/sqlite/sqlite_database.h"
#include "dbase/sqlite/sqlite_engine.h"
#include "dbase/transaction_workspace.h"

namespace quandrel::dbase::sqlite {

class SqliteWorkspace final : public TransactionWorkspace<SqliteDatabase> {
  public:
    explicit SqliteWorkspace(Options options);

    // Opens the database file at `name` (a path), making it when missing.
    std::shared_ptr<Database> OpenDatabase(const std::string& name) override;

    std::shared_ptr<Database> openMemoryDatabase();

  private:
    Options options_;
};

}  // namespace quandrel::dbase::sqlite
