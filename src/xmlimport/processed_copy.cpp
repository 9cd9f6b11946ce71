#include "xmlimport/processed_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "xmlimport/descriptor.h"
#include "xmlimport/private_name.h"

namespace quandrel::xmlimport {
namespace {

namespace fs = std::filesystem;
using fileutil::FailedOn;

void writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failOnSystemError(errno, FailedOn::File);
        }
        done += static_cast<size_t>(n);
    }
}

// Makes the file `name`, which must not exist, with the bytes of `source` (read again piece by
// piece, and checked to be the version read) and `permissions`, flushes it and closes it, so
// that a failure of any step is seen; a file that a failure leaves is removed. Answers the file
// open for reading, or nothing, having touched nothing, when something of that name exists, a
// link included.
std::unique_ptr<Descriptor> writeNewFile(const std::string& name, const SourceFile& source,
                                         mode_t permissions) {
    Descriptor fd(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0 && errno == EEXIST)
        return nullptr;
    if (fd.get() < 0)
        failOnSystemError(errno, errno == ENOENT ? FailedOn::Directory : FailedOn::File);
    try {
        // Set after the open, so that the creation mask cannot widen or narrow them.
        if (::fchmod(fd.get(), permissions) != 0)
            failOnSystemError(errno, FailedOn::File);
        readAgainUnchanged(source, [&](std::string_view piece) { writeAll(fd.get(), piece); });
        if (::fsync(fd.get()) != 0)
            failOnSystemError(errno, FailedOn::File);
        auto readable = std::make_unique<Descriptor>(::dup(fd.get()));
        if (readable->get() < 0 || fd.close() != 0)
            failOnSystemError(errno, FailedOn::File);
        return readable;
    } catch (...) {
        ::unlink(name.c_str());
        throw;
    }
}

