/*
 * Stands in for message boxes, file dialogs and stored settings without any user interface. A test
 * queues its answers first; each show() call records the request and takes the oldest answer.
 * Disagreements are collected as text instead of thrown, so the code under test runs on and
 * verify() reports them together with answers left in the queue.
 */
#include "support/scripted.h"

#include <sstream>

namespace quandrel::platform {
namespace {

// A missing title prints as (none) and an empty one as "", since the comparison in show() tells
// them apart.
std::string describeBox(const std::string& prompt, int32_t code,
                        const std::optional<std::string>& title) {
    std::ostringstream out;
    out << "{prompt \"" << prompt << "\", code " << code << ", title "
        << (title ? "\"" + *title + "\"" : std::string("(none)")) << "}";
    return out.str();
}

}  // namespace

void ScriptedMessageBoxes::expect(std::string prompt, int32_t code,
                                  std::optional<std::string> title, int32_t answer) {
    expected_.push_back({std::move(prompt), code, std::move(title), answer});
}

int32_t ScriptedMessageBoxes::show(const MessageBoxRequest& request) {
    shown_.push_back(request);
    if (expected_.empty()) {
        mismatches_.push_back("unexpected box " +
                              describeBox(request.prompt, request.code, request.title));
        // An unplanned box still needs an answer: No for a Yes/No box, which has no Cancel button,
        // and Cancel for the others.
        return box::buttonsOf(request.code) == box::kYesNo ? box::kAnswerNo : box::kAnswerCancel;
    }
    Expected next = std::move(expected_.front());
    expected_.pop_front();
    // A box that differs still uses up its expectation and gets its answer, so one wrong prompt
    // does not shift the boxes after it.
    if (next.prompt != request.prompt || next.code != request.code || next.title != request.title) {
        mismatches_.push_back("box " + describeBox(request.prompt, request.code, request.title) +
                              " where " + describeBox(next.prompt, next.code, next.title) +
                              " was expected");
    }
    return next.answer;
}

std::string ScriptedMessageBoxes::verify() const {
    std::string report;
    for (const auto& m : mismatches_)
        report += m + "\n";
    for (const auto& e : expected_) {
        report += "expected box never shown " + describeBox(e.prompt, e.code, e.title) + "\n";
    }
    return report;
}

void ScriptedMessageBoxes::clear() {
    expected_.clear();
    shown_.clear();
    mismatches_.clear();
}

void ScriptedFileDialog::answer(std::optional<std::string> path) {
    answers_.push_back(std::move(path));
}

std::optional<std::string> ScriptedFileDialog::show(FileDialogKind kind,
                                                    const FileDialogProperties& properties) {
    shown_.push_back({kind, properties});
    if (answers_.empty()) {
        mismatches_.push_back("unexpected file dialog titled \"" + properties.dialogTitle + "\"");
        return std::nullopt;
    }
    // A queued nullopt is a planned cancel and leaves no mismatch, unlike the nullopt for an empty
    // queue.
    auto next = std::move(answers_.front());
    answers_.pop_front();
    return next;
}

std::string ScriptedFileDialog::verify() const {
    std::string report;
    for (const auto& m : mismatches_)
        report += m + "\n";
    // Only a count can be given, as a queued answer holds no title.
    if (!answers_.empty()) {
        report += std::to_string(answers_.size()) + " expected file dialog(s) never shown\n";
    }
    return report;
}

std::string MemorySettingsStore::get(const std::string& application, const std::string& section,
                                     const std::string& key, const std::string& defaultValue) {
    // The separator keeps the parts distinct: "ab" with "c" and "a" with "bc" would otherwise give
    // the same address.
    const std::string address = application + "\x1F" + section + "\x1F" + key;
    for (const auto& [k, v] : values_) {
        if (k == address)
            return v;
    }
    return defaultValue;
}

void MemorySettingsStore::save(const std::string& application, const std::string& section,
                               const std::string& key, const std::string& value) {
    const std::string address = application + "\x1F" + section + "\x1F" + key;
    // Overwriting in place keeps one entry per address, so the first match in get() is the latest
    // value.
    for (auto& [k, v] : values_) {
        if (k == address) {
            v = value;
            return;
        }
    }
    values_.emplace_back(address, value);
}

}  // namespace quandrel::platform
