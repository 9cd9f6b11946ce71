#include "xmlimport/intake_journal.h"

#include <sys/stat.h>
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "fileutil/system_failure.h"
#include "xmlimport/source_file.h"

namespace quandrel::xmlimport {
namespace {

int64_t nanoseconds(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

uint64_t xxh3of(std::string_view bytes) {
    return XXH3_64bits(bytes.data(), bytes.size());
}

uint64_t fnv1a64(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

namespace {

std::string textOf(const SourceFingerprint& fingerprint, const char* hashName, uint64_t hash) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "size=%llu modified=%lld changed=%lld %s=%016llx",
                  static_cast<unsigned long long>(fingerprint.size),
                  static_cast<long long>(fingerprint.modifiedNs),
                  static_cast<long long>(fingerprint.changedNs), hashName,
                  static_cast<unsigned long long>(hash));
    return buffer;
}

}  // namespace

std::string SourceFingerprint::text() const {
    return textOf(*this, "xxh3", hash);
}

std::string SourceFingerprint::fnvText(std::string_view bytes) const {
    return textOf(*this, "fnv1a64", fnv1a64(bytes));
}

SourceFingerprint fingerprintOf(const std::string& path, std::string_view bytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        fileutil::raiseSystemFailure(std::error_code(errno, std::generic_category()),
                                     fileutil::FailedOn::File);
    }
    return {bytes.size(), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim), xxh3of(bytes)};
}

namespace {

// The path made absolute, with symbolic links resolved as far as it exists.
std::string resolvedPathOf(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error)
        resolved = fs::absolute(path, error).lexically_normal();
    return resolved.string();
}

}  // namespace

std::string journalKeyOf(const std::string& path) {
    return "LeesXML:" + resolvedPathOf(path);
}

IntakeJournal::IntakeJournal(std::shared_ptr<dbase::Database> database, const std::string& path)
    : database_(std::move(database)), key_(journalKeyOf(path)) {}

bool IntakeJournal::holds(const SourceFingerprint& fingerprint, std::string_view bytes) {
    const std::optional<std::string> entry = database_->JournalEntry(key_);
    if (!entry)
        return false;
    // The slower hash only for an entry that an earlier version left.
    return *entry == fingerprint.text() ||
           (entry->find(" fnv1a64=") != std::string::npos && *entry == fingerprint.fnvText(bytes));
}

void IntakeJournal::record(const SourceFingerprint& fingerprint) {
    database_->WriteJournalEntry(key_, fingerprint.text());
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
    return owner && *owner != key_;
}

void IntakeJournal::recordCopy(const std::string& processed) {
    if (sharedByTwoSources(processed))
        database_->WriteJournalEntry(copyKeyOf(processed), key_);
}

namespace {

struct DeletedSource {
    std::weak_ptr<dbase::Database> database;
    std::string key;
    std::filesystem::path directory;
};

std::vector<DeletedSource>& deletedSources() {
    thread_local std::vector<DeletedSource> waiting;
    return waiting;
}

}  // namespace

void IntakeJournal::forgetOnceDeleted(const std::string& path) {
    deletedSources().push_back({database_, key_, std::filesystem::path(path).parent_path()});
}

std::size_t deletedSourcesToForget() noexcept {
    return deletedSources().size();
}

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
    bool began = false;
    try {
        if (workspace) {
            workspace->BeginTrans();
            began = true;
        }
        for (const DeletedSource& source : waiting) {
            const std::shared_ptr<dbase::Database> database = source.database.lock();
            if (database && flushed.at(source.directory))
                database->RemoveJournalEntry(source.key);
        }
        if (began)
            workspace->CommitTrans(0);
    } catch (...) {
        // Left behind; see the header.
        if (began) {
            try {
                workspace->Rollback();
            } catch (...) {
            }
        }
    }
}

}  // namespace quandrel::xmlimport
