// The received directory as a service watches it: which names it takes, the kernel's events of
// files finishing and leaving (inotify), and a full listing for what events cannot tell (a
// network share sends none; a full event queue loses some).
//
// Taken: names that end in ".xml" (in any case, as `run` lists them). Passed over: names that
// start with a dot or end in ".tmp" or ".part", the forms under which senders write a file
// before renaming it into place.
//
// Events: a file closed after writing (IN_CLOSE_WRITE) or moved in (IN_MOVED_TO) is finished;
// one written to (IN_MODIFY) is being written; one deleted or moved away is gone.
#pragma once

#include <string>
#include <vector>

namespace quandrel::apps {

// Whether a service takes a file of this name.
bool takesName(const std::string& name);

struct InboxEvent {
    enum class Kind {
        Finished,  // closed after writing, or moved in
        Writing,   // written to, still open
        Gone,      // deleted or moved away
        Lost,      // the event queue ran over: some events are missing
    };
    Kind kind;
    std::string name;  // empty for Lost
};

class InboxWatcher {
  public:
    // Starts watching `directory`. Without events (no inotify here, too many watches already) it
    // says so on standard error, once, and the listing alone finds the files.
    explicit InboxWatcher(std::string directory);
    ~InboxWatcher();
    InboxWatcher(const InboxWatcher&) = delete;
    InboxWatcher& operator=(const InboxWatcher&) = delete;

    // The descriptor to wait on for events; -1 without events.
    int descriptor() const { return fd_; }
    // The events that came, without waiting; only those of names the service takes.
    std::vector<InboxEvent> events();
    // Every entry the directory holds whose name the service takes, of whatever kind: the queue
    // takes the regular files, the others are told of (passed_over.h). Throws
    // std::system_error when the directory cannot be read.
    std::vector<std::string> list() const;

  private:
    std::string directory_;
    int fd_ = -1;
};

}  // namespace quandrel::apps
