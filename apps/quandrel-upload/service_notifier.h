// What a service tells systemd under Type=notify (sd_notify): READY once it watches the
// directory, STATUS as files go, STOPPING when it was told to stop. Nothing is sent when no
// service manager listens (NOTIFY_SOCKET unset), as when it runs in a terminal.
#pragma once

#include <string>

namespace quandrel::apps {

class ServiceNotifier {
  public:
    void ready(const std::string& status);
    void status(const std::string& status);
    void stopping();
};

}  // namespace quandrel::apps
