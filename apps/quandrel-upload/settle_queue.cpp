#include "settle_queue.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace quandrel::apps {
namespace {

uint64_t mixed(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace

std::optional<FileVersion> versionOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileVersion{
        static_cast<int64_t>(info.st_size),
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
        info.st_ino};
}

SettleQueue::SettleQueue(std::string directory, Clock::duration settle, uint64_t seed)
    : directory_(std::move(directory)), settle_(settle), seed_(seed) {}

bool SettleQueue::look(const std::string& name, Entry& entry, Clock::time_point now) {
    const std::optional<FileVersion> version = versionOf(directory_ + "/" + name);
    if (!version)
        return false;
    if (*version == entry.version)
        return true;
    entry.version = *version;
    // Another version: a refused file was put right, a postponed or settling one is being
    // changed; each settles anew. One in writing waits for its close.
    if (entry.state != State::Writing) {
        entry.state = State::Settling;
        entry.since = now;
    }
    return true;
}

void SettleQueue::notice(const std::string& name, Clock::time_point now, bool closed) {
    auto found = entries_.find(name);
    if (found == entries_.end()) {
        const std::optional<FileVersion> version = versionOf(directory_ + "/" + name);
        if (version)
            entries_.emplace(name, Entry{State::Settling, *version, now});
        return;
    }
    Entry& entry = found->second;
    if (closed && entry.state == State::Writing) {
        entry.state = State::Settling;
        entry.since = now;
    }
    if (!look(name, entry, now))
        entries_.erase(found);
}

void SettleQueue::writing(const std::string& name) {
    Entry& entry = entries_[name];
    entry.state = State::Writing;
    if (const std::optional<FileVersion> version = versionOf(directory_ + "/" + name))
        entry.version = *version;
}

void SettleQueue::gone(const std::string& name) {
    entries_.erase(name);
}

void SettleQueue::forgetWriters(Clock::time_point now) {
    for (auto& [name, entry] : entries_) {
        if (entry.state == State::Writing) {
            entry.state = State::Settling;
            entry.since = now;
        }
    }
}

void SettleQueue::keepOnly(const std::vector<std::string>& names) {
    const std::unordered_set<std::string> listed(names.begin(), names.end());
    std::erase_if(entries_, [&](const auto& item) { return !listed.contains(item.first); });
}

std::vector<std::string> SettleQueue::due(Clock::time_point now) {
    std::vector<std::string> names;
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& entry = it->second;
        const bool ripe = (entry.state == State::Settling && entry.since + settle_ <= now) ||
                          (entry.state == State::Postponed && entry.since <= now);
        if (ripe) {
            const FileVersion seen = entry.version;
            if (!look(it->first, entry, now)) {
                it = entries_.erase(it);
                continue;
            }
            if (entry.version == seen)
                names.push_back(it->first);
        }
        ++it;
    }
    std::sort(names.begin(), names.end(),
              [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    return names;
}

std::optional<SettleQueue::Clock::time_point> SettleQueue::nextDue() const {
    std::optional<Clock::time_point> next;
    for (const auto& [name, entry] : entries_) {
        std::optional<Clock::time_point> at;
        if (entry.state == State::Settling)
            at = entry.since + settle_;
        else if (entry.state == State::Postponed)
            at = entry.since;
        if (at && (!next || *at < *next))
            next = at;
    }
    return next;
}

void SettleQueue::finished(const std::string& name) {
    entries_.erase(name);
}

void SettleQueue::refused(const std::string& name) {
    const auto found = entries_.find(name);
    if (found == entries_.end())
        return;
    // It keeps the version the look before its intake saw: any other one is tried.
    found->second.state = State::Refused;
}

void SettleQueue::postpone(const std::string& name, Clock::time_point until) {
    const auto found = entries_.find(name);
    if (found == entries_.end())
        return;
    found->second.state = State::Postponed;
    found->second.since = until;
}

size_t SettleQueue::waiting() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) {
        return e.second.state != State::Refused;
    }));
}

uint64_t SettleQueue::rank(const std::string& name) const {
    return mixed(std::hash<std::string>{}(name) ^ seed_);
}

}  // namespace quandrel::apps
