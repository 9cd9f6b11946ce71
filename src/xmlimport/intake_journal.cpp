#include "xmlimport/intake_journal.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "fileutil/system_failure.h"
#include "xmlimport/source_file.h"

namespace quandrel::xmlimport {
namespace {

// Every entry's key begins so; an entry of an earlier version continues with an absolute path,
// one of this version with the source's name (which holds no "/").
constexpr std::string_view kEntryPrefix = "LeesXML:";

}  // namespace

uint64_t xxh3of(std::string_view bytes) {
    return XXH3_64bits(bytes.data(), bytes.size());
}

uint64_t fnv1a64(std::string_view bytes, uint64_t hash) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

namespace {

// "size=S modified=M changed=C NAME=H", H in 16 hexadecimal digits: made for every file several
// times, so without the cost of a format string.
std::string textOf(const SourceFingerprint& fingerprint, const char* hashName, uint64_t hash) {
    std::string text;
    text.reserve(112);
    char digits[24];
    const auto number = [&](auto value, int base) {
        const char* end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
        return std::string_view(digits, static_cast<std::size_t>(end - digits));
    };
    text.append("size=").append(number(fingerprint.size, 10));
    text.append(" modified=").append(number(fingerprint.modifiedNs, 10));
    text.append(" changed=").append(number(fingerprint.changedNs, 10));
    text.append(" ").append(hashName).append("=");
    const std::string_view hex = number(hash, 16);
    return text.append(16 - hex.size(), '0').append(hex);
}

}  // namespace

std::string SourceFingerprint::text() const {
    return textOf(*this, "xxh3", hash);
}

std::string SourceFingerprint::fnvText(std::string_view bytes) const {
    return fnvTextOf(fnv1a64(bytes));
}

std::string SourceFingerprint::fnvTextOf(uint64_t fnvHash) const {
    return textOf(*this, "fnv1a64", fnvHash);
}

SourceFingerprint fingerprintOf(const std::string& path, std::string_view bytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        fileutil::raiseSystemFailure(std::error_code(errno, std::generic_category()),
                                     fileutil::FailedOn::File);
    }
    return {bytes.size(), nanosecondsOf(info.st_mtim), nanosecondsOf(info.st_ctim), xxh3of(bytes)};
}

SourceFingerprint fingerprintOf(const SourceFile& source) {
    return {source.size, source.modifiedNs, source.changedNs, source.hash};
}

namespace {

// True when the file at `path` exists and no component of the path is a symbolic link: the
// kernel walks it once, where resolving it would read every component as a link.
bool existsWithoutLinks(const std::string& path) {
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd < 0)
        return false;  // a link on the way, nothing there, or no openat2: resolved in full
    ::close(static_cast<int>(fd));
    return true;
}

// True when `path` is absolute and in its normal form already: no ".", "..", empty part or
// separator at its end.
bool isNormalAbsolute(std::string_view path) {
    if (!path.starts_with('/') || path.size() == 1 || path.ends_with('/') || path.ends_with("/.") ||
        path.ends_with("/.."))
        return false;
    return path.find("//") == std::string_view::npos &&
           path.find("/./") == std::string_view::npos &&
           path.find("/../") == std::string_view::npos;
}

// The path made absolute, with symbolic links resolved as far as it exists. A path without
// links resolves to itself made absolute: each ".." then leads where it reads (the working
// directory is known by its physical path).
std::string resolvedPathOf(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (existsWithoutLinks(path)) {
        if (isNormalAbsolute(path))
            return path;
        fs::path resolved = fs::absolute(path, error).lexically_normal();
        if (!error) {
            // A directory named with a separator at its end is named without it when resolved.
            if (!resolved.has_filename() && resolved.has_relative_path())
                resolved = resolved.parent_path();
            return resolved.string();
        }
    }
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error)
        resolved = fs::absolute(path, error).lexically_normal();
    return resolved.string();
}

}  // namespace

std::string journalKeyOf(const std::string& path) {
    return std::string(kEntryPrefix) + resolvedPathOf(path);
}

std::string versionNameOf(const std::string& path, const SourceFingerprint& fingerprint) {
    // The file's name, its path's last component, found without parsing the whole path.
    const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    return std::string(name) + "|" + fingerprint.text();
}

