// The --boxes file: every message box shown, one JSON object a line, in the order shown:
// {"title": ..., "prompt": ..., "code": N, "answer": N}
// A box that tells a failure's reason adds "failure": the whole record (failure_json.h), the
// number a box shows as "0 - " and the file, element and place it does not show included.
// Every line is valid JSON: bytes of a text that are not UTF-8 (a file name in another
// encoding) come out as U+FFFD.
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
    std::string path_;
    std::ofstream out_;
    bool failed_ = false;
};

// One line of the file, without its line end.
std::string boxLine(const platform::MessageBoxRequest& request, int32_t answer);

}  // namespace quandrel::apps
