/*
 * Takes the capabilities that bypass file permission checks out of the thread's effective set and
 * puts the saved sets back on destruction. The permitted set is left alone, because only a
 * permitted capability can be made effective again.
 */
#include "support/access_guard.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>

namespace quandrel::testing {
namespace {

__user_cap_header_struct header() {
    return {_LINUX_CAPABILITY_VERSION_3, 0};  // pid 0: this thread
}

}  // namespace

PermissionsEnforced::PermissionsEnforced() {
    auto h = header();
    if (syscall(SYS_capget, &h, saved_) != 0)
        throw std::runtime_error("capget failed");
    // Version 3 of the interface spreads the capabilities over two 32-bit words. The three cleared
    // here have numbers below 32, so only word 0 changes.
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &=
        ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    if (syscall(SYS_capset, &h, reduced) != 0)
        throw std::runtime_error("capset failed");
}

PermissionsEnforced::~PermissionsEnforced() {
    auto h = header();
    syscall(SYS_capset, &h, saved_);
}

}  // namespace quandrel::testing