bool isUnchanged(const std::string& path, const SourceFingerprint& fingerprint) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 &&
           static_cast<uint64_t>(info.st_size) == fingerprint.size &&
           nanosecondsOf(info.st_mtim) == fingerprint.modifiedNs &&
           nanosecondsOf(info.st_ctim) == fingerprint.changedNs;
}

bool holdsStoredVersion(dbase::Database& database, const std::string& name, uint64_t size,
                        int64_t modifiedNs, uint64_t hash) {
    const SourceFingerprint version{size, modifiedNs, 0, hash};
    const std::string text = version.text();  // "size=S modified=M changed=0 xxh3=H"
    const size_t changed = text.find(" changed=");
    const std::string prefix =
        std::string(kEntryPrefix) + name + "|" + text.substr(0, changed) + " changed=";
    const std::string suffix = text.substr(text.find(" xxh3="));
    for (const auto& [key, value] : database.JournalEntries(prefix)) {
        if (key.ends_with(suffix))
            return true;
    }
    return false;
}

const std::string& hostName() {
    static const std::string host = [] {
        char name[256] = {};
        return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
    }();
    return host;
}

namespace {

// What an entry says of the importer that wrote it: "host=H time=T path=P", T in seconds since
// the epoch, P the path the source had on H.
struct EntryOrigin {
    std::string host;
    int64_t time = 0;
    std::string path;
};

std::string originText(const std::string& resolvedPath) {
    return "host=" + hostName() + " time=" + std::to_string(::time(nullptr)) +
           " path=" + resolvedPath;
}

std::optional<EntryOrigin> originOf(const std::string& value) {
    const size_t time = value.find(" time=");
    const size_t path = value.find(" path=", time == std::string::npos ? 0 : time);
    if (!value.starts_with("host=") || time == std::string::npos || path == std::string::npos)
        return std::nullopt;
    EntryOrigin origin;
    origin.host = value.substr(5, time - 5);
    origin.time = std::strtoll(value.c_str() + time + 6, nullptr, 10);
    origin.path = value.substr(path + 6);
    return origin;
}

}  // namespace

namespace {

// What cleanJournal learned of a database's journal, once for each database in a process.
struct ScannedJournal {
    std::weak_ptr<dbase::Database> database;
    bool earlierEntries = true;  // entries of earlier versions, keyed by the path, may be there
};

std::mutex& scannedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<ScannedJournal>& scannedJournals() {
    static std::vector<ScannedJournal> scanned;
    return scanned;
}

ScannedJournal* scannedOf(const std::shared_ptr<dbase::Database>& database) {
    std::erase_if(scannedJournals(), [](const auto& s) { return s.database.expired(); });
    for (ScannedJournal& scanned : scannedJournals()) {
        if (!scanned.database.owner_before(database) && !database.owner_before(scanned.database))
            return &scanned;
    }
    return nullptr;
}

bool mayHoldEarlierEntries(const std::shared_ptr<dbase::Database>& database) {
    const std::lock_guard lock(scannedMutex());
    const ScannedJournal* scanned = scannedOf(database);
    return !scanned || scanned->earlierEntries;
}

}  // namespace

IntakeJournal::IntakeJournal(std::shared_ptr<dbase::Database> database, const std::string& path)
    : database_(std::move(database)), path_(path), sourceKey_(journalKeyOf(path)) {}

std::string IntakeJournal::versionKeyOf(const std::string& path,
                                        const SourceFingerprint& fingerprint) {
    return std::string(kEntryPrefix) + versionNameOf(path, fingerprint);
}

bool IntakeJournal::holds(const SourceFingerprint& fingerprint, std::string_view bytes) {
    return holds(fingerprint, [&] { return fnv1a64(bytes); });
}

bool IntakeJournal::holds(const SourceFingerprint& fingerprint, const SourceFile& source) {
    return holds(fingerprint, [&] {
        uint64_t hash = kFnvOffsetBasis;
        readAgain(source, [&](std::string_view piece) { hash = fnv1a64(piece, hash); });
        return hash;
    });
}

