/*
 * Words a retry failure as the table-locked text with its reason in parentheses, and keeps for
 * each thread a current row name that nested scopes replace and put back.
 */
#include "dbase/engine_failures.h"

#include <utility>

namespace quandrel::dbase::failures {

TransactionRetry::TransactionRetry(const char* source, std::string_view why)
    : Failure(kTableLocked, describe(kTableLocked) + " (" + std::string(why) + ")", source) {}

namespace {

std::shared_ptr<const std::string>& innermostRowContext() {
    thread_local std::shared_ptr<const std::string> innermost;
    return innermost;
}

}  // namespace

RowContext::RowContext(std::string_view name)
    : outer_(std::exchange(innermostRowContext(), std::make_shared<const std::string>(name))) {}

// Scopes must end in reverse order of opening, or a wrong name becomes current.
RowContext::~RowContext() {
    innermostRowContext() = std::move(outer_);
}

const std::shared_ptr<const std::string>& RowContext::current() {
    return innermostRowContext();
}

}  // namespace quandrel::dbase::failures
