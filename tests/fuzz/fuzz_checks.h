// What the fuzz targets share: the check that aborts, and message boxes that are counted, not
// shown.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/services.h"

namespace quandrel::fuzz {

// Aborts, saying what did not hold, unless `holds`.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz: does not hold: %s\n", what);
        std::abort();
    }
}

// Boxes answered at once: OK, and No to a question (nothing can be retried here).
class CountedBoxes : public platform::MessageBoxService {
  public:
    int32_t show(const platform::MessageBoxRequest& request) override {
        ++shown_;
        last_ = request;
        titles_.push_back(request.title.value_or(""));
        return platform::box::buttonsOf(request.code) == platform::box::kYesNo
                   ? platform::box::kAnswerNo
                   : platform::box::kAnswerOk;
    }
    int shown() const { return shown_; }
    std::string lastTitle() const { return last_.title.value_or(""); }
    const std::string& lastPrompt() const { return last_.prompt; }
    int32_t lastCode() const { return last_.code; }
    const std::vector<std::string>& titles() const { return titles_; }

  private:
    int shown_ = 0;
    platform::MessageBoxRequest last_;
    std::vector<std::string> titles_;
};

}  // namespace quandrel::fuzz
