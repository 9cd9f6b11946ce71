// What the intake's file work shares: a descriptor that closes itself, and system errors as
// failures.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "fileutil/system_failure.h"

namespace quandrel::xmlimport {

// Closes the descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over to the caller, who closes it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now, so that a failure of the close is seen.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

// Reads until `size` bytes are in `buffer` or the file ends, and answers how many were read.
// Throws the failure of a read that fails.
std::size_t readFully(int fd, char* buffer, std::size_t size);
// The same from `offset` on, leaving the descriptor's own offset alone.
std::size_t readFullyAt(int fd, char* buffer, std::size_t size, uint64_t offset);

// Throws the failure of the system error `error` (an errno value): 61 for a full disk or quota,
// else the file system's failure of a file or a directory.
[[noreturn]] void failOnSystemError(int error, fileutil::FailedOn subject);

}  // namespace quandrel::xmlimport
