// The default printer.
#pragma once

#include <string>

namespace quandrel::platform {

class Printer {
  public:
    virtual ~Printer() = default;
    // Prints plain text on the default printer; throws Failure when there is none.
    virtual void printText(const std::string& text) = 0;
};

}  // namespace quandrel::platform
