// The --boxes file: every message box shown, one JSON object a line, in the order shown:
// {"title": ..., "prompt": ..., "code": N, "answer": N}
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/message_box.h"

namespace quandrel::apps {

class BoxJournal {
  public:
    // Opens (replacing) the file; throws std::runtime_error when it cannot be written.
    explicit BoxJournal(const std::string& path);
    void record(const platform::MessageBoxRequest& request, int32_t answer);

  private:
    std::ofstream out_;
};

// A text as a JSON string literal (UTF-8 kept; control characters escaped).
std::string jsonString(const std::string& text);

}  // namespace quandrel::apps
