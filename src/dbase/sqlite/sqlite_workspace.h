// The workspace of the SQLite engine: the transaction that spans its databases. Each file keeps
// its part of the transaction and commits it on its own, one after the other: a commit that
// fails in one file leaves the files committed before it committed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbase/engine.h"
#include "dbase/sqlite/sqlite_database.h"
#include "dbase/sqlite/sqlite_engine.h"

namespace quandrel::dbase::sqlite {

class SqliteWorkspace final : public Workspace {
  public:
    explicit SqliteWorkspace(Options options);

    void BeginTrans() override;
    void CommitTrans(int32_t options) override;
    void Rollback() override;
    // Opens the database file at `name` (a path), making it when missing.
    std::shared_ptr<Database> OpenDatabase(const std::string& name) override;
    void Close() override;

    std::shared_ptr<Database> openMemoryDatabase();

  private:
    void checkOpen() const;
    void checkTransaction() const;
    std::shared_ptr<Database> adopt(std::shared_ptr<SqliteDatabase> database);
    std::vector<std::shared_ptr<SqliteDatabase>> liveDatabases();

    Options options_;
    std::shared_ptr<TransactionState> transaction_ = std::make_shared<TransactionState>();
    std::vector<std::weak_ptr<SqliteDatabase>> databases_;
    bool closed_ = false;
};

}  // namespace quandrel::dbase::sqlite
