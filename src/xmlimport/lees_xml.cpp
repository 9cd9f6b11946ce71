#include "xmlimport/lees_xml.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "common/text.h"
#include "dbase/engine_failures.h"
#include "dbase/registry.h"
#include "dbase_logged/out_of_reach.h"
#include "messages/failure_line.h"
#include "platform/message_box.h"
#include "xmlimport/get_xml.h"
#include "xmlimport/import_failure.h"
#include "xmlimport/intake_journal.h"
#include "xmlimport/processed_copy.h"
#include "xmlimport/source_file.h"
#include "xmlimport/source_removal.h"
#include "xmlimport/store_xml.h"
#include "xmlimport/stored_file_record.h"
#include "xmlimport/walk_text.h"

namespace quandrel::xmlimport {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFailureTitle = "LeesXML: Er is iets foutgegaan in de verwerking";
constexpr const char* kLostDatabaseEnd =
    "Het bestand is niet verwerkt. De verwerking is gestopt: de overige bestanden zijn niet "
    "gestart en blijven staan.";

// Where the top element starts: the first "<" after the declaration's "?>" (after the first
// character when there is no declaration); from the start of the text when none follows.
size_t topElementOffset(std::string_view text) {
    const size_t declarationEnd = text.find("?>");
    const size_t from =
        text.find('<', declarationEnd == std::string_view::npos ? 1 : declarationEnd + 2);
    return from == std::string_view::npos ? 0 : from;
}

// Stores every CONTRACT or PAKKET child of the top element and answers the rows written per
// table. Throws what the steps below throw (StoreFailure, ExtractionFailure), unreported.
std::vector<std::pair<std::string, int64_t>> storeHeadElements(Variant& DBnr, WalkText& walkText) {
    const std::string_view text = walkText.text();
    FileWalk walk(text, &walkText);
    const std::optional<Element> top = nextElement(text, topElementOffset(text), &walk.endTags());
    // No top element at all leaves an empty content; a self-closing one a null content.
    const std::optional<std::string_view> content = top ? top->content : std::string_view{};
    std::string head;
    for (std::optional<Element> child = nextElementOf(content, 0, &walk.endTags()); child;
         child = nextElementOf(content, child->end, &walk.endTags())) {
        const std::string name = toUpperAscii(child->name);
        if (name == "CONTRACT" || name == "PAKKET") {
            int32_t ownerId = 0;
            storeElementTree(DBnr, name, child->content, ownerId, "MAIN", walk);
            head = name;
        }
    }
    sendStoredRows(DBnr, walk, head);
    return walk.rowsWritten();
}

// The database that `DBnr` names, whose journal keeps the file; nullptr when it names none (the
// store then fails on its first table, and there is nothing to keep).
std::shared_ptr<dbase::Database> databaseOf(const Variant& DBnr) {
    try {
        return dbase::registry().DbaseDB(DBnr.toInteger());
    } catch (const Failure&) {
        return nullptr;
    }
}

void rollBack(dbase::Workspace* workspace) {
    if (!workspace)
        return;
    try {
        workspace->Rollback();
    } catch (const Failure&) {
        // No transaction was open (it never began, or the commit ended it): nothing to undo.
    }
}

// The failure path: roll back whatever the file did, tell the user, answer false. `reported`:
// a step below has shown the failure already, and the box only says the file was abandoned;
// either way the box carries the failure's record.
bool abandonFile(dbase::Workspace* workspace, const std::string& path, const FailureRecord& failure,
                 bool reported) {
    XMLFout() = true;
    rollBack(workspace);
    std::string prompt;
    if (!reported && failure.number != 0) {
        prompt = std::to_string(failure.number) + " - " + failure.description + "\r\n\r\n" + path +
                 "\r\n";
    }
    platform::failureBox(failure, prompt + " Verwerking afgebroken", platform::box::kCritical,
                         kFailureTitle);
    return false;
}

// Settles, once for each received directory and database in a process, what importers killed
// while they took a source away left behind (source_removal.h).
void recoverTakenSourcesOnce(const std::string& path,
                             const std::shared_ptr<dbase::Database>& database) {
    static std::mutex mutex;
    static std::vector<std::pair<std::weak_ptr<dbase::Database>, std::string>> settled;
    const std::string directory = std::filesystem::path(path).parent_path().string();
    {
        const std::lock_guard lock(mutex);
        std::erase_if(settled, [](const auto& s) { return s.first.expired(); });
        for (const auto& [known, knownDirectory] : settled) {
            if (knownDirectory == directory && !known.owner_before(database) &&
                !database.owner_before(known)) {
                return;
            }
        }
        settled.emplace_back(database, directory);
    }
    recoverTakenSources(directory, *database);
}

bool isRegularFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

// The file's one box when the database went out of reach during it (the server or the session
// gone, the file unreachable, the login refused): the steps below left their boxes to this one,
// and the host stops the batch, so a server gone away costs one box, not one for each file.
//     3153 - De database is tijdens het werk onbereikbaar geworden (server closed ...)
//
//     /pad/ontvangen/bestand.xml
//     Het bestand is niet verwerkt. De verwerking is gestopt: de overige bestanden zijn niet
//     gestart en blijven staan.
bool abandonForLostDatabase(dbase::Workspace* workspace, const std::string& path,
                            const FailureRecord& lost) {
    XMLFout() = true;
    rollBack(workspace);
    platform::failureBox(lost,
                         std::to_string(lost.number) + " - " + lost.description + "\r\n\r\n" +
                             path + "\r\n" + kLostDatabaseEnd,
                         platform::box::kCritical, kFailureTitle);
    return false;
}

}  // namespace

