// The platform services a host installs once: message boxes, file dialog, event pump, settings
// store and printer. They are per thread, like the rest of the component's shared state, so
// that tests can install their own. A service left uninstalled has a safe default: boxes written
// to standard error and answered with their safe button, file dialogs cancelled, no event pump,
// the INI settings store, and no printer (printing fails).
#pragma once

#include <memory>

#include "common/export.h"
#include "platform/event_pump.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/printer.h"
#include "platform/settings_store.h"

namespace quandrel::platform {

struct Services {
    std::shared_ptr<MessageBoxService> messageBoxes;
    std::shared_ptr<FileDialogService> fileDialog;
    std::shared_ptr<EventPump> eventPump;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<Printer> printer;
};

// The services of this thread (defaults filled in on first use).
QUANDREL_EXPORT Services& services();
QUANDREL_EXPORT MessageBoxService& messageBoxService();
QUANDREL_EXPORT FileDialogService& fileDialogService();
QUANDREL_EXPORT SettingsStore& settingsStore();
Printer& printer();  // throws Failure when no printer is installed

// Installs services for the lifetime of the guard and restores the previous ones after it.
class QUANDREL_EXPORT ScopedServices {
  public:
    explicit ScopedServices(Services replacement);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

  private:
    Services previous_;
};

}  // namespace quandrel::platform
