// SIGTERM and SIGINT as a service hears them: not at once, but as a descriptor to wait on
// between files. While one lives the two signals are blocked, so that neither cuts a file's
// intake short; the service looks at `requested()` between files and while it waits.
// SIGHUP comes the same way and asks the service to reopen the files it appends to (after
// logrotate moved them); `reopenAsked()` tells it once per SIGHUP.
#pragma once

#include <signal.h>

namespace quandrel::apps {

class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Becomes readable when a stop was asked.
    int descriptor() const { return fd_; }
    // Whether a stop was asked (taken from the descriptor without waiting); stays true.
    bool requested();
    // Whether a SIGHUP came since the last call (read along with the stop signals).
    bool reopenAsked();

  private:
    int fd_ = -1;
    sigset_t previous_{};
    bool requested_ = false;
    bool reopen_ = false;
};

}  // namespace quandrel::apps
