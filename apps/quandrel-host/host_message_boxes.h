// The host's message boxes around the ones that show them: every box also becomes a line of
// the host's log, and the answer to a question a line after it. A box that asks nothing (one OK
// button) may become only that line, answered OK, instead of a modal window: one that only
// informs (information icon) when the host says so, any other (a failure, a warning) when the
// host says so and the control is handling files. Questions are always windows.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/message_box.h"

namespace quandrel::apps {

class HostMessageBoxes : public platform::MessageBoxService {
  public:
    // Told of every box before it is shown: its request, and whether it is shown as a window.
    using Recorder = std::function<void(const platform::MessageBoxRequest&, bool shown)>;
    // Told of the button a question was answered with.
    using AnswerRecorder = std::function<void(const platform::MessageBoxRequest&, int32_t)>;

    HostMessageBoxes(std::shared_ptr<platform::MessageBoxService> inner, Recorder recorder,
                     AnswerRecorder answerRecorder = {})
        : inner_(std::move(inner)),
          recorder_(std::move(recorder)),
          answerRecorder_(std::move(answerRecorder)) {}

    int32_t show(const platform::MessageBoxRequest& request) override;

    void setInformationAsLogLines(bool on) { informationAsLogLines_ = on; }
    bool informationAsLogLines() const { return informationAsLogLines_; }
    void setFailuresAsLogLines(bool on) { failuresAsLogLines_ = on; }
    bool failuresAsLogLines() const { return failuresAsLogLines_; }
    // Whether the control is handling files now (a batch or a single entry).
    void setHandlingFiles(bool on) { handlingFiles_ = on; }

    // An OK-only box with the information icon: it asks nothing and warns of nothing.
    static bool onlyInforms(int32_t code);
    // A box with more than the one OK button: the answer matters.
    static bool asks(int32_t code);
    // The Dutch name of an answer's button ("Ja", "Nee", "Annuleren", ...).
    static std::string answerName(int32_t answer);

  private:
    bool asLogLine(int32_t code) const;

    std::shared_ptr<platform::MessageBoxService> inner_;
    Recorder recorder_;
    AnswerRecorder answerRecorder_;
    bool informationAsLogLines_ = false;
    bool failuresAsLogLines_ = false;
    bool handlingFiles_ = false;
};

}  // namespace quandrel::apps