bool IntakeJournal::holds(const SourceFingerprint& fingerprint,
                          const std::function<uint64_t()>& fnvHash) {
    const std::string key = versionKeyOf(path_, fingerprint);
    if (database_->JournalEntry(key)) {
        found_.push_back(key);
        return true;
    }
    // An entry of an earlier version: the path's key, holding the fingerprint; the slower hash
    // only for an entry that wrote it. Not looked for in a journal known to hold none.
    if (!mayHoldEarlierEntries(database_))
        return false;
    const std::optional<std::string> entry = database_->JournalEntry(sourceKey_);
    if (entry && (*entry == fingerprint.text() || (entry->find(" fnv1a64=") != std::string::npos &&
                                                   *entry == fingerprint.fnvTextOf(fnvHash())))) {
        found_.push_back(sourceKey_);
        return true;
    }
    return false;
}

void IntakeJournal::record(const SourceFingerprint& fingerprint) {
    const std::string key = versionKeyOf(path_, fingerprint);
    database_->WriteJournalEntry(key, originText(sourceKey_.substr(kEntryPrefix.size())));
    found_.push_back(key);
}

namespace {

bool sharedByTwoSources(const std::string& processed) {
    const size_t first = processed.find("verwerkt");
    return first != std::string::npos && processed.find("verwerkt", first + 1) != std::string::npos;
}

std::string copyKeyOf(const std::string& processed) {
    return "LeesXML-kopie:" + resolvedPathOf(processed);
}

}  // namespace

bool IntakeJournal::copyIsAnothers(const std::string& processed) {
    if (!sharedByTwoSources(processed))
        return false;
    const std::optional<std::string> owner = database_->JournalEntry(copyKeyOf(processed));
    return owner && *owner != sourceKey_;
}

void IntakeJournal::recordCopy(const std::string& processed) {
    if (sharedByTwoSources(processed))
        database_->WriteJournalEntry(copyKeyOf(processed), sourceKey_);
}

namespace {

struct DeletedSource {
    std::weak_ptr<dbase::Database> database;
    std::string key;
    std::filesystem::path directory;
    std::string name;          // in the received directory
    std::string resolvedPath;  // as the entries' origin names it
};

std::vector<DeletedSource>& deletedSources() {
    thread_local std::vector<DeletedSource> waiting;
    return waiting;
}

}  // namespace

void IntakeJournal::forgetOnceDeleted(const std::string& path) {
    for (std::string& key : found_) {
        deletedSources().push_back({database_, std::move(key),
                                    std::filesystem::path(path).parent_path(),
                                    std::filesystem::path(path).filename().string(),
                                    sourceKey_.substr(kEntryPrefix.size())});
    }
    found_.clear();
}

std::size_t deletedSourcesToForget() noexcept {
    return deletedSources().size();
}

namespace {

// Runs `change` in one transaction of `workspace` (each statement on its own without one);
// rolled back, and nothing thrown, when it fails: the journal's upkeep can always wait. False
// when it failed.
template <typename Change>
bool inOneTransaction(dbase::Workspace* workspace, const Change& change) noexcept {
    bool began = false;
    try {
        if (workspace) {
            workspace->BeginTrans();
            began = true;
        }
        change();
        if (began)
            workspace->CommitTrans(0);
        return true;
    } catch (...) {
        if (began) {
            try {
                workspace->Rollback();
            } catch (...) {
            }
        }
        return false;
    }
}

// Removes the entries of the deleted sources whose directories were flushed, and with them the
// entries of earlier versions at the same paths that this machine left behind when their removal
// failed: the path held a later version since, so theirs is gone. One read of each database's
// journal for the whole batch.
void removeEntriesOf(const std::vector<DeletedSource>& deleted,
                     const std::map<std::filesystem::path, bool>& flushed) {
    const std::string& host = hostName();
    std::map<dbase::Database*, std::vector<std::pair<std::string, std::string>>> entries;
    for (const DeletedSource& source : deleted) {
        const std::shared_ptr<dbase::Database> database = source.database.lock();
        if (!database || !flushed.at(source.directory))
            continue;
        auto [journal, first] = entries.try_emplace(database.get());
        if (first)
            journal->second = database->JournalEntries(std::string(kEntryPrefix));
        std::set<std::string> gone = {source.key};
        const std::string version = std::string(kEntryPrefix) + source.name + "|";
        const std::string earlierForm = std::string(kEntryPrefix) + source.resolvedPath;
        for (const auto& [key, value] : journal->second) {
            if (key == earlierForm) {
                gone.insert(key);
                continue;
            }
            if (!key.starts_with(version))
                continue;
            const std::optional<EntryOrigin> origin = originOf(value);
            if (origin && origin->host == host && origin->path == source.resolvedPath)
                gone.insert(key);
        }
        for (const std::string& key : gone)
            database->RemoveJournalEntry(key);
        std::erase_if(journal->second,
                      [&](const auto& entry) { return gone.contains(entry.first); });
    }
}

}  // namespace

