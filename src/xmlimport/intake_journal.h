// The intake's journal: the sources that are stored but whose deletion may not have happened.
//
// A file is stored in one transaction, and its source is deleted only after the commit. A crash
// between the two would leave a source that the next run stores a second time. So the file's
// transaction also records the source in the engine's journal (Database::WriteJournalEntry),
// and the entry goes once the source is gone. A source that the journal holds, unchanged, was
// stored already: the intake then only finishes it.
//
// An entry may go only when the deletion of its source is on disk, or a crash could bring the
// source back without it. Entries of deleted sources therefore wait, on the thread that deleted
// them, until forgetDeletedSources flushes their directories once and removes them all in one
// transaction: every kForgetBatch files, and when a host ends a batch. Flushing a directory and
// committing for every file would double the cost of a small file. Entries that a crash left
// behind are removed by cleanJournal when the next importer on the same machine starts.
//
// An entry names one version of a file: its name in the received directory, its length, the
// times of its last content change and of its last inode change, and a hash of its bytes. No
// copy can carry the inode's change time over, so a file that arrives anew, even with the same
// bytes and modification time, is never taken for the one stored when an entry was left behind.
// The entry does not hold the directory's path: importers on several machines see one shared
// received directory under paths of their own, and each must find the others' entries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/engine.h"
#include "xmlimport/source_file.h"

namespace quandrel::xmlimport {

// This machine's host name, asked once: every stored file's entry names it.
const std::string& hostName();

// The 64-bit XXH3 hash of the bytes, which entries are written with.
uint64_t xxh3of(std::string_view bytes);
// The 64-bit FNV-1a hash of the bytes, which entries of earlier versions were written with.
// With `hash` the hash of the bytes before them, the hash of both.
inline constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325u;
uint64_t fnv1a64(std::string_view bytes, uint64_t hash = kFnvOffsetBasis);

// One version of a source file.
struct SourceFingerprint {
    uint64_t size = 0;
    int64_t modifiedNs = 0;  // content change, nanoseconds since the epoch
    int64_t changedNs = 0;   // inode change, likewise
    uint64_t hash = 0;       // xxh3of the bytes

    // The journal's text of it.
    std::string text() const;
    // The text an entry of this version had when its hash was fnv1a64 of `bytes`.
    std::string fnvText(std::string_view bytes) const;
    std::string fnvTextOf(uint64_t fnvHash) const;
    friend bool operator==(const SourceFingerprint&, const SourceFingerprint&) = default;
};

// The fingerprint of the file at `path`, whose bytes were read as `bytes`. Throws Failure when
// the file can no longer be examined.
SourceFingerprint fingerprintOf(const std::string& path, std::string_view bytes);
// The fingerprint of a source as it was read, its times from the descriptor that read it.
SourceFingerprint fingerprintOf(const SourceFile& source);

// The journal key of a source's processed copy owner: its path made absolute, with symbolic
// links resolved, so that every spelling of the same path finds the same entry.
std::string journalKeyOf(const std::string& path);

// The name of one version of the source at `path`, under which the journal records it and
// importers claim it from one another: its name within the received directory and its
// fingerprint, the same whatever path an importer knows the directory by.
std::string versionNameOf(const std::string& path, const SourceFingerprint& fingerprint);

// True when the file at `path` is still the version `fingerprint` was taken of: its length and
// both times, the inode's change time included, which a copy that puts the modification time
// back cannot restore (its bytes are not read again; the source is compared whole when it is
// taken away, source_removal.h).
bool isUnchanged(const std::string& path, const SourceFingerprint& fingerprint);

// True when `database`'s journal holds a stored version of the source named `name` in its
// received directory with this length, modification time and hash, whatever its inode change
// time: the test of a source that was taken away after its commit (a rename changes that time).
bool holdsStoredVersion(dbase::Database& database, const std::string& name, uint64_t size,
                        int64_t modifiedNs, uint64_t hash);

// The journal of one source in one database. Failures of the engine are thrown as Failure.
class IntakeJournal {
  public:
    IntakeJournal(std::shared_ptr<dbase::Database> database, const std::string& path);

    // True when this version of the source, whose bytes are `bytes`, is recorded as stored,
    // in the entry of any importer, or in the form of entry earlier versions wrote.
    bool holds(const SourceFingerprint& fingerprint, std::string_view bytes);
    // The same for the source as it was read, whose bytes are read again only for an entry of
    // that earlier form.
    bool holds(const SourceFingerprint& fingerprint, const SourceFile& source);
    // Records this version of the source as stored, within the file's transaction.
    void record(const SourceFingerprint& fingerprint);
    // Leaves the entry that holds or record found or made to forgetDeletedSources, once the
    // source at `path` is deleted.
    void forgetOnceDeleted(const std::string& path);

    // Whose copy stands at a processed path. Two sources share a processed path only when it
    // holds "verwerkt" more than once (".../ontvangen/ontvangen.xml" and
    // ".../ontvangen/verwerkt.xml" are both copied to ".../verwerkt/verwerkt.xml"); for such
    // paths the journal keeps, for good, which source the copy there was stored from.
    // True when the copy at `processed` is recorded as another source's.
    bool copyIsAnothers(const std::string& processed);
    // Records, within the file's transaction, that the copy at `processed` is this source's.
    void recordCopy(const std::string& processed);

    // The key of the entry that records the version of `path` with `fingerprint` stored: the
    // one holds looks up first (Database::ClaimName may read it along with the claim).
    static std::string versionKeyOf(const std::string& path, const SourceFingerprint& fingerprint);

  private:
    std::shared_ptr<dbase::Database> database_;
    std::string path_;
    std::string sourceKey_;  // the path's key, also of entries of earlier versions
    bool holds(const SourceFingerprint& fingerprint, const std::function<uint64_t()>& fnvHash);

    std::vector<std::string> found_;  // the entries of this source that holds or record saw
};

// The entries that forgetOnceDeleted left on this thread, and how many make the intake remove
// them without waiting for the end of a batch.
std::size_t deletedSourcesToForget() noexcept;
inline constexpr std::size_t kForgetBatch = 64;

// Flushes the directories of the deleted sources whose entries wait on this thread, then
// removes those entries in one transaction of `workspace` (each on its own without one), and
// with them this machine's entries of earlier versions at the same paths. When that transaction
// fails the entries wait for the next call; those of a directory that cannot be flushed are
// dropped and left to cleanJournal: they are harmless, since no file that can still arrive
// matches them.
void forgetDeletedSources(dbase::Workspace* workspace) noexcept;

// Ties the entries waiting on this thread for the database `replaced` to `replacement`, the same
// database opened anew by a host that lost its connection: they are removed there, not dropped
// with the connection they were written on.
void moveDeletedSources(const std::weak_ptr<dbase::Database>& replaced,
                        const std::shared_ptr<dbase::Database>& replacement) noexcept;

// Removes, in one transaction of `workspace`, the entries that this machine's importers left
// behind for sources that are gone (a crash between the deletion and forgetDeletedSources), once
// for each database in a process. Entries younger than a minute stay: their importer may still
// be finishing them. Never throws: an entry that cannot be removed now waits for the next start.
void cleanJournal(dbase::Workspace* workspace,
                  const std::shared_ptr<dbase::Database>& database) noexcept;

}  // namespace quandrel::xmlimport
