#include "service_notifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

namespace quandrel::apps {

ServiceNotifier::ServiceNotifier() {
    uint64_t interval = 0;
    if (::sd_watchdog_enabled(0, &interval) > 0 && interval > 0)
        longestWait_ = std::chrono::milliseconds(std::max<uint64_t>(interval / 2000, 1));
}

void ServiceNotifier::ready(const std::string& status) {
    ::sd_notifyf(0, "READY=1\nSTATUS=%s", status.c_str());
}

void ServiceNotifier::status(const std::string& status) {
    ::sd_notifyf(0, "STATUS=%s", status.c_str());
}

void ServiceNotifier::stopping() {
    ::sd_notify(0, "STOPPING=1");
}

void ServiceNotifier::alive() {
    if (!longestWait_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPing_ < *longestWait_ / 2)
        return;
    lastPing_ = now;
    ::sd_notify(0, "WATCHDOG=1");
}

}  // namespace quandrel::apps
