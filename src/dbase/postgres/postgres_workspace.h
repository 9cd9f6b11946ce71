// The workspace of the PostgreSQL engine: opens databases by connection string on the
// transaction that spans its databases (dbase/transaction_workspace.h).
#pragma once

#include <memory>
#include <string>

#include "dbase/engine.h"
#include "dbase/postgres/postgres_database.h"
#include "dbase/postgres/postgres_engine.h"
#include "dbase/transaction_workspace.h"

namespace quandrel::dbase::postgres {

class PostgresWorkspace final : public TransactionWorkspace<PostgresDatabase> {
  public:
    explicit PostgresWorkspace(Options options);

    // Opens the database at `name`, a libpq connection string.
    std::shared_ptr<Database> OpenDatabase(const std::string& name) override;

  private:
    Options options_;
};

}  // namespace quandrel::dbase::postgres
