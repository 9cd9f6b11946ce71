// The workspace as every engine keeps it: the transaction that spans its databases. Each
// database keeps its part of the transaction and commits it on its own, one after the other:
// a commit that fails in one database leaves those committed before it committed. A rollback
// reaches every database, also after one of them failed, and reports the first failure.
//
// An engine makes one with the function that opens its databases (core_database.h) on the
// workspace's transaction.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbase/core_database.h"
#include "dbase/engine.h"
#include "dbase/engine_failures.h"

namespace quandrel::dbase {

class TransactionWorkspace final : public Workspace {
  public:
    using Opener = std::function<std::shared_ptr<CoreDatabase>(
        const std::string& name, std::shared_ptr<TransactionState> transaction)>;

    explicit TransactionWorkspace(Opener open) : open_(std::move(open)) {}

    std::shared_ptr<Database> OpenDatabase(const std::string& name) override {
        return open(open_, name);
    }
    // Opens a database as `opener` does, within this workspace.
    std::shared_ptr<Database> open(const Opener& opener, const std::string& name) {
        checkOpen();
        std::shared_ptr<CoreDatabase> database = opener(name, transaction_);
        databases_.push_back(database);
        return std::static_pointer_cast<Database>(database);
    }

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

  private:
    void checkOpen() const {
        if (closed_)
            failures::raise(failures::kObjectClosed, source::kWorkspace,
                            "de workspace is gesloten");
    }

    void checkTransaction() const {
        checkOpen();
        if (transaction_->depth == 0)
            failures::raise(failures::kNoTransaction, source::kWorkspace);
    }

    std::vector<std::shared_ptr<CoreDatabase>> liveDatabases() {
        std::vector<std::shared_ptr<CoreDatabase>> live;
        std::erase_if(databases_, [](const auto& database) { return database.expired(); });
        for (const auto& database : databases_)
            live.push_back(database.lock());
        return live;
    }

    std::shared_ptr<TransactionState> transaction_ = std::make_shared<TransactionState>();
    Opener open_;
    std::vector<std::weak_ptr<CoreDatabase>> databases_;
    bool closed_ = false;
};

}  // namespace quandrel::dbase
