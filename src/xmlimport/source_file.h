// The file work of the intake: read a source whole, write its processed copy so that it is on
// disk before anything else happens, and delete the source.
//
// Failures are those of the original platform (53 file not found, 75 access, 76 path not
// found, 61 disk full), carried by quandrel::Failure.
#pragma once

#include <filesystem>
#include <string>

namespace quandrel::xmlimport {

// All bytes of the file. A missing or unreadable file fails, and so does anything that is not a
// regular file (a directory, a named pipe, a device).
std::string readSourceFile(const std::string& path);

// Writes `bytes` to `path`, replacing any file of that name, and flushes the file and its
// directory, so that the copy is complete on disk before the source can go. A new copy is
// written in place: a write that fails leaves no file, and a crash during the write can leave
// part of one, while the source is still in place to be taken in and copied again. A copy that
// exists is replaced through a temporary file beside it (".NAME.quandrel-tmp"), flushed and
// renamed over it: a crash leaves the old copy or the new one. The directory must exist already.
void writeProcessedCopy(const std::string& path, const std::string& bytes);

// Deletes the source file. The deletion reaches the disk when its directory is flushed.
void deleteSourceFile(const std::string& path);

// Flushes the directory, so that the names made and deleted in it are on disk.
void flushDirectory(const std::filesystem::path& directory);

}  // namespace quandrel::xmlimport
