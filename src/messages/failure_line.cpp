/*
 * Joins what did not happen to the record's reason and adds that as a red, closed line at the
 * log's end.
 */
#include "messages/failure_line.h"

#include "messages/alg.h"

namespace quandrel::messages {

std::string failureLine(std::string_view what, const FailureRecord& failure) {
    return std::string(what) + ": " + reasonText(failure);
}

void logFailureLine(std::string_view what, const FailureRecord& failure) {
    alg().AddMelding(Variant(failureLine(what, failure)), Variant(int16_t(0)), false, kRed);
}

}  // namespace quandrel::messages
