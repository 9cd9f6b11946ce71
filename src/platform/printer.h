// The default printer.
#pragma once

#include <string>

#include "common/export.h"

namespace quandrel::platform {

class QUANDREL_EXPORT Printer {
  public:
    virtual ~Printer() = default;
    // Prints plain text on the default printer; throws Failure when there is none.
    virtual void printText(const std::string& text) = 0;
};

}  // namespace quandrel::platform
