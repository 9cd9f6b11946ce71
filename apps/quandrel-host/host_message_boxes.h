// The host's message boxes around the ones that show them: every box also becomes a line of
// the host's log, and, when the host says so, a box that only informs (information icon, one
// OK button) becomes only that line, answered OK, instead of a modal window.
#pragma once

#include <functional>
#include <memory>

#include "platform/message_box.h"

namespace quandrel::apps {

class HostMessageBoxes : public platform::MessageBoxService {
  public:
    // Told of every box: its request, and whether it was shown as a window.
    using Recorder = std::function<void(const platform::MessageBoxRequest&, bool shown)>;

    HostMessageBoxes(std::shared_ptr<platform::MessageBoxService> inner, Recorder recorder)
        : inner_(std::move(inner)), recorder_(std::move(recorder)) {}

    int32_t show(const platform::MessageBoxRequest& request) override;

    void setInformationAsLogLines(bool on) { informationAsLogLines_ = on; }
    bool informationAsLogLines() const { return informationAsLogLines_; }

    // An OK-only box with the information icon: it asks nothing and warns of nothing.
    static bool onlyInforms(int32_t code);

  private:
    std::shared_ptr<platform::MessageBoxService> inner_;
    Recorder recorder_;
    bool informationAsLogLines_ = false;
};

}  // namespace quandrel::apps
