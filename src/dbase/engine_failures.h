// The failures only the database engines raise, beyond the numbers and texts of the one table
// (common/failure_numbers.h) and its one raise (common/failure.h), both reachable here.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace quandrel::dbase::failures {

using namespace quandrel::failures;
using quandrel::raise;

// A transaction that cannot go on now but will most likely succeed when carried out again
// whole: the engine ended it so that another could go on (a deadlock, a serialization
// conflict), or it must begin anew to change the schema while other writers are busy. The intake
// rolls back and tries its file again; for other callers it is a lock failure (3261).
class TransactionRetry : public Failure {
  public:
    TransactionRetry(const char* source, std::string_view why);
};

// A row an engine held back after its Save and refused when it sent it, later: the refusal as
// the row's own insert would have failed, with the name the rows written then were reported
// under (RowContext). It stays the transaction's until the transaction is rolled back: every
// later row and the commit fail with it again.
class RowRefused : public Failure {
  public:
    RowRefused(const Failure& refusal, std::shared_ptr<const std::string> context)
        : Failure(refusal.record()), context_(std::move(context)) {}
    // The name of the RowContext the row was written in; nullptr when there was none.
    const std::string* context() const { return context_.get(); }

  private:
    std::shared_ptr<const std::string> context_;
};

// The name under which the rows written in this scope (on this thread) are reported when an
// engine refuses one of them after its Save: the part of the caller's work they belong to.
// Scopes nest; the innermost names the rows.
class RowContext {
  public:
    explicit RowContext(std::string_view name);
    ~RowContext();
    RowContext(const RowContext&) = delete;
    RowContext& operator=(const RowContext&) = delete;
    // The name of the innermost scope open on this thread, nullptr outside every scope.
    static const std::shared_ptr<const std::string>& current();

  private:
    std::shared_ptr<const std::string> outer_;
};

}  // namespace quandrel::dbase::failures
