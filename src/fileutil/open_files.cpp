/*
 * Keeps a fixed table of POSIX descriptors behind small numbers, one table per thread. An open
 * tries one or more sets of flags and records the access it really got; later calls look the
 * number up, check its kind and access, and only then touch the descriptor. Sequential reading
 * passes through a buffer in the entry, while binary reads and writes carry their own offset and
 * leave the file position alone. System errors become Failures on the way out.
 */
#include "fileutil/open_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "fileutil/system_failure.h"

namespace quandrel::fileutil {
namespace {

// "Bad file mode": an operation the file's open kind does not allow.
constexpr int32_t kBadFileMode = 54;
constexpr size_t kReadChunk = 64 * 1024;
// O_CLOEXEC keeps the descriptors from programs started with exec; O_NOCTTY keeps an opened
// terminal from becoming the controlling one.
constexpr int kCommonFlags = O_CLOEXEC | O_NOCTTY;

[[noreturn]] void raiseErrno(int error) {
    raiseSystemFailure(std::error_code(error, std::generic_category()), FailedOn::File);
}

[[noreturn]] void raiseBadFileMode() {
    throw Failure(kBadFileMode,
                  "Onjuiste bestandsmodus: het bestand is niet zo geopend dat dit kan", "Quandrel");
}

bool isBinary(OpenKind kind) {
    return kind == OpenKind::Binary || kind == OpenKind::BinaryWriteOnly ||
           kind == OpenKind::BinaryReadOnlyShared;
}

// The open flags to try, in order; a binary open falls back when access is refused.
std::vector<int> flagsToTry(OpenKind kind) {
    switch (kind) {
        case OpenKind::SequentialInput:
        case OpenKind::SequentialInputShared:
            return {O_RDONLY};
        case OpenKind::SequentialOutput:
            return {O_WRONLY | O_CREAT | O_TRUNC};
        case OpenKind::Append:
            return {O_WRONLY | O_CREAT | O_APPEND};
        case OpenKind::Binary:
            // The fallbacks leave out O_CREAT: they serve a file that is there but refuses
            // read-write access, and do not make a new one.
            return {O_RDWR | O_CREAT, O_RDONLY, O_WRONLY};
        case OpenKind::BinaryWriteOnly:
            return {O_WRONLY | O_CREAT};
        case OpenKind::BinaryReadOnlyShared:
            return {O_RDONLY | O_CREAT};
    }
    return {O_RDONLY};
}

bool refusesAccess(int error) {
    // EROFS belongs here because a file on a read-only file system can still be opened for
    // reading.
    return error == EACCES || error == EPERM || error == EROFS;
}

bool isDirectory(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A missing entry is a missing file when its directory is there, a missing path otherwise;
// an open that creates the file can only miss its directory.
[[noreturn]] void raiseOpenFailure(int error, const std::string& path, bool creates) {
    // For "data/x.txt" that must exist, the answer is a missing file when "data" is a directory
    // and a missing path when it is not. A bare name has no parent part, so the current directory
    // is tested.
    if (error == ENOENT) {
        std::filesystem::path directory = std::filesystem::path(path).parent_path();
        if (directory.empty())
            directory = ".";
        raise(!creates && isDirectory(directory) ? failures::kFileNotFound
                                                 : failures::kPathNotFound);
    }
    raiseErrno(error);
}

int openDescriptor(const std::string& path, OpenKind kind, int& accessMode) {
    int firstError = 0;
    bool firstCreates = false;
    for (const int flags : flagsToTry(kind)) {
        const int descriptor = ::open(path.c_str(), flags | kCommonFlags, 0666);
        if (descriptor >= 0) {
            accessMode = flags & O_ACCMODE;
            return descriptor;
        }
        // The first error is the one reported. For a missing file in a directory that may not be
        // written, the creating try is refused and the read-only fallback then finds nothing; the
        // caller should hear of the refusal.
        if (firstError == 0) {
            firstError = errno;
            firstCreates = (flags & O_CREAT) != 0;
        }
        if (!refusesAccess(errno))
            break;
    }
    raiseOpenFailure(firstError, path, firstCreates);
}

// Repeats until the system has taken all the bytes, since one call may take fewer: if 6 of 10 go
// out, the other 4 follow, at offset + 6 when positioned. Without `positioned` the offset is
// ignored and the descriptor's own position counts.
void writeAll(int descriptor, std::string_view bytes, int64_t offset, bool positioned) {
    while (!bytes.empty()) {
        const ssize_t written = positioned
                                    ? ::pwrite(descriptor, bytes.data(), bytes.size(), offset)
                                    : ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            raiseErrno(errno);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
        offset += written;
    }
}

}  // namespace

OpenFiles::~OpenFiles() {
    for (Entry& file : entries_) {
        // Errors are ignored here, as a destructor must not throw.
        if (file.descriptor >= 0)
            ::close(file.descriptor);
    }
}

int16_t OpenFiles::lowestFree() const {
    for (int16_t number = kFirstNumber; number <= kLastNumber; ++number) {
        if (entries_[number - 1].descriptor < 0)
            return number;
    }
    raise(failures::kTooManyFiles);
}

void OpenFiles::open(int16_t number, const std::string& path, OpenKind kind) {
    if (number < kFirstNumber || number > kLastNumber)
        raise(failures::kBadFileName);
    Entry& file = entries_[number - 1];
    if (file.descriptor >= 0)
        raise(failures::kFileAlreadyOpen);
    // c_str() would end at a NUL byte, so such a name would open a different, shorter path.
    if (path.empty() || path.find('\0') != std::string::npos)
        raise(failures::kBadFileName);

    int accessMode = O_RDONLY;
    const int descriptor = openDescriptor(path, kind, accessMode);
    struct stat status {};
    // A read-only open of a directory succeeds on POSIX, so the kind of file is checked
    // afterwards. The entry is still untouched here, which leaves the number free when this fails.
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        raise(failures::kPathFileAccess);  // a directory is no file to open
    }
    file = Entry{};
    file.descriptor = descriptor;
    file.kind = kind;
    // Taken from the flags that worked, not from the kind, so that a binary open that fell back
    // refuses the other direction later.
    file.readable = accessMode == O_RDONLY || accessMode == O_RDWR;
    file.writable = accessMode == O_WRONLY || accessMode == O_RDWR;
}

void OpenFiles::close(int16_t number) {
    if (!isOpen(number))
        return;
    Entry& file = entries_[number - 1];
    const int descriptor = file.descriptor;
    // Cleared before closing, so a failure cannot leave the entry holding a descriptor that the
    // system may since have given to another file.
    file = Entry{};
    if (::close(descriptor) != 0 && errno != EINTR)
        raiseErrno(errno);
}

void OpenFiles::closeAll() {
    for (int16_t number = kFirstNumber; number <= kLastNumber; ++number)
        close(number);
}

bool OpenFiles::isOpen(int16_t number) const {
    return number >= kFirstNumber && number <= kLastNumber && entries_[number - 1].descriptor >= 0;
}

std::optional<std::string> OpenFiles::readLine(int16_t number) {
    Entry& file = sequential(number, false);
    // Marks how far the buffer holds no line end, so a long line is not searched from its start
    // after each read.
    size_t scanned = 0;
    for (;;) {
        const size_t end = file.readAhead.find_first_of("\r\n", scanned);
        if (end != std::string::npos) {
            // A CR at the end of what was read may be the first half of CR LF.
            if (file.readAhead[end] == '\r' && end + 1 == file.readAhead.size() &&
                fillReadAhead(file)) {
                // Looks at the CR again now that the byte after it is known. With "ab" CR in the
                // buffer and LF "cd" read next, the line is "ab", four bytes go, and "cd" stays.
                // At the end of the file the CR alone ends the line.
                scanned = end;
                continue;
            }
            std::string line = file.readAhead.substr(0, end);
            const bool crLf = file.readAhead[end] == '\r' && end + 1 < file.readAhead.size() &&
                              file.readAhead[end + 1] == '\n';
            file.readAhead.erase(0, end + (crLf ? 2 : 1));
            return line;
        }
        scanned = file.readAhead.size();
        if (!fillReadAhead(file)) {
            if (file.readAhead.empty())
                return std::nullopt;
            // A last line without a line end is still handed out; it empties the buffer, so the
            // next call gives nullopt. A file that ends in a line end gives no extra empty line.
            return std::exchange(file.readAhead, std::string());
        }
    }
}

// Starts with the bytes that readLine had read ahead but not handed out, then reads until the end
// of the file.
std::string OpenFiles::readRest(int16_t number) {
    Entry& file = sequential(number, false);
    while (fillReadAhead(file)) {
    }
    return std::exchange(file.readAhead, std::string());
}

void OpenFiles::write(int16_t number, std::string_view bytes) {
    writeAll(sequential(number, true).descriptor, bytes, 0, false);
}

// Asks the system for the size and does not check the kind, so it serves sequential files too.
int64_t OpenFiles::length(int16_t number) const {
    struct stat status {};
    if (::fstat(entry(number).descriptor, &status) != 0)
        raiseErrno(errno);
    return status.st_size;
}

std::string OpenFiles::readAt(int16_t number, int64_t offset, int64_t count) {
    const Entry& file = binary(number, false);
    if (offset < 0 || count < 0)
        raise(failures::kInvalidProcedureCall);
    std::string bytes;
    char chunk[kReadChunk];
    // The result grows with what is read, not with `count`, so a large count on a small file costs
    // little. Asking for 100000 bytes takes a chunk of up to 65536 and then the rest; a short read
    // just leads to another round.
    while (static_cast<int64_t>(bytes.size()) < count) {
        const size_t wanted =
            std::min(kReadChunk, static_cast<size_t>(count - static_cast<int64_t>(bytes.size())));
        const ssize_t got =
            ::pread(file.descriptor, chunk, wanted, offset + static_cast<int64_t>(bytes.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            raiseErrno(errno);
        }
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
}

// Writing beyond the end lengthens the file, and the gap reads as zero bytes.
void OpenFiles::writeAt(int16_t number, int64_t offset, std::string_view bytes) {
    const Entry& file = binary(number, true);
    if (offset < 0)
        raise(failures::kInvalidProcedureCall);
    writeAll(file.descriptor, bytes, offset, true);
}

OpenFiles::Entry& OpenFiles::entry(int16_t number) {
    if (!isOpen(number))
        raise(failures::kBadFileName);
    return entries_[number - 1];
}

const OpenFiles::Entry& OpenFiles::entry(int16_t number) const {
    if (!isOpen(number))
        raise(failures::kBadFileName);
    return entries_[number - 1];
}

// The number is checked first, so one that is not open gives 52 and not 54.
OpenFiles::Entry& OpenFiles::sequential(int16_t number, bool forWriting) {
    Entry& file = entry(number);
    if (isBinary(file.kind) || (forWriting ? !file.writable : !file.readable))
        raiseBadFileMode();
    return file;
}

OpenFiles::Entry& OpenFiles::binary(int16_t number, bool forWriting) {
    Entry& file = entry(number);
    // The kind decides before the access: writing under the read-only kind is a bad mode (54),
    // whatever the descriptor allows.
    if (!isBinary(file.kind) ||
        file.kind == (forWriting ? OpenKind::BinaryReadOnlyShared : OpenKind::BinaryWriteOnly))
        raiseBadFileMode();
    // A binary open that fell back to one direction has no access for the other.
    if (forWriting ? !file.writable : !file.readable)
        raise(failures::kPathFileAccess);
    return file;
}

// Adds one chunk at most to the buffer and answers false only at the end of the file. Text already
// in the buffer stays in front, which readLine relies on for lines that span chunks.
bool OpenFiles::fillReadAhead(Entry& file) {
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t got = ::read(file.descriptor, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            raiseErrno(errno);
        }
        file.readAhead.append(chunk, static_cast<size_t>(got));
        return got > 0;
    }
}

namespace {

// Holds the pointer for openFiles and resetOpenFiles alike, so that both work on the same table.
std::unique_ptr<OpenFiles>& current() {
    thread_local std::unique_ptr<OpenFiles> table;
    return table;
}

}  // namespace

OpenFiles& openFiles() {
    std::unique_ptr<OpenFiles>& table = current();
    if (!table)
        table = std::make_unique<OpenFiles>();
    return *table;
}

void resetOpenFiles() {
    // Destroying the table closes its descriptors. References taken from openFiles before this are
    // no longer valid; the next call there starts an empty table.
    current().reset();
}

}  // namespace quandrel::fileutil
