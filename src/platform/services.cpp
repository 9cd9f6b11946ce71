#include "platform/services.h"

#include <iostream>

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace quandrel::platform {
namespace {

Services& current() {
    thread_local Services s;
    return s;
}

// What a host that installs no message boxes gets: every box on standard error, answered with
// its safe button (OK where it has only that, else Cancel or No), so that nothing waits for an
// answer nobody can give and nothing is agreed to unasked.
class UnattendedMessageBoxes : public MessageBoxService {
  public:
    int32_t show(const MessageBoxRequest& request) override {
        std::cerr << "[" << request.title.value_or(kDefaultBoxTitle) << "] " << request.prompt
                  << std::endl;
        switch (box::buttonsOf(request.code)) {
            case box::kOkCancel:
                return box::kAnswerCancel;
            case box::kYesNo:
                return box::kAnswerNo;
            case 3:  // Yes, No, Cancel
                return box::kAnswerCancel;
            default:
                return box::kAnswerOk;
        }
    }
};

// And no file dialog: every one is cancelled.
class UnattendedFileDialog : public FileDialogService {
  public:
    std::optional<std::string> show(FileDialogKind, const FileDialogProperties&) override {
        return std::nullopt;
    }
};

}  // namespace

Services& services() {
    Services& s = current();
    if (!s.messageBoxes)
        s.messageBoxes = std::make_shared<UnattendedMessageBoxes>();
    if (!s.fileDialog)
        s.fileDialog = std::make_shared<UnattendedFileDialog>();
    if (!s.settings)
        s.settings = std::make_shared<IniSettingsStore>();
    return s;
}

MessageBoxService& messageBoxService() {
    return *services().messageBoxes;
}
FileDialogService& fileDialogService() {
    return *services().fileDialog;
}
SettingsStore& settingsStore() {
    return *services().settings;
}

Printer& printer() {
    auto& p = current().printer;
    if (!p)
        throw Failure(failures::kPrinterError, "Er is geen standaardprinter beschikbaar",
                      "Printer");
    return *p;
}

int32_t messageBox(std::string prompt, int32_t code, std::optional<std::string> title,
                   std::string helpFile, int32_t helpContext) {
    return messageBoxService().show(
        {std::move(prompt), code, std::move(title), std::move(helpFile), helpContext});
}

int32_t failureBox(const FailureRecord& failure, std::string prompt, int32_t code,
                   std::optional<std::string> title) {
    return messageBoxService().show({std::move(prompt), code, std::move(title), {}, 0, failure});
}

void letPendingEventsRun() {
    if (auto& pump = current().eventPump)
        pump->processPendingEvents();
}

ScopedServices::ScopedServices(Services replacement) : previous_(current()) {
    current() = std::move(replacement);
}

ScopedServices::~ScopedServices() {
    current() = std::move(previous_);
}

}  // namespace quandrel::platform
