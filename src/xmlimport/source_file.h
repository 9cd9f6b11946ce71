// The source file of the intake: read whole, and taken away once it is stored
// (source_removal.h).
//
// Failures are the file system's (53 file not found, 75 access, 76 path not found, 61 disk
// full), carried by quandrel::Failure.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace quandrel::xmlimport {

// A source as it was read.
struct SourceFile {
    std::string bytes;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t permissions = 0;  // the permission bits, which its processed copy keeps
    // The times of the last content and inode change, in nanoseconds since the epoch, as the
    // descriptor that was read showed them once it was read.
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
};

// All bytes of the file at `path`, which must be a regular file: a symbolic link is refused (75)
// and left alone, since a link could make a copy of any file the reader may read; so is a
// directory, a named pipe or a device. A missing or unreadable file fails.
SourceFile readSourceFile(const std::string& path);

// A file time in nanoseconds since the epoch.
int64_t nanosecondsOf(const timespec& time);

// Flushes the directory, so that the names made and deleted in it are on disk.
void flushDirectory(const std::filesystem::path& directory);

}  // namespace quandrel::xmlimport
