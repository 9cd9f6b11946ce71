/*
 * Blocks the three signals and collects them through a signalfd, which needs them blocked to
 * receive them; the destructor puts the earlier mask back.
 */
#include "stop_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <system_error>

namespace quandrel::apps {

StopSignals::StopSignals() {
    sigset_t stop;
    ::sigemptyset(&stop);
    ::sigaddset(&stop, SIGTERM);
    ::sigaddset(&stop, SIGINT);
    ::sigaddset(&stop, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &stop, &previous_);
    fd_ = ::signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "signalfd");
}

StopSignals::~StopSignals() {
    ::close(fd_);
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

bool StopSignals::requested() {
    signalfd_siginfo info;
    // The descriptor does not block: once it is drained, read() fails and the loop ends.
    while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGHUP)
            reopen_ = true;
        else
            requested_ = true;
    }
    return requested_;
}

bool StopSignals::reopenAsked() {
    // Drains the descriptor first; a stop met here is kept for later calls.
    requested();
    const bool asked = reopen_;
    reopen_ = false;
    return asked;
}

}  // namespace quandrel::apps