// True when `name` is a file of its own (no link of any kind) that holds exactly the bytes of
// `source` (its length and hash): the
// temporary copy a run left when it was killed after its commit, before the rename. Kept, it
// stays whole while this run finishes the file; written again, a kill meanwhile would leave the
// stored file's copy nowhere whole. Answers it open for reading, or nothing.
std::unique_ptr<Descriptor> holdsAlready(const std::string& name, const SourceFile& source,
                                         mode_t permissions) {
    auto fd = std::make_unique<Descriptor>(
        ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (fd->get() < 0 || ::fstat(fd->get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_nlink != 1 || static_cast<uint64_t>(info.st_size) != source.size) {
        return nullptr;
    }
    try {
        if (lengthAndHashOf(fd->get()) != std::pair{source.size, source.hash})
            return nullptr;
    } catch (const Failure&) {
        return nullptr;  // unreadable: written afresh instead
    }
    // Flushed again: the run that wrote it may have been killed before its own flush.
    if (::fchmod(fd->get(), permissions) != 0 || ::fsync(fd->get()) != 0)
        return nullptr;
    return fd;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where a name is: the identity of its directory, links resolved, and the name in it; a few
// system calls, where resolving whole paths would cost one for each of their components.
struct Place {
    bool known = false;  // the directory exists
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;

    bool operator==(const Place& other) const {
        return known && other.known && device == other.device && inode == other.inode &&
               name == other.name;
    }
};

// The last component of a POSIX path, as path::filename() has it, without parsing the path.
std::string_view nameOf(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

Place placeOf(const std::string& path) {
    const fs::path file(path);
    const fs::path directory = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    struct stat info {};
    Place place;
    place.known = ::stat(directory.c_str(), &info) == 0;
    place.device = info.st_dev;
    place.inode = info.st_ino;
    place.name = nameOf(path);
    return place;
}

}  // namespace

ProcessedCopy::ProcessedCopy(std::string path, const SourceFile& source,
                             const std::vector<std::string>& protectedFiles)
    : path_(std::move(path)), source_(source) {
    if (path_.find('\0') != std::string::npos)
        raise(failures::kBadFileName);
    temporary_ = privateNameBeside(path_, kTemporaryCopySuffix);
    struct stat info {};
    existed_ = ::lstat(path_.c_str(), &info) == 0;
    // A rename puts a replacing copy in place only after the commit, and it cannot replace a
    // directory, a pipe or a device: refused now, before anything is stored.
    if (existed_ && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        throw Failure(failures::kPathFileAccess,
                      "Op de plaats van de verwerkt-kopie staat geen gewoon bestand maar een map, "
                      "pijp of apparaat (" +
                          path_ + "): haal het daar weg");
    }
    // Through links: a copy that lands on the source would be deleted with it. Where no name
    // is, nothing is reached through it either.
    const bool reachesAFile = existed_ && ::stat(path_.c_str(), &info) == 0;
    if (reachesAFile && info.st_dev == source.device && info.st_ino == source.inode) {
        throw Failure(failures::kPathFileAccess,
                      "De verwerkt-kopie zou het bestand zelf zijn (" + path_ +
                          "): de verwerkt-directory mag niet naar de ontvangen-directory leiden");
    }
    // By name, for a file of the database that does not exist now; by identity, for a link to
    // one that does.
    std::optional<Place> copy;  // looked up for the first file of the copy's name
    for (const std::string& file : protectedFiles) {
        struct stat protectedInfo {};
        const bool sameName = nameOf(file) == nameOf(path_);
        if (sameName && !copy)
            copy = placeOf(path_);
        const bool same = (sameName && *copy == placeOf(file)) ||
                          (reachesAFile && ::stat(file.c_str(), &protectedInfo) == 0 &&
                           sameFile(info, protectedInfo));
        if (same) {
            throw Failure(failures::kPathFileAccess,
                          "De verwerkt-kopie zou een bestand van de database overschrijven (" +
                              path_ + "): kies een andere database of verwerkt-directory");
        }
    }
}

ProcessedCopy::~ProcessedCopy() {
    if (state_ != State::Published)
        discard();
}

void ProcessedCopy::write() {
    if ((written_ = writeNewFile(path_, source_, source_.permissions))) {
        state_ = State::WrittenInPlace;
        // No rename has changed the directory, so its flush costs next to nothing.
        flushDirectory(fs::path(path_).parent_path());
        return;
    }
    if ((written_ = holdsAlready(temporary_, source_, source_.permissions))) {
        state_ = State::WrittenAside;
        return;
    }
    // Whatever else stands at the temporary name goes first: a file made afresh there cannot be
    // a link, hard or symbolic, through which the bytes would reach another file.
    if (::unlink(temporary_.c_str()) != 0 && errno != ENOENT)
        failOnSystemError(errno, FailedOn::File);
    if (!(written_ = writeNewFile(temporary_, source_, source_.permissions)))
        failOnSystemError(EEXIST, FailedOn::File);  // made again meanwhile by someone else
    state_ = State::WrittenAside;
}

void ProcessedCopy::checkWritable() const {
    const fs::path target(path_);
    const fs::path directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0)
        failOnSystemError(errno, errno == ENOENT ? FailedOn::Directory : FailedOn::File);
    if (!S_ISDIR(info.st_mode))
        failOnSystemError(ENOTDIR, FailedOn::Directory);
    if (::access(directory.c_str(), W_OK | X_OK) != 0)
        failOnSystemError(errno, FailedOn::File);
}

void ProcessedCopy::publish() {
    if (state_ == State::WrittenAside) {
        if (::rename(temporary_.c_str(), path_.c_str()) != 0)
            failOnSystemError(errno, FailedOn::File);
        flushDirectory(fs::path(path_).parent_path());
    }
    written_.reset();
    state_ = State::Published;
}

void ProcessedCopy::discard() noexcept {
    if (state_ == State::WrittenInPlace)
        ::unlink(path_.c_str());
    else if (state_ == State::WrittenAside)
        ::unlink(temporary_.c_str());
    written_.reset();
    state_ = State::Checked;
}

}  // namespace quandrel::xmlimport
