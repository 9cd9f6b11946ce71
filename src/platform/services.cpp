#include "platform/services.h"

#include <iostream>

#include "common/failure.h"
#include "platform/console.h"

namespace quandrel::platform {
namespace {

Services& current() {
    thread_local Services s;
    return s;
}

}  // namespace

Services& services() {
    Services& s = current();
    if (!s.messageBoxes) {
        s.messageBoxes =
            std::make_shared<ConsoleMessageBoxes>(defaultAnswerPolicy(), std::cerr, std::cin);
    }
    if (!s.fileDialog) {
        s.fileDialog =
            std::make_shared<ConsoleFileDialog>(defaultAnswerPolicy(), std::cerr, std::cin);
    }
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
        throw Failure(482, "Er is geen standaardprinter beschikbaar", "Printer");
    return *p;
}

int32_t messageBox(std::string prompt, int32_t code, std::optional<std::string> title,
                   std::string helpFile, int32_t helpContext) {
    return messageBoxService().show(
        {std::move(prompt), code, std::move(title), std::move(helpFile), helpContext});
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
