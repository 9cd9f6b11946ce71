/*
 * Watches one directory through a non-blocking inotify descriptor and can also list it in full,
 * with the same name filter for both. The kernel's event masks are reduced to four kinds, kept in
 * the order they were read. When watching cannot start, fd_ stays -1 and events() returns nothing,
 * while list() still works because it opens the directory itself on each call.
 */
#include "inbox_watcher.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>

#include "common/text.h"

namespace quandrel::apps {
namespace {

bool endsWith(const std::string& text, const std::string& end) {
    // The size is compared first because the subtraction would wrap around for a text shorter than
    // the ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool takesName(const std::string& name) {
    if (name.empty() || name.front() == '.')
        return false;
    // "Polis.XML" becomes "polis.xml" and is taken; "a.xml.part" is not.
    const std::string lower = toLowerAscii(name);
    return endsWith(lower, ".xml") && !endsWith(lower, ".tmp") && !endsWith(lower, ".part");
}

InboxWatcher::InboxWatcher(std::string directory) : directory_(std::move(directory)) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // IN_ONLYDIR makes the watch fail when the path is not a directory.
    const uint32_t mask =
        IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;
    if (fd_ >= 0 && ::inotify_add_watch(fd_, directory_.c_str(), mask) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) {
        std::cerr << "quandrel-upload: geen meldingen van nieuwe bestanden in " << directory_
                  << " (" << std::strerror(errno)
                  << "): alleen het periodiek doorzoeken (--rescan) vindt ze\n";
    }
}

InboxWatcher::~InboxWatcher() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::vector<InboxEvent> InboxWatcher::events() {
    std::vector<InboxEvent> found;
    if (fd_ < 0)
        return found;
    // The records are read in place through a cast, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        // An empty queue makes the non-blocking read return -1, which is the normal way out of the
        // loop; any other read error ends it too.
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A record is a fixed header followed by len bytes of name. The position moves on
            // before the tests below, so that each continue reaches the next record.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // An overflow record carries no name, so this test must precede the one on len, which
            // would discard it.
            if (event->mask & IN_Q_OVERFLOW) {
                found.push_back({InboxEvent::Kind::Lost, {}});
                continue;
            }
            if (event->len == 0 || (event->mask & IN_ISDIR))
                continue;
            // The name is padded with null bytes up to len; building the string from the pointer
            // stops at the first of them.
            std::string name(event->name);
            if (!takesName(name))
                continue;
            if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
                found.push_back({InboxEvent::Kind::Finished, std::move(name)});
            else if (event->mask & IN_MODIFY)
                found.push_back({InboxEvent::Kind::Writing, std::move(name)});
            else if (event->mask & (IN_DELETE | IN_MOVED_FROM))
                found.push_back({InboxEvent::Kind::Gone, std::move(name)});
        }
    }
    return found;
}

std::vector<std::string> InboxWatcher::list() const {
    DIR* dir = ::opendir(directory_.c_str());
    if (!dir)
        throw std::system_error(errno, std::generic_category(), directory_);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name(entry->d_name);
        if (takesName(name))
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}

}  // namespace quandrel::apps
