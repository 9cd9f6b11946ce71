// The failure record and the one exception type that carries it.
//
// Every failure of the component has a number (one hosts and logs already know, see
// failure_numbers.h), a source name, a Dutch description, a help file and a help context.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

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

// A failure with the standard description of its number (failure_numbers.h).
[[noreturn]] QUANDREL_EXPORT void raise(int32_t number, std::string source = "Quandrel");

// The number as messages show it, with a sign position: a leading blank when not negative.
QUANDREL_EXPORT std::string withSignPosition(int32_t number);

}  // namespace quandrel
