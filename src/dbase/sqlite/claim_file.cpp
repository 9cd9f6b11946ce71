#include "dbase/sqlite/claim_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "dbase/engine_failures.h"

namespace quandrel::dbase::sqlite {
namespace {

// Far beyond the bytes SQLite locks in its own files, should anyone open this one as a database.
constexpr off_t kFirstClaimByte = off_t{1} << 40;
constexpr uint64_t kClaimBytes = uint64_t{1} << 40;

struct flock byteLock(short type, off_t offset) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    return lock;
}

}  // namespace

// The session's description of the claims file and the bytes it holds locked. Two claims of one
// description do not exclude each other in the kernel, so the session refuses a byte it holds.
struct SessionClaims::Description {
    explicit Description(int fd) : descriptor(fd) {}
    ~Description() { ::close(descriptor); }
    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;

    bool hold(off_t offset) {
        const std::lock_guard lock(mutex);
        if (std::find(held.begin(), held.end(), offset) != held.end())
            return false;
        held.push_back(offset);
        return true;
    }
    // Unlocked before it is given up, so that no claim of the session meets the old lock.
    void letGo(off_t offset, bool locked) {
        const std::lock_guard lock(mutex);
        if (locked) {
            struct flock unlock = byteLock(F_UNLCK, offset);
            ::fcntl(descriptor, F_OFD_SETLK, &unlock);
        }
        held.erase(std::find(held.begin(), held.end(), offset));
    }

    const int descriptor;
    std::mutex mutex;
    std::vector<off_t> held;  // a session holds few claims at once
};

namespace {

class FileClaim final : public NameClaim {
  public:
    FileClaim(std::shared_ptr<SessionClaims::Description> description, off_t offset)
        : description_(std::move(description)), offset_(offset) {}
    ~FileClaim() override { description_->letGo(offset_, true); }
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;

  private:
    std::shared_ptr<SessionClaims::Description> description_;
    off_t offset_;
};

// The claims of databases without a file, by name, for as long as the process runs.
class ProcessClaim final : public NameClaim {
  public:
    explicit ProcessClaim(std::string key) : key_(std::move(key)) {}
    ~ProcessClaim() override {
        const std::lock_guard lock(mutex());
        held().erase(key_);
    }
    static std::unique_ptr<NameClaim> take(std::string key) {
        const std::lock_guard lock(mutex());
        if (!held().insert(key).second)
            return nullptr;
        return std::make_unique<ProcessClaim>(std::move(key));
    }

  private:
    static std::mutex& mutex() {
        static std::mutex shared;
        return shared;
    }
    static std::set<std::string>& held() {
        static std::set<std::string> names;
        return names;
    }
    std::string key_;
};

[[noreturn]] void raiseClaimFailure(const std::string& file, int error,
                                    std::string_view advice = {}) {
    failures::raise(failures::kDiskOrNetwork, source::kDatabase,
                    file + ": " + std::generic_category().message(error) + std::string(advice));
}

}  // namespace

std::string claimFileOf(const std::string& databaseFile) {
    return databaseFile + "-claims";
}

SessionClaims::SessionClaims(std::string databaseFile) : databaseFile_(std::move(databaseFile)) {}

SessionClaims::~SessionClaims() = default;

namespace {

// The claims file of `databaseFile` opened for this session, made when it is missing.
int openClaimFile(const std::string& databaseFile, const std::string& file) {
    int descriptor = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0 && errno == ENOENT) {
        // Made with the database's own permissions, as SQLite makes its journal files, so that
        // every user who may write the database may claim.
        struct stat database {};
        const mode_t mode =
            ::stat(databaseFile.c_str(), &database) == 0 ? database.st_mode & 0666 : 0644;
        descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (descriptor >= 0)
            ::fchmod(descriptor, mode);  // past the umask
        else if (errno == EEXIST)
            descriptor = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (descriptor < 0)
        raiseClaimFailure(file, errno);
    return descriptor;
}

}  // namespace

std::unique_ptr<NameClaim> SessionClaims::claim(const std::string& name) {
    if (databaseFile_.empty())
        return ProcessClaim::take(name);
    if (!description_) {
        description_ =
            std::make_shared<Description>(openClaimFile(databaseFile_, claimFileOf(databaseFile_)));
    }
    const off_t offset =
        kFirstClaimByte + static_cast<off_t>(XXH3_64bits(name.data(), name.size()) % kClaimBytes);
    if (!description_->hold(offset))
        return nullptr;
    struct flock lock = byteLock(F_WRLCK, offset);
    if (::fcntl(description_->descriptor, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        description_->letGo(offset, false);
        // Only a lock that another holds means another importer has the name; any other
        // refusal (a share without byte locks: ENOLCK) must not pass the file over unstored.
        if (error == EAGAIN || error == EACCES)
            return nullptr;
        raiseClaimFailure(claimFileOf(databaseFile_), error,
                          "; zet de database op een bestandssysteem dat bytes van een bestand kan "
                          "vergrendelen");
    }
    return std::make_unique<FileClaim>(description_, offset);
}

}  // namespace quandrel::dbase::sqlite
