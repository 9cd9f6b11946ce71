/*
 * Answers message boxes and file dialogs over text streams. A box's button code is reduced to one
 * affirmative and one negative answer, and the policy picks between them, or the first letter
 * typed when the policy is Ask. The observer then gets the request with the answer that is
 * returned. The file dialog yields a path only under Ask; under the other policies it cancels
 * without printing.
 */
#include "console_services.h"

#include <unistd.h>

#include <cctype>
#include <iostream>

namespace quandrel::apps {

namespace box = platform::box;
namespace {

// The answers a box with these buttons can give, first the affirmative one.
std::pair<int32_t, int32_t> answersOf(int32_t code) {
    switch (box::buttonsOf(code)) {
        case box::kOkCancel:
            return {box::kAnswerOk, box::kAnswerCancel};
        case box::kYesNo:
            return {box::kAnswerYes, box::kAnswerNo};
        case 3:
            return {box::kAnswerYes, box::kAnswerCancel};  // Yes, No, Cancel
        default:
            return {box::kAnswerOk, box::kAnswerOk};
    }
}

}  // namespace

AnswerPolicy defaultAnswerPolicy() {
    return isatty(STDIN_FILENO) ? AnswerPolicy::Ask : AnswerPolicy::No;
}

std::optional<AnswerPolicy> parseAnswerPolicy(const std::string& word) {
    if (word == "yes")
        return AnswerPolicy::Yes;
    if (word == "no")
        return AnswerPolicy::No;
    if (word == "ask")
        return AnswerPolicy::Ask;
    return std::nullopt;
}

ConsoleMessageBoxes::ConsoleMessageBoxes(AnswerPolicy policy, std::ostream& out, std::istream& in,
                                         bool quiet)
    : policy_(policy), out_(out), in_(in), quiet_(quiet) {}

int32_t ConsoleMessageBoxes::show(const MessageBoxRequest& request) {
    const std::string title = request.title.value_or(platform::kDefaultBoxTitle);
    // Quiet drops this line except under Ask, where the question below would otherwise appear
    // without its subject.
    if (!quiet_ || policy_ == AnswerPolicy::Ask) {
        out_ << "[" << title << "] " << request.prompt << "\n";
    }
    const auto [yes, no] = answersOf(request.code);
    int32_t answer = yes;
    // The two answers are equal for a box with just OK and for button codes that answersOf has no
    // case for. Such a box consults neither the policy nor the input stream, so it never waits,
    // even under Ask.
    if (yes != no) {
        switch (policy_) {
            case AnswerPolicy::Yes:
                answer = yes;
                break;
            case AnswerPolicy::No:
                answer = no;
                break;
            case AnswerPolicy::Ask: {
                const bool yesNo = yes == box::kAnswerYes;
                out_ << (yesNo ? "Ja of nee? [j/n] " : "OK of annuleren? [o/a] ") << std::flush;
                std::string line;
                std::getline(in_, line);
                // The cast keeps tolower defined for bytes above 127. An empty line or the end of
                // input becomes a space, which matches no letter below and so gives the negative
                // answer.
                const char c = line.empty() ? ' ' : char(std::tolower((unsigned char)line[0]));
                // The same letters affirm both questions, so "Ja", "yes" and "ok" all count as
                // agreement on either kind of box.
                answer = (c == 'j' || c == 'y' || c == 'o') ? yes : no;
                break;
            }
        }
    }
    out_ << std::flush;
    if (observer_)
        observer_(request, answer);
    return answer;
}

ConsoleFileDialog::ConsoleFileDialog(AnswerPolicy policy, std::ostream& out, std::istream& in)
    : policy_(policy), out_(out), in_(in) {}

std::optional<std::string> ConsoleFileDialog::show(FileDialogKind kind,
                                                   const FileDialogProperties& properties) {
    if (policy_ != AnswerPolicy::Ask)
        return std::nullopt;
    out_ << "[" << properties.dialogTitle << "] "
         << (kind == FileDialogKind::Open ? "Bestand openen" : "Bestand opslaan");
    if (!properties.fileName.empty())
        out_ << " (" << properties.fileName << ")";
    out_ << ", pad (leeg = annuleren): " << std::flush;
    std::string line;
    // The end of input cancels just as an empty line does.
    if (!std::getline(in_, line) || line.empty())
        return std::nullopt;
    return line;
}

}  // namespace quandrel::apps
