// Modal message boxes, as the component asks its host for them.
//
// A box has a prompt, the button-and-icon code hosts pass (added together: 0 OK, 1 OK and Cancel,
// 4 Yes and No, 16 critical, 32 question, 48 exclamation, 64 information), a title (or none of
// its own, when the host shows the component's name) and an optional help file and context.
// The answer is 1 OK, 2 Cancel, 6 Yes or 7 No.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/export.h"
#include "common/failure.h"

namespace quandrel::platform {

namespace box {
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kOkCancel = 1;
inline constexpr int32_t kYesNo = 4;
inline constexpr int32_t kCritical = 16;
inline constexpr int32_t kQuestion = 32;
inline constexpr int32_t kExclamation = 48;
inline constexpr int32_t kInformation = 64;

inline constexpr int32_t kAnswerOk = 1;
inline constexpr int32_t kAnswerCancel = 2;
inline constexpr int32_t kAnswerYes = 6;
inline constexpr int32_t kAnswerNo = 7;

// The buttons part of a code (its low nibble): 0 OK, 1 OK/Cancel, 4 Yes/No, ...
constexpr int32_t buttonsOf(int32_t code) {
    return code & 0xF;
}
}  // namespace box

// The title a box without a title of its own shows.
inline constexpr const char* kDefaultBoxTitle = "QuandrelOCX";

struct MessageBoxRequest {
    std::string prompt;
    int32_t code = 0;
    std::optional<std::string> title;  // nullopt: no title of its own
    std::string helpFile;
    int32_t helpContext = 0;
    // The failure whose reason the box tells, whole, for a host that logs more than the box
    // shows (the prompt stays as written); nullopt for any other box.
    std::optional<FailureRecord> failure = std::nullopt;
};

class QUANDREL_EXPORT MessageBoxService {
  public:
    virtual ~MessageBoxService() = default;
    // Shows the box modally and answers the button pressed.
    virtual int32_t show(const MessageBoxRequest& request) = 0;
};

// Shows a box through the installed service (services.h).
QUANDREL_EXPORT int32_t messageBox(std::string prompt, int32_t code = 0,
                                   std::optional<std::string> title = std::nullopt,
                                   std::string helpFile = {}, int32_t helpContext = 0);

// As messageBox, for a box that tells the reason of `failure`: it shows `prompt` as written, and
// carries the record to the service.
QUANDREL_EXPORT int32_t failureBox(const FailureRecord& failure, std::string prompt, int32_t code,
                                   std::optional<std::string> title);

}  // namespace quandrel::platform
