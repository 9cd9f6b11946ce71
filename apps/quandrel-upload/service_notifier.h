// What a service tells systemd under Type=notify (sd_notify): READY once it watches the
// directory, STATUS as files go, STOPPING when it was told to stop, and WATCHDOG while its loop
// turns when the unit asks for it (WatchdogSec=). Nothing is sent when no service manager
// listens (NOTIFY_SOCKET unset), as when it runs in a terminal.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quandrel::apps {

class ServiceNotifier {
  public:
    ServiceNotifier();

    void ready(const std::string& status);
    void status(const std::string& status);
    void stopping();

    // How long the loop may wait at most between two calls of alive(): half the watchdog's
    // interval, so one late turn is not yet a missed ping. Empty when no watchdog watches.
    std::optional<std::chrono::milliseconds> longestWait() const { return longestWait_; }
    // Tells the watchdog the service still turns (WATCHDOG=1), at most every quarter of its
    // interval however often it is called.
    void alive();

  private:
    std::optional<std::chrono::milliseconds> longestWait_;
    std::chrono::steady_clock::time_point lastPing_{};
};

}  // namespace quandrel::apps
