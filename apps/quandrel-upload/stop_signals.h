// SIGTERM and SIGINT as a service hears them: not at once, but as a descriptor to wait on
// between files. While one lives the two signals are blocked, so that neither cuts a file's
// intake short; the service looks at `requested()` between files and while it waits.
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

  private:
    int fd_ = -1;
    sigset_t previous_{};
    bool requested_ = false;
};

}  // namespace quandrel::apps
