#include "host_message_boxes.h"

namespace quandrel::apps {

bool HostMessageBoxes::onlyInforms(int32_t code) {
    return platform::box::buttonsOf(code) == platform::box::kOk &&
           (code & 0x70) == platform::box::kInformation;
}

int32_t HostMessageBoxes::show(const platform::MessageBoxRequest& request) {
    // Recorded before it is shown: a modal box may stay open a while, the log tells it already.
    const bool asWindow = !(informationAsLogLines_ && onlyInforms(request.code));
    if (recorder_)
        recorder_(request, asWindow);
    return asWindow ? inner_->show(request) : platform::box::kAnswerOk;
}

}  // namespace quandrel::apps
