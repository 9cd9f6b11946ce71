#include "common/failure.h"

#include "common/failure_numbers.h"

namespace quandrel {

Failure::Failure(FailureRecord record) : record_(std::move(record)) {}

Failure::Failure(int32_t number, std::string description, std::string source)
    : record_{number, std::move(source), std::move(description), {}, 0} {}

void raise(int32_t number, std::string source) {
    throw Failure(number, failures::describe(number), std::move(source));
}

std::string withSignPosition(int32_t number) {
    std::string digits = std::to_string(number);
    return number < 0 ? digits : " " + digits;
}

}  // namespace quandrel
