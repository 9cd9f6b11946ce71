#include "xmlimport/source_removal.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <tuple>

#include "common/failure.h"
#include "xmlimport/descriptor.h"
#include "xmlimport/private_name.h"

namespace quandrel::xmlimport {
namespace {

namespace fs = std::filesystem;
using fileutil::FailedOn;

// What a taken file holds, read through its own descriptor.
struct TakenFile {
    struct stat info {};
    uint64_t length = 0;  // the bytes read
    uint64_t hash = 0;    // their XXH3
};

// The taken file at `name`, or nullopt when nothing (or no regular file) stands there.
std::optional<TakenFile> examine(const std::string& name) {
    Descriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    TakenFile taken;
    if (fd.get() < 0 || ::fstat(fd.get(), &taken.info) != 0 || !S_ISREG(taken.info.st_mode))
        return std::nullopt;
    std::tie(taken.length, taken.hash) = lengthAndHashOf(fd.get());
    return taken;
}

// Renames `from` to `to` unless something stands at `to`. Where the file system has no such
// rename, a hard link does the same (it never replaces either) and the old name goes after it.
// Answers false with errno set when it could not.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

// Gives the taken file back under its name; a version that arrived there meanwhile is newer and
// keeps the name, and the taken one waits under its private name for the next start.
void giveBack(const std::string& taken, const std::string& path) {
    renameWithoutReplacing(taken, path);
}

// Settles the leftover at the private name `taken` of the source `path`: deleted when the journal
// holds it as stored (its entry waits for that), else given back. Throws what the journal throws.
void settleLeftover(const std::string& taken, const std::string& path, dbase::Database& database) {
    const std::optional<TakenFile> file = examine(taken);
    if (!file)
        return;
    if (holdsStoredVersion(database, fs::path(path).filename().string(), file->length,
                           nanosecondsOf(file->info.st_mtim), file->hash)) {
        ::unlink(taken.c_str());
    } else {
        giveBack(taken, path);
    }
}

// Takes the source at `path` away to `taken`. A leftover at `taken` is settled first; one that
// cannot be given back, because `path` holds this source, changes places with it: a version
// that was never stored goes back to the received name, and this source is taken.
void takeAway(const std::string& path, const std::string& taken, dbase::Database* database) {
    if (renameWithoutReplacing(path, taken))
        return;
    if (errno != EEXIST || !database)
        failOnSystemError(errno, FailedOn::File);
    settleLeftover(taken, path, *database);
    if (renameWithoutReplacing(path, taken))
        return;
    if (errno != EEXIST)
        failOnSystemError(errno, FailedOn::File);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, taken.c_str(), RENAME_EXCHANGE) != 0)
        failOnSystemError(errno, FailedOn::File);
}

}  // namespace

SourceRemoval removeStoredSource(const std::string& path, const SourceFile& source,
                                 const SourceFingerprint& stored, dbase::Database* database) {
    // A name that shows another version already (a removal and a new file may even reuse the
    // inode) is not taken at all; what the take then finds is compared whole.
    if (!isUnchanged(path, stored))
        return SourceRemoval::OtherVersion;
    const std::string taken = privateNameBeside(path, kTakenSourceSuffix);
    takeAway(path, taken, database);
    struct stat info {};
    if (::lstat(taken.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return SourceRemoval::Deleted;  // settled meanwhile by another importer's recovery
    // Only the source's own file can be the stored version; its bytes are read through the
    // descriptor that read them first, which holds that very file.
    const bool storedVersion =
        info.st_dev == source.device && info.st_ino == source.inode &&
        nanosecondsOf(info.st_mtim) == stored.modifiedNs &&
        lengthAndHashOf(source.descriptor->get()) == std::pair{stored.size, stored.hash};
    if (!storedVersion) {
        giveBack(taken, path);
        return SourceRemoval::OtherVersion;
    }
    if (::unlink(taken.c_str()) != 0 && errno != ENOENT)
        failOnSystemError(errno, FailedOn::File);
    return SourceRemoval::Deleted;
}

void recoverTakenSources(const fs::path& directory, dbase::Database& database) noexcept {
    std::error_code error;
    for (fs::directory_iterator it(directory.empty() ? fs::path(".") : directory, error), end;
         !error && it != end; it.increment(error)) {
        const std::string privateName = it->path().filename().string();
        const std::optional<std::string> name = nameBehind(privateName, kTakenSourceSuffix);
        if (!name)
            continue;
        try {
            settleLeftover(it->path().string(), (it->path().parent_path() / *name).string(),
                           database);
        } catch (...) {
            // The journal cannot be read now: the name waits for the next start.
        }
    }
}

}  // namespace quandrel::xmlimport
