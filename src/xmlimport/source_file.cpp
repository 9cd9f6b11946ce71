#include "xmlimport/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "fileutil/system_failure.h"

namespace quandrel::xmlimport {
namespace {

using fileutil::FailedOn;

[[noreturn]] void fail(int error, FailedOn subject) {
    if (error == ENOSPC || error == EDQUOT)
        raise(failures::kDiskFull);
    fileutil::raiseSystemFailure(std::error_code(error, std::generic_category()), subject);
}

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
    // Closes now, so that a failure of the close is seen.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

void writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, FailedOn::File);
        }
        done += static_cast<size_t>(n);
    }
}

// Writes `bytes` to the file `name`, flushes it and closes it, so that a failure of any step
// is seen; a file that a failure leaves is removed. With `mustBeNew`, answers false and touches
// nothing when a file of that name exists; otherwise replaces its contents. Never follows a link.
bool writeFlushedFile(const std::string& name, bool mustBeNew, const std::string& bytes) {
    Descriptor fd(
        ::open(name.c_str(),
               O_WRONLY | O_CREAT | (mustBeNew ? O_EXCL : O_TRUNC) | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd.get() < 0 && mustBeNew && errno == EEXIST)
        return false;
    if (fd.get() < 0)
        fail(errno, errno == ENOENT ? FailedOn::Directory : FailedOn::File);
    try {
        writeAll(fd.get(), bytes);
        if (::fsync(fd.get()) != 0)
            fail(errno, FailedOn::File);
        if (fd.close() != 0)
            fail(errno, FailedOn::File);
    } catch (...) {
        ::unlink(name.c_str());
        throw;
    }
    return true;
}

}  // namespace

std::string readSourceFile(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        raise(failures::kBadFileName);
    // Without waiting: opening a named pipe would otherwise block until something writes to it.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        fail(errno, FailedOn::File);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fail(errno, FailedOn::File);
    if (!S_ISREG(info.st_mode))
        raise(failures::kPathFileAccess);
    // Read into a buffer of the file's size, with room for the few characters that become two
    // or three bytes when the text is decoded in it; and what a file that grew meanwhile has
    // more through a small one: a large file is never copied to grow its buffer.
    const auto size = static_cast<size_t>(info.st_size);
    std::string bytes;
    bytes.reserve(size + size / 16 + 4096);
    bytes.resize(size);
    auto readInto = [&fd](char* buffer, size_t size) {
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, size);
            if (n >= 0)
                return static_cast<size_t>(n);
            if (errno != EINTR)
                fail(errno, FailedOn::File);
        }
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t n = readInto(bytes.data() + done, bytes.size() - done);
        if (n == 0)
            break;
        done += n;
    }
    bytes.resize(done);
    char more[65536];
    while (const size_t n = readInto(more, sizeof more))
        bytes.append(more, n);
    return bytes;
}

void writeProcessedCopy(const std::string& path, const std::string& bytes) {
    if (path.find('\0') != std::string::npos)
        raise(failures::kBadFileName);
    const std::filesystem::path target(path);
    // A new copy is written in place: cut short by a crash, it stays only beside its source,
    // and the next intake of that source writes it whole. Its directory's flush then costs next
    // to nothing, as no rename has changed the directory.
    if (!writeFlushedFile(path, true, bytes)) {
        // A copy that exists (a file stored again, or finished after a crash) is replaced so
        // that a crash leaves the old one or the new one: through one temporary name per copy,
        // which a run killed while writing leaves at most once and the next write replaces.
        const std::string temporary =
            (target.parent_path() / ("." + target.filename().string() + ".quandrel-tmp")).string();
        writeFlushedFile(temporary, false, bytes);
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            const int error = errno;
            ::unlink(temporary.c_str());
            fail(error, FailedOn::File);
        }
    }
    flushDirectory(target.parent_path());
}

void deleteSourceFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0)
        fail(errno, FailedOn::File);
}

void flushDirectory(const std::filesystem::path& directory) {
    Descriptor dir(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0)
        fail(errno, FailedOn::Directory);
}

}  // namespace quandrel::xmlimport
