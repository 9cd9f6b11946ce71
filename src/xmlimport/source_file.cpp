#include "xmlimport/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <tuple>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "dbase/engine_failures.h"
#include "xmlimport/descriptor.h"

namespace quandrel::xmlimport {

using fileutil::FailedOn;

void failOnSystemError(int error, FailedOn subject) {
    if (error == ENOSPC || error == EDQUOT)
        raise(failures::kDiskFull);
    fileutil::raiseSystemFailure(std::error_code(error, std::generic_category()), subject);
}

namespace {

// Reads with `read` (a read(2) at `done` bytes in) until `size` bytes are in `buffer` or the
// file ends.
template <typename Read>
std::size_t readUntilFull(char* buffer, std::size_t size, const Read& read) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(buffer + done, size - done, done);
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

}  // namespace

std::size_t readFullyAt(int fd, char* buffer, std::size_t size, uint64_t offset) {
    return readUntilFull(buffer, size, [&](char* into, std::size_t count, std::size_t done) {
        return ::pread(fd, into, count, static_cast<off_t>(offset + done));
    });
}

std::size_t readFully(int fd, char* buffer, std::size_t size) {
    return readUntilFull(buffer, size, [&](char* into, std::size_t count, std::size_t) {
        return ::read(fd, into, count);
    });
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
    source.descriptor = std::make_shared<Descriptor>(fd.release());
    source.device = info.st_dev;
    source.inode = info.st_ino;
    source.permissions = info.st_mode & 0777;
    // To its end, also what a file that grew meanwhile has more.
    std::tie(source.size, source.hash) = lengthAndHashOf(source.descriptor->get());
    // The times after the read: a write during it shows in them.
    if (::fstat(source.descriptor->get(), &info) != 0)
        failOnSystemError(errno, FailedOn::File);
    source.modifiedNs = nanosecondsOf(info.st_mtim);
    source.changedNs = nanosecondsOf(info.st_ctim);
    return source;
}

namespace {

// The buffer pieces are read into, made once per thread and never cleared: a small file costs
// no more than its own bytes. A visitor must not read again itself.
char* pieceBuffer() {
    thread_local const std::unique_ptr<char[]> buffer =
        std::make_unique_for_overwrite<char[]>(kReadPiece);
    return buffer.get();
}

// One piece from `offset` on, as much as the file holds up to kReadPiece.
std::string_view readPiece(int fd, uint64_t offset) {
    char* const piece = pieceBuffer();
    const std::size_t n = readFullyAt(fd, piece, kReadPiece, offset);
    return {piece, n};
}

uint64_t readFrom(int fd, const std::function<void(std::string_view)>& visit) {
    uint64_t offset = 0;
    for (;;) {
        const std::string_view piece = readPiece(fd, offset);
        if (!piece.empty())
            visit(piece);
        offset += piece.size();
        // A piece short of full met the file's end already: no read more to see it again.
        if (piece.size() < kReadPiece)
            return offset;
    }
}

// The hash's state in place (inlined, its layout is known here): a file's readings allocate
// nothing of their own.
class Xxh3 {
  public:
    Xxh3() {
        XXH3_INITSTATE(&state_);
        XXH3_64bits_reset(&state_);
    }
    void add(std::string_view bytes) { XXH3_64bits_update(&state_, bytes.data(), bytes.size()); }
    uint64_t digest() const { return XXH3_64bits_digest(&state_); }

  private:
    XXH3_state_t state_;
};

}  // namespace

std::string readHead(const SourceFile& source) {
    return std::string(readPiece(source.descriptor->get(), 0));
}

uint64_t readAgain(const SourceFile& source, const std::function<void(std::string_view)>& visit) {
    return readFrom(source.descriptor->get(), visit);
}

void readAgainUnchanged(const SourceFile& source,
                        const std::function<void(std::string_view)>& visit) {
    Xxh3 hash;
    const uint64_t size = readAgain(source, [&](std::string_view piece) {
        hash.add(piece);
        visit(piece);
    });
    checkAsRead(source, size, hash.digest());
}

void checkAsRead(const SourceFile& source, uint64_t size, uint64_t hash) {
    if (size != source.size || hash != source.hash) {
        throw dbase::failures::TransactionRetry(
            "LeesXML", "het bestand is veranderd terwijl het werd gelezen");
    }
}

std::pair<uint64_t, uint64_t> lengthAndHashOf(int fd) {
    Xxh3 hash;
    const uint64_t size = readFrom(fd, [&](std::string_view piece) { hash.add(piece); });
    return {size, hash.digest()};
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
