// The platform services of one command-line run: message boxes on standard error, answered by
// the policy of --answer, journalled to the --boxes file, and kept clear of the progress line
// (into which a stored file's box folds on a terminal); the console file dialog under the same
// policy.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "box_journal.h"
#include "console_services.h"
#include "platform/services.h"
#include "progress_line.h"

namespace quandrel::apps {

class ConsoleBoxes : public platform::MessageBoxService {
  public:
    ConsoleBoxes(apps::AnswerPolicy policy, bool quiet, std::unique_ptr<BoxJournal> journal);
    void setProgress(ProgressLine* progress) { progress_ = progress; }
    // From holdBack until release, boxes are answered by the policy (never Ask) at once but
    // printed and journalled only by release(true): a service that learns only at a file's end
    // whether its boxes say anything new (a failure it reported already, a file another importer
    // took) drops them with release(false).
    void holdBack() { holding_ = true; }
    void release(bool show);
    int32_t show(const platform::MessageBoxRequest& request) override;

  private:
    // A stored file's "is verwerkt" box is told by the progress line on a terminal (journalled
    // all the same); every other box keeps its own line.
    bool foldsIntoProgress(const platform::MessageBoxRequest& request) const;

    apps::ConsoleMessageBoxes console_;
    apps::ConsoleMessageBoxes silent_;
    bool holding_ = false;
    std::vector<std::pair<platform::MessageBoxRequest, int32_t>> held_;
    std::unique_ptr<BoxJournal> journal_;
    ProgressLine* progress_ = nullptr;
};

class ConsoleSession {
  public:
    // Installs the services for the session's lifetime; nullptr, after saying why on standard
    // error, when the boxes file cannot be written.
    static std::unique_ptr<ConsoleSession> open(apps::AnswerPolicy policy, bool quiet,
                                                const std::string& boxesFile);

    ConsoleBoxes& boxes() { return *boxes_; }

  private:
    explicit ConsoleSession(std::shared_ptr<ConsoleBoxes> boxes, apps::AnswerPolicy policy);

    std::shared_ptr<ConsoleBoxes> boxes_;
    platform::ScopedServices services_;
};

}  // namespace quandrel::apps
