#include "service_notifier.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace quandrel::apps {
namespace {

// The notification protocol itself: one datagram to the socket that NOTIFY_SOCKET names, a path
// or, after "@", an abstract name. Written here rather than linked from libsystemd, which every
// start of every command would load for the one that serves.
void notify(const std::string& message) {
    const char* const socketName = std::getenv("NOTIFY_SOCKET");
    if (!socketName || (socketName[0] != '/' && socketName[0] != '@'))
        return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(socketName);
    if (length >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, socketName, length);
    if (address.sun_path[0] == '@')
        address.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Told or not, the service goes on, as with sd_notify.
    (void)::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&address),
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length));
    ::close(fd);
}

}  // namespace

void ServiceNotifier::ready(const std::string& status) {
    notify("READY=1\nSTATUS=" + status);
}

void ServiceNotifier::status(const std::string& status) {
    notify("STATUS=" + status);
}

void ServiceNotifier::stopping() {
    notify("STOPPING=1");
}

}  // namespace quandrel::apps
