// The failure record and the one exception type that carries it.
//
// Every failure of the component has a number (one hosts and logs already know, see
// failure_numbers.h), a source name, a Dutch description, a help file and a help context.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "common/export.h"

namespace quandrel {

struct FailureRecord {
    int32_t number = 0;
    std::string source;
    std::string description;
    std::string helpFile;
    int32_t helpContext = 0;
};

class QUANDREL_EXPORT Failure : public std::exception {
  public:
    explicit Failure(FailureRecord record);
    Failure(int32_t number, std::string description, std::string source = "Quandrel");

    const FailureRecord& record() const noexcept { return record_; }
    int32_t number() const noexcept { return record_.number; }
    const std::string& description() const noexcept { return record_.description; }
    const std::string& source() const noexcept { return record_.source; }
    const char* what() const noexcept override { return record_.description.c_str(); }

  private:
    FailureRecord record_;
};

// The one way a failure is made: the standard description of its number (failure_numbers.h),
// followed by " (" `detail` ")" when a detail is given: the object concerned, so that the user
// knows what to put right. The same case has the same number and text wherever it arises.
[[noreturn]] QUANDREL_EXPORT void raise(int32_t number, std::string_view source = "Quandrel",
                                        std::string_view detail = {});

// The number as messages show it, with a sign position: a leading blank when not negative.
QUANDREL_EXPORT std::string withSignPosition(int32_t number);

namespace failures {

// The first failure of this thread that meant the database out of reach, as raise() made it,
// since forgetOutOfReach(): a step that reports a failure itself, or passes over it, does not
// hide from its caller that the database went away.
const std::optional<FailureRecord>& lastOutOfReach();
void forgetOutOfReach();

}  // namespace failures
}  // namespace quandrel
