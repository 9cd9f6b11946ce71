#include "service_notifier.h"

#include <systemd/sd-daemon.h>

namespace quandrel::apps {

void ServiceNotifier::ready(const std::string& status) {
    ::sd_notifyf(0, "READY=1\nSTATUS=%s", status.c_str());
}

void ServiceNotifier::status(const std::string& status) {
    ::sd_notifyf(0, "STATUS=%s", status.c_str());
}

void ServiceNotifier::stopping() {
    ::sd_notify(0, "STOPPING=1");
}

}  // namespace quandrel::apps
