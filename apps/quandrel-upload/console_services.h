// Console faces of the platform services, for the command-line host and benchmarks.
//
// Boxes are printed to standard error as "[title] prompt" and answered by a policy:
// Yes (OK or Yes), No (Cancel or No) or Ask (a prompt on the terminal). An OK-only box is
// answered OK under every policy. The default policy is Ask on a terminal and No otherwise.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "platform/file_dialog.h"
#include "platform/message_box.h"

namespace quandrel::apps {

using platform::FileDialogKind;
using platform::FileDialogProperties;
using platform::MessageBoxRequest;

enum class AnswerPolicy { Yes, No, Ask };

// Ask when standard input is a terminal, No otherwise.
AnswerPolicy defaultAnswerPolicy();
// "yes", "no" or "ask"; nullopt for anything else.
std::optional<AnswerPolicy> parseAnswerPolicy(const std::string& word);

class ConsoleMessageBoxes : public platform::MessageBoxService {
  public:
    // Called after every box with the request and its answer (for --boxes files).
    using Observer = std::function<void(const MessageBoxRequest&, int32_t answer)>;

    ConsoleMessageBoxes(AnswerPolicy policy, std::ostream& out, std::istream& in,
                        bool quiet = false);
    void setObserver(Observer observer) { observer_ = std::move(observer); }

    int32_t show(const MessageBoxRequest& request) override;

  private:
    AnswerPolicy policy_;
    std::ostream& out_;
    std::istream& in_;
    bool quiet_;
    Observer observer_;
};

// Cancels unless the policy is Ask, in which case it reads a path from the terminal.
class ConsoleFileDialog : public platform::FileDialogService {
  public:
    ConsoleFileDialog(AnswerPolicy policy, std::ostream& out, std::istream& in);
    std::optional<std::string> show(FileDialogKind kind,
                                    const FileDialogProperties& properties) override;

  private:
    AnswerPolicy policy_;
    std::ostream& out_;
    std::istream& in_;
};

}  // namespace quandrel::apps
