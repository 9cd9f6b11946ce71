/*
 * Moves the calling thread into a new network namespace and back, holding a descriptor of the old
 * one as the way home. The availability check tries the same unshare in a forked child, so asking
 * leaves the caller's network as it was.
 */
#include "support/own_network.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/upload_program.h"

namespace quandrel::testing {

std::string OwnNetwork::whyUnavailable() {
    if (::geteuid() != 0)
        return "a network of the test's own needs root";
    if (std::system("command -v ip >/dev/null 2>&1") != 0)
        return "the ip command is not installed";
    // A container may refuse new namespaces even to root: tried in a child, which ends with it.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWNET) == 0 ? 0 : 1);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return "no network namespace can be made here";
    return {};
}

// Opened before unshare, since afterwards this entry names the new namespace; by thread, because
// unshare moves only the calling one.
OwnNetwork::OwnNetwork(const std::string& address)
    : original_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
    if (original_ < 0)
        throw std::runtime_error("cannot open the test's network namespace");
    if (::unshare(CLONE_NEWNET) != 0) {
        ::close(original_);
        throw std::runtime_error("cannot make a network namespace");
    }
    // A new namespace starts with its loopback down. On failure the return is made here, as no
    // destructor runs for a throwing constructor.
    if (std::system(("ip link set lo up && ip addr add " + shellQuoted(address + "/32") + " dev lo")
                        .c_str()) != 0) {
        ::setns(original_, CLONE_NEWNET);
        ::close(original_);
        throw std::runtime_error("cannot put " + address + " on the loopback");
    }
}

OwnNetwork::~OwnNetwork() {
    ::setns(original_, CLONE_NEWNET);
    ::close(original_);
}

}  // namespace quandrel::testing