void EndIntakeBatch() {
    forgetDeletedSources(dbase::registry().DbaseWs().get());
}

std::string processedPathOf(const std::string& path) {
    return replaceAll(path, "ontvangen", "verwerkt");
}

bool LeesXML(Variant& DBnr, const Variant& Filenaam) {
    IntakeOutcome outcome;
    return LeesXML(DBnr, Filenaam, outcome);
}

namespace {

// One attempt at the file. With `mayRetry`, a transaction that the engine asks to carry out
// again (TransactionRetry) is rolled back without a box and thrown on; else it fails the file.
bool intakeOnce(Variant& DBnr, const Variant& Filenaam, IntakeOutcome& outcome, IntakeMode mode,
                bool mayRetry) {
    XMLFout() = false;
    outcome = {};
    std::string path;
    dbase::Workspace* workspace = nullptr;
    std::shared_ptr<dbase::Database> database;  // null when DBnr names none
    std::unique_ptr<dbase::NameClaim> claim;    // held until the file is finished
    std::optional<IntakeJournal> journal;
    std::optional<SourceFile> source;
    std::optional<ProcessedCopy> copy;
    SourceFingerprint fingerprint;
    bool journaled = false;  // the journal holds an entry of this file to remove
    // Whether the database went out of reach during this file: then that is the failure, and
    // its one box replaces those of the steps below.
    dbase::failures::forgetOutOfReach();
    const dbase::OutOfReachToldByCaller lostToldHere;
    const auto& lost = dbase::failures::lastOutOfReach();
    // A failed file leaves the processed directory as it was. `reported`: the failure's own box
    // was shown already, and the intake's box says only that the file was abandoned.
    auto abandon = [&](const FailureRecord& failure, bool reported) {
        copy.reset();
        outcome.rowsPerTable.clear();
        outcome.kind = lost ? IntakeOutcome::Kind::DatabaseLost : IntakeOutcome::Kind::Refused;
        outcome.failure = lost ? *lost : failure;
        outcome.failure.file = path;
        messages::logFailureLine("Niet verwerkt", outcome.failure);
        if (lost)
            return abandonForLostDatabase(workspace, path, outcome.failure);
        return abandonFile(workspace, path, outcome.failure, reported);
    };
    // Another importer has the file, or had it: it is that one's to report.
    auto passOver = [&] {
        workspace->Rollback();
        outcome.kind = IntakeOutcome::Kind::StoredElsewhere;
        return true;
    };
    try {
        path = Filenaam.toText();
        workspace = dbase::registry().DbaseWs().get();
        if (!workspace) {
            throw Failure(failures::kObjectVariableNotSet,
                          "Er is geen werkruimte: de host moet eerst SetWS aanroepen", "LeesXML");
        }
        database = databaseOf(DBnr);
        cleanJournal(workspace, database);
        workspace->BeginTrans();
        const std::string processed = processedPathOf(path);
        if (processed == path) {
            constexpr const char* kNotReceived = "Bestand staat in een niet bekende directory";
            platform::messageBox(kNotReceived, platform::box::kCritical,
                                 "Plaats bestand niet correct");
            workspace->Rollback();
            outcome.failure = {0, "LeesXML", kNotReceived, {}, 0};
            outcome.failure.file = path;
            return false;
        }
        // A source gone since it was listed, with its copy in place: another importer stored it.
        auto storedElsewhere = [&](const Failure& f) {
            return database && f.number() == failures::kFileNotFound && isRegularFile(processed);
        };
        if (database)
            recoverTakenSourcesOnce(path, database);
        try {
            source = readSourceFile(path);
            fingerprint = fingerprintOf(*source);
        } catch (const Failure& f) {
            if (storedElsewhere(f))
                return passOver();
            throw;
        }
        if (database) {
            // The version read is claimed among the importers, then looked at again: one that
            // another importer holds, or finished while this one read it, is that one's.
            claim = database->ClaimName(versionNameOf(path, fingerprint),
                                        IntakeJournal::versionKeyOf(path, fingerprint));
            if (!claim || !isUnchanged(path, fingerprint))
                return passOver();
        }
        copy.emplace(processed, *source,
                     database ? database->LocalFiles() : std::vector<std::string>{});
        if (database) {
            journal.emplace(database, path);
            if (copy->replacesAFile() && journal->copyIsAnothers(processed)) {
                throw Failure(failures::kFileAlreadyExists,
                              "In de verwerkt-directory staat al de kopie van een ander bestand (" +
                                  processed + "): lever dit bestand onder een andere naam aan");
            }
        }
        // Taken back when the file fails.
        if (mode == IntakeMode::Rehearse)
            copy->checkWritable();
        else
            copy->write();
        if (journal && journal->holds(fingerprint, *source)) {
            // Stored by an earlier run that ended before the source was gone: only finish it.
            journaled = true;
            outcome.kind = IntakeOutcome::Kind::AlreadyStored;
        } else {
            outcome.kind = IntakeOutcome::Kind::Stored;
            // Made after the copy and checked to be the version read, as the copy is: both hold
            // the bytes stored. Beside the copy, on the file system that holds it.
            WalkText text = makeWalkText(*source, fs::path(processed).parent_path().string());
            outcome.rowsPerTable = storeHeadElements(DBnr, text);
            if (journal && !outcome.rowsPerTable.empty()) {
                journal->record(fingerprint);
                recordStoredFile(*database, path, fingerprint, outcome);
                journal->recordCopy(processed);
                journaled = true;
            }
        }
        workspace->CommitTrans(0);
        if (mode == IntakeMode::Rehearse)
            return true;  // the caller's transaction takes the file's level back
    } catch (const dbase::failures::TransactionRetry& f) {
        if (!mayRetry)
            return abandon(f.record(), false);
        copy.reset();
        rollBack(workspace);
        throw;
    } catch (StoreFailure& f) {
        f.failure.file = path;
        if (!lost)
            reportStoreFailure(f);
        return abandon(f.failure, true);
    } catch (ExtractionFailure& f) {
        f.record().file = path;
        if (f.record().elementPath.empty())
            f.record().elementPath = f.tag();
        if (!lost)
            reportExtractionFailure(f);
        return abandon(f.record(), true);
    } catch (const Failure& f) {
        return abandon(f.record(), false);
    } catch (const std::bad_alloc&) {
        return abandon(
            {failures::kOutOfMemory, "LeesXML", failures::describe(failures::kOutOfMemory), {}, 0},
            false);
    }
    // Stored and committed: only now may the copy stay and the source go, and only then is
    // success told.
    try {
        copy->publish();
        // A version delivered meanwhile stays where it is, for the next pass; the stored one is
        // gone from the received directory either way.
        removeStoredSource(path, *source, fingerprint, database.get());
    } catch (const Failure& f) {
        // The journal keeps the entry: the next run copies and deletes the source without storing
        // it again.
        outcome.kind = IntakeOutcome::Kind::StoredNotDeleted;
        outcome.failure = f.record();
        outcome.failure.file = path;
        platform::failureBox(outcome.failure,
                             std::to_string(f.number()) + " - " + f.description() + "\r\n\r\n" +
                                 path +
                                 "\r\nHet bestand is verwerkt maar kon niet worden verwijderd.",
                             platform::box::kExclamation, kFailureTitle);
        return true;
    }
    if (journaled)
        journal->forgetOnceDeleted(path);
    platform::messageBox("Bestand " + path + " is verwerkt", platform::box::kInformation,
                         "Verwerking");
    if (deletedSourcesToForget() >= kForgetBatch)
        forgetDeletedSources(workspace);
    return true;
}

}  // namespace

bool LeesXML(Variant& DBnr, const Variant& Filenaam, IntakeOutcome& outcome) {
    return LeesXML(DBnr, Filenaam, outcome, IntakeMode::Store);
}

bool LeesXML(Variant& DBnr, const Variant& Filenaam, IntakeOutcome& outcome, IntakeMode mode) {
    // Enough for a file that meets other writers' deadlocks or schema changes now and then.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        try {
            return intakeOnce(DBnr, Filenaam, outcome, mode, attempt < kAttempts);
        } catch (const dbase::failures::TransactionRetry&) {
            // Rolled back: the file is as it was before the attempt.
        }
    }
}

}  // namespace quandrel::xmlimport
