/*
 * Keeps the process alive when a standard stream is closed and lets lost output show in the exit
 * status. guardStandardStreams prepares the descriptors at the start; at the end withOutputStatus
 * asks outputLost, which combines the state of the streams with the flag noteLostOutput sets.
 */
#include "output_guard.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "exit_status.h"

namespace quandrel::apps {
namespace {

bool lost = false;

}  // namespace

void guardStandardStreams() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        // open takes the lowest free number, which is this one: the lower ones are open by now.
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", O_RDONLY);
    }
}

void noteLostOutput(const std::string& what) {
    lost = true;
    std::cerr << "quandrel-upload: " << what << "\n";
}

bool outputLost() {
    // Flush first: text still in a buffer has not failed yet, so the checks below would miss it.
    std::cout.flush();
    std::cerr.flush();
    const bool stdoutFailed = std::fflush(stdout) != 0 || std::ferror(stdout);
    const bool stderrFailed = std::fflush(stderr) != 0 || std::ferror(stderr);
    return lost || stdoutFailed || stderrFailed || std::cout.fail() || std::cerr.fail();
}

int withOutputStatus(int status) {
    if (status == kUsageOrDatabase)
        return status;
    return outputLost() ? status + kOutputLost : status;
}

}  // namespace quandrel::apps
