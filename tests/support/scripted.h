// Scripted platform services for tests: every box and dialog is recorded, and answered from a
// queue of what the test expects. A box or dialog that was not expected, or that differs from
// the expectation, is recorded as a mismatch; `verify()` reports mismatches and expectations
// left unmet, and the test fails on them.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"

namespace quandrel::platform {

class ScriptedMessageBoxes : public MessageBoxService {
  public:
    struct Expected {
        std::string prompt;
        int32_t code = 0;
        std::optional<std::string> title;
        int32_t answer = box::kAnswerOk;
    };

    // Expects one box exactly so (prompt, code, title) and answers it with `answer`.
    void expect(std::string prompt, int32_t code, std::optional<std::string> title,
                int32_t answer = box::kAnswerOk);

    int32_t show(const MessageBoxRequest& request) override;

    const std::vector<MessageBoxRequest>& shown() const { return shown_; }
    // Empty when every box was expected and every expectation met; else what went wrong.
    std::string verify() const;
    void clear();

  private:
    std::deque<Expected> expected_;
    std::vector<MessageBoxRequest> shown_;
    std::vector<std::string> mismatches_;
};

class ScriptedFileDialog : public FileDialogService {
  public:
    struct Shown {
        FileDialogKind kind;
        FileDialogProperties properties;
    };

    // The next dialog confirms `path`, or cancels when nullopt.
    void answer(std::optional<std::string> path);

    std::optional<std::string> show(FileDialogKind kind,
                                    const FileDialogProperties& properties) override;

    const std::vector<Shown>& shown() const { return shown_; }
    std::string verify() const;

  private:
    std::deque<std::optional<std::string>> answers_;
    std::vector<Shown> shown_;
    std::vector<std::string> mismatches_;
};

// Settings kept in memory.
class MemorySettingsStore : public SettingsStore {
  public:
    std::string get(const std::string& application, const std::string& section,
                    const std::string& key, const std::string& defaultValue) override;
    void save(const std::string& application, const std::string& section, const std::string& key,
              const std::string& value) override;

  private:
    std::vector<std::pair<std::string, std::string>> values_;
};

}  // namespace quandrel::platform
