#include "xmlimport/intake_journal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/failure.h"
#include "fileutil/system_failure.h"

namespace quandrel::xmlimport {
namespace {

int64_t nanoseconds(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

uint64_t fnv1a64(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::string SourceFingerprint::text() const {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "size=%llu modified=%lld changed=%lld fnv1a64=%016llx",
                  static_cast<unsigned long long>(size), static_cast<long long>(modifiedNs),
                  static_cast<long long>(changedNs), static_cast<unsigned long long>(hash));
    return buffer;
}

SourceFingerprint fingerprintOf(const std::string& path, std::string_view bytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        fileutil::raiseSystemFailure(std::error_code(errno, std::generic_category()),
                                     fileutil::FailedOn::File);
    }
    return {bytes.size(), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim), fnv1a64(bytes)};
}

std::string journalKeyOf(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error)
        resolved = fs::absolute(path, error).lexically_normal();
    return "LeesXML:" + resolved.string();
}

IntakeJournal::IntakeJournal(std::shared_ptr<dbase::Database> database, const std::string& path)
    : database_(std::move(database)), key_(journalKeyOf(path)) {}

bool IntakeJournal::holds(const SourceFingerprint& fingerprint) {
    const std::optional<std::string> entry = database_->JournalEntry(key_);
    return entry && *entry == fingerprint.text();
}

void IntakeJournal::record(const SourceFingerprint& fingerprint) {
    database_->WriteJournalEntry(key_, fingerprint.text());
}

void IntakeJournal::forget() noexcept {
    try {
        database_->RemoveJournalEntry(key_);
    } catch (...) {
        // Left behind; see the header.
    }
}

}  // namespace quandrel::xmlimport
