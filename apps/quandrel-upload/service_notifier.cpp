#include "service_notifier.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <algorithm>
#include <cstdint>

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

// A whole decimal number, or nothing.
std::optional<uint64_t> numberIn(const char* text) {
    if (!text || *text < '0' || *text > '9')
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return number;
}

// The watchdog's interval in microseconds, as the service manager sets it (WATCHDOG_USEC) for
// this process (WATCHDOG_PID, when set, names it); nothing when no watchdog watches it.
std::optional<uint64_t> watchdogInterval() {
    const std::optional<uint64_t> interval = numberIn(std::getenv("WATCHDOG_USEC"));
    const char* const pid = std::getenv("WATCHDOG_PID");
    if (!interval || (pid && numberIn(pid) != static_cast<uint64_t>(::getpid())))
        return std::nullopt;
    return interval;
}

}  // namespace

ServiceNotifier::ServiceNotifier() {
    const std::optional<uint64_t> interval = watchdogInterval();
    if (interval && *interval > 0)
        longestWait_ = std::chrono::milliseconds(std::max<uint64_t>(*interval / 2000, 1));
}

void ServiceNotifier::ready(const std::string& status) {
    notify("READY=1\nSTATUS=" + status);
}

void ServiceNotifier::status(const std::string& status) {
    notify("STATUS=" + status);
}

void ServiceNotifier::stopping() {
    notify("STOPPING=1");
}

void ServiceNotifier::alive() {
    if (!longestWait_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPing_ < *longestWait_ / 2)
        return;
    lastPing_ = now;
    notify("WATCHDOG=1");
}

}  // namespace quandrel::apps
