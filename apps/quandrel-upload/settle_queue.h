// The files of a watched directory waiting to be taken, each name once, whichever road told of
// it (the directory's events or a listing).
//
// A file is due once its writer is done and it has been still for the settle time, counted from
// the last change the file system can show:
// - its size, times and inode the same at every look for the settle time, counted from the
//   first look that saw them; and
// - its modification time at least the settle time plus the time's resolution old, by the wall
//   clock. A network share shows a remote writer's changes only through its times, which may be
//   whole seconds (then the resolution is taken to be a second) and cached: two looks can agree
//   while the writer goes on. A time ahead of this machine's clock cannot be aged; then the
//   looks alone count, for the settle time plus a second.
// A file that events showed being written (written to, not yet closed) waits for its close,
// whatever a listing sees meanwhile; a writer that dies closes it too. Each time a due file is
// asked for it is looked at again: a file that changed starts its settle time anew, one that is
// gone leaves the queue.
//
// After its intake a file leaves the queue (stored, or taken by another), or stays:
// - refused for what it holds: passed over until a look finds another version of it;
// - postponed (its surroundings failed): due again at the time given, whatever looks find.
//
// Due files come in an order of their own per queue (a hash of the name with a seed), so that
// several services on one directory start at different files and seldom reach for the same one.
// Times given to the queue are the monotonic clock's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quandrel::apps {

// One version of a file: what a look at it sees.
struct FileVersion {
    int64_t size = 0;
    int64_t modifiedNs = 0;  // since the epoch
    int64_t changedNs = 0;   // the inode's change time: also moves when the times are put back
    ino_t inode = 0;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// The version of the regular file at `path`; nullopt when there is none (gone, a directory, a
// symbolic link).
std::optional<FileVersion> versionOf(const std::string& path);

class SettleQueue {
  public:
    using Clock = std::chrono::steady_clock;

    SettleQueue(std::string directory, Clock::duration settle, uint64_t seed);

    // A name the directory holds, as a listing or an event of a finished write (closed after
    // writing, moved in) tells it: looked at now. `closed` ends a write events showed.
    void notice(const std::string& name, Clock::time_point now, bool closed = false);
    // Events showed the file being written: it waits for its close.
    void writing(const std::string& name);
    // Events showed the file leave (deleted, moved away).
    void gone(const std::string& name);
    // Events may have been lost: no file is taken to be in writing any longer, and each is
    // looked at again.
    void forgetWriters(Clock::time_point now);
    // A listing found exactly these names: every other one left the directory.
    void keepOnly(const std::vector<std::string>& names);

    // The names due at `now`, in the queue's order; each is looked at again first.
    std::vector<std::string> due(Clock::time_point now);
    // When the next file may fall due; nullopt when none will without news.
    std::optional<Clock::time_point> nextDue() const;

    // After the intake of a due file.
    void finished(const std::string& name);
    void refused(const std::string& name);
    void postpone(const std::string& name, Clock::time_point until);

    // Files that wait to be taken (settling, being written, postponed); refused ones do not.
    size_t waiting() const;

  private:
    enum class State { Settling, Writing, Refused, Postponed };
    struct Entry {
        State state = State::Settling;
        FileVersion version;
        Clock::time_point dueAt;  // Settling and Postponed
    };

    // Looks at the file again; false when it is gone.
    bool look(const std::string& name, Entry& entry, Clock::time_point now);
    // Settling from `now`, a look having found the entry's version.
    void settleFrom(Entry& entry, Clock::time_point now) const;
    uint64_t rank(const std::string& name) const;

    std::string directory_;
    Clock::duration settle_;
    uint64_t seed_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace quandrel::apps
