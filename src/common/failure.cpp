#include "common/failure.h"

#include "common/failure_numbers.h"

namespace quandrel {
namespace {

std::optional<FailureRecord>& outOfReach() {
    thread_local std::optional<FailureRecord> last;
    return last;
}

}  // namespace

Failure::Failure(FailureRecord record) : record_(std::move(record)) {}

Failure::Failure(int32_t number, std::string description, std::string source)
    : record_{number, std::move(source), std::move(description), {}, 0} {}

void raise(int32_t number, std::string_view source, std::string_view detail) {
    std::string description = failures::describe(number);
    if (!detail.empty()) {
        description += " (";
        description += detail;
        description += ")";
    }
    Failure failure(number, std::move(description), std::string(source));
    // The first is the cause; what follows it only fails for the same reason.
    if (failures::meansOutOfReach(number) && !outOfReach())
        outOfReach() = failure.record();
    throw failure;
}

std::string withSignPosition(int32_t number) {
    std::string digits = std::to_string(number);
    return number < 0 ? digits : " " + digits;
}

namespace failures {

const std::optional<FailureRecord>& lastOutOfReach() {
    return outOfReach();
}

void forgetOutOfReach() {
    outOfReach().reset();
}

}  // namespace failures
}  // namespace quandrel
