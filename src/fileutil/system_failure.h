// System errors of the file system, as the failure numbers hosts and logs know: 52 bad file
// name, 53 file not found, 67 too many files, 75 path/file access, 76 path not found.
#pragma once

#include <cstdint>
#include <system_error>

namespace quandrel::fileutil {

// What a call was working on when it failed: a missing file and a missing directory carry
// different numbers.
enum class FailedOn { File, Directory };

// The failure number of a system error. A name the system refuses (too long, invalid) is 52;
// a missing entry is 53 for a file and 76 for a directory; a component that is no directory is
// 76; refused access (permissions, busy, read-only file system) and anything else is 75.
int32_t failureNumberOf(const std::error_code& error, FailedOn subject);

// Throws the Failure with that number and its standard description.
[[noreturn]] void raiseSystemFailure(const std::error_code& error, FailedOn subject);

}  // namespace quandrel::fileutil
