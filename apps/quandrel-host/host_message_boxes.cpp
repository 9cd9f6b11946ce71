/*
 * Stands in front of another message box service and decides for each box whether it opens a
 * window. Every request goes to the recorder first; a box kept to the log is answered OK on the
 * spot, the others go to the inner service, and the answer to a question is recorded afterwards.
 */
#include "host_message_boxes.h"

namespace quandrel::apps {

bool HostMessageBoxes::onlyInforms(int32_t code) {
    // 0x70 keeps the icon bits of the code and drops the button bits.
    return !asks(code) && (code & 0x70) == platform::box::kInformation;
}

bool HostMessageBoxes::asks(int32_t code) {
    return platform::box::buttonsOf(code) != platform::box::kOk;
}

std::string HostMessageBoxes::answerName(int32_t answer) {
    switch (answer) {
        case 1:
            return "OK";
        case 2:
            return "Annuleren";
        case 3:
            return "Afbreken";
        case 4:
            return "Opnieuw";
        case 5:
            return "Negeren";
        case 6:
            return "Ja";
        case 7:
            return "Nee";
        default:
            return std::to_string(answer);
    }
}

// Questions are ruled out first, since OK is no answer to them. The information option holds at
// any time, the failure option only while files are handled.
bool HostMessageBoxes::asLogLine(int32_t code) const {
    if (asks(code))
        return false;
    if (onlyInforms(code))
        return informationAsLogLines_;
    return failuresAsLogLines_ && handlingFiles_;
}

int32_t HostMessageBoxes::show(const platform::MessageBoxRequest& request) {
    // Recorded before it is shown: a modal box may stay open a while, the log tells it already.
    const bool asWindow = !asLogLine(request.code);
    if (recorder_)
        recorder_(request, asWindow);
    if (!asWindow)
        return platform::box::kAnswerOk;
    const int32_t answer = inner_->show(request);
    if (asks(request.code) && answerRecorder_)
        answerRecorder_(request, answer);
    return answer;
}

}  // namespace quandrel::apps
