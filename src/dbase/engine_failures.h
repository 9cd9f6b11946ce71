// Failures of the database engines: the engine failure numbers hosts and logs know that the shared
// list (common/failure_numbers.h) does not hold, and the one way engines make a failure, so that
// every engine reports the same case with the same number and text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace quandrel::dbase::failures {

// The shared numbers, reachable here as well.
using namespace quandrel::failures;

inline constexpr int32_t kUpdateWithoutAddNew = 3020;
inline constexpr int32_t kDuplicateValue = 3022;  // a unique key would hold a value twice
inline constexpr int32_t kReadOnly = 3027;
inline constexpr int32_t kInvalidName = 3125;
inline constexpr int32_t kInvalidFieldType = 3259;
inline constexpr int32_t kNoFieldDefined = 3264;  // a table definition without fields
inline constexpr int32_t kValidationRule = 3317;  // a row refused by a rule of the table

// The description of a number: the shared Dutch text, or the engine's own for the numbers above.
std::string describe(int32_t number);

// A failure with the description of its number, followed by " (" `detail` ")" when a detail is
// given: the object concerned, so that the user knows what to put right.
[[noreturn]] void raise(int32_t number, const char* source, std::string_view detail = {});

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

// Whether a failure of this number means the database is out of reach (the server or the
// session gone, the login refused, the file not a database): every later file would fail the
// same way, so a batch stops at the first. A full disk or a refused value is not among them.
bool meansOutOfReach(int32_t number);

// The first failure of this thread that meant the database out of reach, as raise() made it,
// since forgetOutOfReach(): a step that reports a failure itself, or passes over it, does not
// hide from its caller that the database went away.
const std::optional<FailureRecord>& lastOutOfReach();
void forgetOutOfReach();

}  // namespace quandrel::dbase::failures
