#include "xmlimport/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "xmlimport/descriptor.h"

namespace quandrel::xmlimport {

using fileutil::FailedOn;

void failOnSystemError(int error, FailedOn subject) {
    if (error == ENOSPC || error == EDQUOT)
        raise(failures::kDiskFull);
    fileutil::raiseSystemFailure(std::error_code(error, std::generic_category()), subject);
}

std::size_t readFully(int fd, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failOnSystemError(errno, FailedOn::File);
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

SourceFile readSourceFile(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        raise(failures::kBadFileName);
    // Without waiting: opening a named pipe would otherwise block until something writes to it.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (fd.get() < 0 && errno == ELOOP) {
        throw Failure(failures::kPathFileAccess,
                      "Het bestand is een symbolische koppeling en wordt niet verwerkt: lever het "
                      "bestand zelf aan");
    }
    if (fd.get() < 0)
        failOnSystemError(errno, FailedOn::File);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        failOnSystemError(errno, FailedOn::File);
    if (!S_ISREG(info.st_mode))
        raise(failures::kPathFileAccess);
    SourceFile source;
    source.device = info.st_dev;
    source.inode = info.st_ino;
    source.permissions = info.st_mode & 0777;
    // Read into a buffer of the file's size, with room for the few characters that become two
    // or three bytes when the text is decoded in it; and what a file that grew meanwhile has
    // more through a small one: a large file is never copied to grow its buffer.
    const auto size = static_cast<size_t>(info.st_size);
    std::string& bytes = source.bytes;
    bytes.reserve(size + size / 16 + 4096);
    bytes.resize(size);
    bytes.resize(readFully(fd.get(), bytes.data(), bytes.size()));
    char more[65536];
    while (const size_t n = readFully(fd.get(), more, sizeof more))
        bytes.append(more, n);
    // The times after the read: a write during it shows in them.
    if (::fstat(fd.get(), &info) != 0)
        failOnSystemError(errno, FailedOn::File);
    source.modifiedNs = nanosecondsOf(info.st_mtim);
    source.changedNs = nanosecondsOf(info.st_ctim);
    return source;
}

int64_t nanosecondsOf(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

void flushDirectory(const std::filesystem::path& directory) {
    Descriptor dir(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0)
        failOnSystemError(errno, FailedOn::Directory);
}

}  // namespace quandrel::xmlimport
