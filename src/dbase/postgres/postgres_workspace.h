// The workspace of the PostgreSQL engine: the transaction that spans its databases. Each
// database keeps its part of the transaction and commits it on its own, one after the other:
// a commit that fails in one database leaves those committed before it committed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbase/engine.h"
#include "dbase/postgres/postgres_database.h"
#include "dbase/postgres/postgres_engine.h"

namespace quandrel::dbase::postgres {

class PostgresWorkspace final : public Workspace {
  public:
    explicit PostgresWorkspace(Options options);

    void BeginTrans() override;
    void CommitTrans(int32_t options) override;
    void Rollback() override;
    // Opens the database at `name`, a libpq connection string.
    std::shared_ptr<Database> OpenDatabase(const std::string& name) override;
    void Close() override;

  private:
    void checkOpen() const;
    void checkTransaction() const;
    std::vector<std::shared_ptr<PostgresDatabase>> liveDatabases();

    Options options_;
    std::shared_ptr<TransactionState> transaction_ = std::make_shared<TransactionState>();
    std::vector<std::weak_ptr<PostgresDatabase>> databases_;
    bool closed_ = false;
};

}  // namespace quandrel::dbase::postgres
