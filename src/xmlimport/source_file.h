// The source file of the intake: read once through a small buffer for its length and hash, kept
// open for what reads it again (its processed copy, its text), and taken away once it is stored
// (source_removal.h). Nothing holds all of its bytes, so a file of any size takes the same
// memory.
//
// Failures are the file system's (53 file not found, 75 access, 76 path not found, 61 disk
// full), carried by quandrel::Failure.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "xmlimport/descriptor.h"

namespace quandrel::xmlimport {

// A source as it was read.
struct SourceFile {
    std::shared_ptr<Descriptor> descriptor;  // open for reading
    uint64_t size = 0;                       // the bytes read
    uint64_t hash = 0;                       // their 64-bit XXH3 hash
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

// The bytes of the source as they are now, from the first, handed to `visit` piece by piece in
// order (each piece at most `kReadPiece` bytes); answers how many there were. Throws the failure
// of a read that fails.
inline constexpr std::size_t kReadPiece = std::size_t{1} << 20;
uint64_t readAgain(const SourceFile& source, const std::function<void(std::string_view)>& visit);

// The first piece of the source as readAgain hands it.
std::string readHead(const SourceFile& source);

// readAgain, and then the check that the bytes were those read first (length and hash): for what
// must hold exactly the version stored. A source changed meanwhile throws
// dbase::failures::TransactionRetry, so that the intake rolls the file back and reads it anew.
void readAgainUnchanged(const SourceFile& source,
                        const std::function<void(std::string_view)>& visit);
// The same check for bytes of length `size` and hash `hash` read again otherwise.
void checkAsRead(const SourceFile& source, uint64_t size, uint64_t hash);

// The length and 64-bit XXH3 hash of the bytes of the open file `fd`, from its first.
std::pair<uint64_t, uint64_t> lengthAndHashOf(int fd);

// A file time in nanoseconds since the epoch.
int64_t nanosecondsOf(const timespec& time);

// Flushes the directory, so that the names made and deleted in it are on disk.
void flushDirectory(const std::filesystem::path& directory);

}  // namespace quandrel::xmlimport
