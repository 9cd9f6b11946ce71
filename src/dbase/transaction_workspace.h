// The workspace as every engine keeps it: the transaction that spans its databases. Each
// database keeps its part of the transaction and commits it on its own, one after the other:
// a commit that fails in one database leaves those committed before it committed. A rollback
// reaches every database, also after one of them failed, and reports the first failure.
//
// An engine derives from TransactionWorkspace<ItsDatabase> and adds OpenDatabase: it opens
// the database with transaction() and hands it to adopt(). The database type provides
// commitLevel(int), rollbackLevel(int) and close().
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "dbase/engine.h"
#include "dbase/engine_failures.h"

namespace quandrel::dbase {

// The open levels of a workspace transaction, shared by the workspace and its databases.
struct TransactionState {
    int depth = 0;
};

template <typename DatabaseT>
class TransactionWorkspace : public Workspace {
  public:
    void BeginTrans() override {
        checkOpen();
        ++transaction_->depth;
    }

    void CommitTrans(int32_t) override {
        checkTransaction();
        for (const auto& database : liveDatabases())
            database->commitLevel(transaction_->depth);
        --transaction_->depth;
    }

    void Rollback() override {
        checkTransaction();
        std::exception_ptr firstFailure;
        for (const auto& database : liveDatabases()) {
            try {
                database->rollbackLevel(transaction_->depth);
            } catch (...) {
                if (!firstFailure)
                    firstFailure = std::current_exception();
            }
        }
        --transaction_->depth;
        if (firstFailure)
            std::rethrow_exception(firstFailure);
    }

    void Close() override {
        checkOpen();
        for (const auto& database : liveDatabases())
            database->close();
        databases_.clear();
        transaction_->depth = 0;
        closed_ = true;
    }

  protected:
    void checkOpen() const {
        if (closed_)
            failures::raise(failures::kObjectClosed, source::kWorkspace,
                            "de workspace is gesloten");
    }

    const std::shared_ptr<TransactionState>& transaction() const { return transaction_; }

    // Keeps `database` in the transaction for as long as someone holds it.
    std::shared_ptr<Database> adopt(std::shared_ptr<DatabaseT> database) {
        databases_.push_back(database);
        return database;
    }

  private:
    void checkTransaction() const {
        checkOpen();
        if (transaction_->depth == 0)
            failures::raise(failures::kNoTransaction, source::kWorkspace);
    }

    std::vector<std::shared_ptr<DatabaseT>> liveDatabases() {
        std::vector<std::shared_ptr<DatabaseT>> live;
        std::erase_if(databases_, [](const auto& database) { return database.expired(); });
        for (const auto& database : databases_)
            live.push_back(database.lock());
        return live;
    }

    std::shared_ptr<TransactionState> transaction_ = std::make_shared<TransactionState>();
    std::vector<std::weak_ptr<DatabaseT>> databases_;
    bool closed_ = false;
};

}  // namespace quandrel::dbase
