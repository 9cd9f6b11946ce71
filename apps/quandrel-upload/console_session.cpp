#include "console_session.h"

#include <iostream>

namespace quandrel::apps {

ConsoleBoxes::ConsoleBoxes(apps::AnswerPolicy policy, bool quiet,
                           std::unique_ptr<BoxJournal> journal)
    : console_(policy, std::cerr, std::cin, quiet), journal_(std::move(journal)) {}

int32_t ConsoleBoxes::show(const platform::MessageBoxRequest& request) {
    if (progress_)
        progress_->clear();
    const int32_t answer = console_.show(request);
    if (journal_)
        journal_->record(request, answer);
    return answer;
}

std::unique_ptr<ConsoleSession> ConsoleSession::open(apps::AnswerPolicy policy, bool quiet,
                                                     const std::string& boxesFile) {
    std::unique_ptr<BoxJournal> journal;
    try {
        if (!boxesFile.empty())
            journal = std::make_unique<BoxJournal>(boxesFile);
    } catch (const std::exception& e) {
        std::cerr << "quandrel-upload: " << e.what() << "\n";
        return nullptr;
    }
    auto boxes = std::make_shared<ConsoleBoxes>(policy, quiet, std::move(journal));
    return std::unique_ptr<ConsoleSession>(new ConsoleSession(std::move(boxes), policy));
}

ConsoleSession::ConsoleSession(std::shared_ptr<ConsoleBoxes> boxes, apps::AnswerPolicy policy)
    : boxes_(boxes),
      services_({boxes, std::make_shared<apps::ConsoleFileDialog>(policy, std::cerr, std::cin),
                 nullptr, nullptr, nullptr}) {}

}  // namespace quandrel::apps
