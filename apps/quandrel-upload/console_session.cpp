/*
 * Sends each message box one of three ways: folded into the progress line, held back until
 * release, or printed at once after the progress line is cleared. The caller gets the policy's
 * answer immediately in all three. Opening a session builds the journal first, then the boxes that
 * own it, and then installs those boxes and a file dialog as the platform services.
 */
#include "console_session.h"

#include <iostream>

namespace quandrel::apps {

ConsoleBoxes::ConsoleBoxes(apps::AnswerPolicy policy, bool quiet,
                           std::unique_ptr<BoxJournal> journal)
    : console_(policy, std::cerr, std::cin, quiet),
      silent_(policy, std::cerr, std::cin, true),
      journal_(std::move(journal)) {}

bool ConsoleBoxes::foldsIntoProgress(const platform::MessageBoxRequest& request) const {
    namespace box = platform::box;
    // The pointer is tested first because no progress line may be set. The mask 0x70 leaves the
    // bits to compare with kInformation, so a box with another value there, or with more buttons
    // than OK, keeps its own line.
    return progress_ && progress_->onTerminal() && box::buttonsOf(request.code) == box::kOk &&
           (request.code & 0x70) == box::kInformation && request.prompt.ends_with(" is verwerkt");
}

int32_t ConsoleBoxes::show(const platform::MessageBoxRequest& request) {
    if (foldsIntoProgress(request)) {
        const int32_t answer = silent_.show(request);
        if (journal_)
            journal_->record(request, answer);
        return answer;
    }
    if (holding_) {
        // silent_ follows the same policy as console_ but is built quiet, so under Yes or No it
        // answers without printing.
        const int32_t answer = silent_.show(request);
        held_.emplace_back(request, answer);
        return answer;
    }
    if (progress_)
        progress_->clear();
    const int32_t answer = console_.show(request);
    if (journal_)
        journal_->record(request, answer);
    return answer;
}

void ConsoleBoxes::release(bool show) {
    holding_ = false;
    std::vector<std::pair<platform::MessageBoxRequest, int32_t>> held;
    // The swap leaves held_ empty for the next holdBack. When show is false, the boxes taken out
    // here vanish with the local vector.
    held.swap(held_);
    if (!show)
        return;
    // The policy answers alike the second time: it is Yes or No, never Ask.
    for (const auto& [request, answer] : held) {
        if (progress_)
            progress_->clear();
        // Tested anew because the progress line may have been set after the box was held.
        if (!foldsIntoProgress(request))
            console_.show(request);
        // The journal gets the answer the caller received while the box was held, not the result
        // of the second show.
        if (journal_)
            journal_->record(request, answer);
    }
}

std::unique_ptr<ConsoleSession> ConsoleSession::open(apps::AnswerPolicy policy, bool quiet,
                                                     const std::string& boxesFile) {
    std::unique_ptr<BoxJournal> journal;
    try {
        // Without a file name the journal stays null, and show and release skip recording.
        if (!boxesFile.empty())
            journal = std::make_unique<BoxJournal>(boxesFile);
    } catch (const std::exception& e) {
        std::cerr << "quandrel-upload: " << e.what() << "\n";
        return nullptr;
    }
    auto boxes = std::make_shared<ConsoleBoxes>(policy, quiet, std::move(journal));
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<ConsoleSession>(new ConsoleSession(std::move(boxes), policy));
}

// The first member copies the pointer rather than moving it, because services_ is initialised
// after it from the same parameter.
ConsoleSession::ConsoleSession(std::shared_ptr<ConsoleBoxes> boxes, apps::AnswerPolicy policy)
    : boxes_(boxes),
      services_({boxes, std::make_shared<apps::ConsoleFileDialog>(policy, std::cerr, std::cin),
                 nullptr, nullptr, nullptr}) {}

}  // namespace quandrel::apps
