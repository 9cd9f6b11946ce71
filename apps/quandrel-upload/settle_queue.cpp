/*
 * Tracks when each file of a directory has been still long enough to be taken. Names enter through
 * notice() or writing(), and settleFrom() gives them a due time; due() looks at the ripe ones
 * again and returns those unchanged. A returned name stays in entries_ until the caller reports
 * finished(), refused() or postpone(), and without that report it is due again at the next call.
 * Nothing here locks, waits or reads a clock for the caller, except that a file's age is measured
 * by the wall clock.
 */
#include "settle_queue.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <unordered_set>

namespace quandrel::apps {
namespace {

// Each step can be undone, so different inputs keep different results. Sorting by the bare hash
// XOR seed would give nearly the same order for seeds that differ only in their low bits.
uint64_t mixed(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace

std::optional<FileVersion> versionOf(const std::string& path) {
    // lstat() describes a symbolic link itself, not its target, so a link fails the regular file
    // test.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    auto ns = [](const timespec& time) {
        return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return FileVersion{static_cast<int64_t>(info.st_size), ns(info.st_mtim), ns(info.st_ctim),
                       info.st_ino};
}

SettleQueue::SettleQueue(std::string directory, Clock::duration settle, uint64_t seed)
    : directory_(std::move(directory)), settle_(settle), seed_(seed) {}

void SettleQueue::settleFrom(Entry& entry, Clock::time_point now) const {
    using namespace std::chrono;
    entry.state = State::Settling;
    entry.dueAt = now + settle_;
    const nanoseconds modified(entry.version.modifiedNs);
    const auto age = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()) - modified;
    if (age < nanoseconds::zero()) {
        entry.dueAt += seconds(1);
        return;
    }
    const nanoseconds resolution =
        modified % seconds(1) == nanoseconds::zero() ? seconds(1) : nanoseconds::zero();
    // The second term wins only for a whole-second time less than a second old. With a settle time
    // of 2 s, a file stamped 10.0 and seen at 10.4 has age 0.4, so it is due 2.6 s later, at 13.0,
    // instead of at 12.4.
    entry.dueAt = std::max(entry.dueAt, now + settle_ + resolution - age);
}

bool SettleQueue::look(const std::string& name, Entry& entry, Clock::time_point now) {
    const std::optional<FileVersion> version = versionOf(directory_ + "/" + name);
    if (!version)
        return false;
    // An unchanged file keeps its due time and state. Were it settled anew here, frequent listings
    // could keep it from ever falling due, and a refused file would be tried again.
    if (*version == entry.version)
        return true;
    entry.version = *version;
    // Another version: a refused file was put right, a postponed or settling one is being
    // changed; each settles anew. One in writing waits for its close.
    if (entry.state != State::Writing)
        settleFrom(entry, now);
    return true;
}

void SettleQueue::notice(const std::string& name, Clock::time_point now, bool closed) {
    auto found = entries_.find(name);
    if (found == entries_.end()) {
        const std::optional<FileVersion> version = versionOf(directory_ + "/" + name);
        if (version)
            settleFrom(entries_.emplace(name, Entry{State::Settling, *version, now}).first->second,
                       now);
        return;
    }
    Entry& entry = found->second;
    // Must leave Writing for the file to get a due time. If its version moved since writing()
    // recorded it, the look below settles it once more from the new times.
    if (closed && entry.state == State::Writing)
        settleFrom(entry, now);
    if (!look(name, entry, now))
        entries_.erase(found);
}

void SettleQueue::writing(const std::string& name) {
    // Creates the entry when the name is new. If the file cannot be seen now, the version stays as
    // it was, and a later look finds the difference.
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
        if (entry.state == State::Writing)
            settleFrom(entry, now);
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
        const bool ripe = (entry.state == State::Settling || entry.state == State::Postponed) &&
                          entry.dueAt <= now;
        if (ripe) {
            const FileVersion seen = entry.version;
            if (!look(it->first, entry, now)) {
                it = entries_.erase(it);
                continue;
            }
            // A version that changed in this look has just been given a new due time, so the name
            // is held back for a later call.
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
        // Writing and Refused entries have no due time that counts; a queue of only those gives
        // nullopt, and the caller has to wait for news.
        const bool timed = entry.state == State::Settling || entry.state == State::Postponed;
        if (timed && (!next || entry.dueAt < *next))
            next = entry.dueAt;
    }
    return next;
}

void SettleQueue::finished(const std::string& name) {
    // Should the same name be noticed afterwards, it starts as a new entry and settles from the
    // beginning.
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
    found->second.dueAt = until;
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