void forgetDeletedSources(dbase::Workspace* workspace) noexcept {
    const std::vector<DeletedSource> waiting = std::exchange(deletedSources(), {});
    if (waiting.empty())
        return;
    // Each directory once; the entries of one that cannot be flushed stay.
    std::map<std::filesystem::path, bool> flushed;
    for (const DeletedSource& source : waiting) {
        const auto [directory, first] = flushed.try_emplace(source.directory, false);
        if (!first)
            continue;
        try {
            flushDirectory(source.directory);
            directory->second = true;
        } catch (const Failure&) {
            // Left false: the entries of that directory stay.
        }
    }
    // Tried twice: an engine has a session that was lost between files again after the
    // rollback. Those of flushed directories wait for the next time when both fail (the host
    // may open the database anew and move them there).
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (inOneTransaction(workspace, [&] { removeEntriesOf(waiting, flushed); }))
            return;
    }
    for (const DeletedSource& source : waiting) {
        if (flushed.at(source.directory))
            deletedSources().push_back(source);
    }
}

void moveDeletedSources(const std::weak_ptr<dbase::Database>& replaced,
                        const std::shared_ptr<dbase::Database>& replacement) noexcept {
    for (DeletedSource& source : deletedSources()) {
        if (!source.database.owner_before(replaced) && !replaced.owner_before(source.database))
            source.database = replacement;
    }
}

namespace {

// Whether nothing stands at `path` any more; false when that cannot be told.
bool isGone(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// Whether `key`, `value` is an entry that this machine's importer left for a source gone.
bool isLeftBehind(const std::string& key, const std::string& value, const std::string& host,
                  int64_t now) {
    const std::string_view rest = std::string_view(key).substr(kEntryPrefix.size());
    if (rest.starts_with("/"))
        return isGone(std::string(rest));  // an earlier version's entry, keyed by the path
    const std::optional<EntryOrigin> origin = originOf(value);
    constexpr int64_t kFinishingSeconds = 60;
    return origin && origin->host == host && now - origin->time >= kFinishingSeconds &&
           isGone(origin->path);
}

bool cleanedBefore(const std::shared_ptr<dbase::Database>& database) {
    const std::lock_guard lock(scannedMutex());
    if (scannedOf(database))
        return true;
    scannedJournals().push_back({database, true});
    return false;
}

void noteEarlierEntries(const std::shared_ptr<dbase::Database>& database, bool present) {
    const std::lock_guard lock(scannedMutex());
    if (ScannedJournal* scanned = scannedOf(database))
        scanned->earlierEntries = present;
}

}  // namespace

void cleanJournal(dbase::Workspace* workspace,
                  const std::shared_ptr<dbase::Database>& database) noexcept {
    if (!workspace || !database || cleanedBefore(database))
        return;
    std::vector<std::string> gone;
    try {
        const std::string& host = hostName();
        const int64_t now = ::time(nullptr);
        bool earlierEntries = false;
        for (const auto& [key, value] : database->JournalEntries(std::string(kEntryPrefix))) {
            earlierEntries = earlierEntries || key.starts_with(std::string(kEntryPrefix) + "/");
            if (isLeftBehind(key, value, host, now))
                gone.push_back(key);
        }
        // Entries of earlier versions arise no more: once none is left, none is looked for.
        noteEarlierEntries(database, earlierEntries);
    } catch (...) {
        return;  // the journal cannot be read now: the next start cleans it
    }
    if (!gone.empty()) {
        inOneTransaction(workspace, [&] {
            for (const std::string& key : gone)
                database->RemoveJournalEntry(key);
        });
    }
}

}  // namespace quandrel::xmlimport
