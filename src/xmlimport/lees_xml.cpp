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
#include "platform/message_box.h"
#include "xmlimport/file_session.h"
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
// table. Throws what the steps below throw (StoreFailure, ExtractionFailure, its tag decoded),
// unreported. The engine may still hold rows back: they go with the file's commit.
std::vector<std::pair<std::string, int64_t>> storeHeadElements(const dbase::SlotDatabase& slot,
                                                               WalkText& walkText,
                                                               const dbase::LockPolicy& onLock,
                                                               const messages::Reports& reports) {
    const std::string_view text = walkText.text();
    // A lost database is the intake's to tell, once: the steps of the store throw it on.
    FileWalk walk(text, &walkText, walkText.decodesFrom(), dbase::LostDatabase::ToldByCaller);
    try {
        const std::optional<Element> top =
            nextElement(text, topElementOffset(text), &walk.endTags());
        // No top element at all leaves an empty content; a self-closing one a null content.
        const std::optional<std::string_view> content = top ? top->content : std::string_view{};
        for (std::optional<Element> child = nextElementOf(content, 0, &walk.endTags()); child;
             child = nextElementOf(content, child->end, &walk.endTags())) {
            const std::string name = toUpperAscii(child->name);
            if (name != "CONTRACT" && name != "PAKKET")
                continue;
            if (!slot.database) {
                storeInEmptySlot(slot, name, child->content, 1, onLock, reports);
                continue;
            }
            int32_t ownerId = 0;
            storeElementTree(*slot.database, name, child->content, ownerId, "MAIN", walk, onLock,
                             reports);
        }
    } catch (ExtractionFailure& failure) {
        failure.setTag(std::string(walk.decoding().value(failure.tag())));
        throw;
    }
    return walk.rowsWritten();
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

// The failure path: roll back whatever the file did, tell the user. `reported`: a step below
// has shown the failure already, and the box only says the file was abandoned; either way the
// box carries the failure's record.
void abandonFile(dbase::Workspace* workspace, const std::string& path, const FailureRecord& failure,
                 bool reported, const messages::Reports& reports) {
    rollBack(workspace);
    std::string prompt;
    if (!reported && failure.number != 0) {
        prompt = std::to_string(failure.number) + " - " + failure.description + "\r\n\r\n" + path +
                 "\r\n";
    }
    reports.failureBox(failure, prompt + " Verwerking afgebroken", platform::box::kCritical,
                       kFailureTitle);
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
void abandonForLostDatabase(dbase::Workspace* workspace, const std::string& path,
                            const FailureRecord& lost, const messages::Reports& reports) {
    rollBack(workspace);
    reports.failureBox(lost,
                       std::to_string(lost.number) + " - " + lost.description + "\r\n\r\n" + path +
                           "\r\n" + kLostDatabaseEnd,
                       platform::box::kCritical, kFailureTitle);
}

// The file's transaction, begun in the workspace, with the source's path and where its copy goes.
void beginFile(FileSession& session, const Variant& Filenaam) {
    session.path = Filenaam.toText();
    session.workspace = dbase::registry().DbaseWs().get();
    if (!session.workspace) {
        throw Failure(failures::kObjectVariableNotSet,
                      "Er is geen werkruimte: de host moet eerst SetWS aanroepen", "LeesXML");
    }
    cleanJournal(session.workspace, session.database);
    session.workspace->BeginTrans();
    session.processed = processedPathOf(session.path);
}

// A file outside a received directory has no processed path: it is left where it is.
bool inReceivedDirectory(FileSession& session) {
    if (session.processed != session.path)
        return true;
    constexpr const char* kNotReceived = "Bestand staat in een niet bekende directory";
    session.reports.messageBox(kNotReceived, platform::box::kCritical,
                               "Plaats bestand niet correct");
    session.workspace->Rollback();
    session.outcome.failure = {0, "LeesXML", kNotReceived, {}, 0};
    session.outcome.failure.file = session.path;
    return false;
}

// Another importer has the file, or had it: it is that one's to report.
bool passOver(FileSession& session) {
    session.workspace->Rollback();
    session.outcome.kind = IntakeOutcome::Kind::StoredElsewhere;
    return false;
}

// The source, read once, and the fingerprint of the version read.
bool readSource(FileSession& session) {
    if (session.database)
        recoverTakenSourcesOnce(session.path, session.database);
    try {
        session.source = readSourceFile(session.path);
    } catch (const Failure& f) {
        // Gone since it was listed, with its copy in place: another importer stored it.
        if (session.database && f.number() == failures::kFileNotFound &&
            isRegularFile(session.processed)) {
            return passOver(session);
        }
        throw;
    }
    session.fingerprint = fingerprintOf(*session.source);
    return true;
}

// The version read is claimed among the importers, then looked at again: one that another
// importer holds, or finished while this one read it, is that one's.
bool claimVersion(FileSession& session) {
    if (!session.database)
        return true;
    session.claim =
        session.database->ClaimName(versionNameOf(session.path, session.fingerprint),
                                    IntakeJournal::versionKeyOf(session.path, session.fingerprint));
    if (!session.claim || !isUnchanged(session.path, session.fingerprint))
        return passOver(session);
    return true;
}

// The processed copy, written (a rehearsal only checks that it could be), never over the stored
// copy of another source.
void placeCopy(FileSession& session) {
    session.copy.emplace(session.processed, *session.source,
                         session.database ? session.database->LocalFiles() : dbase::noLocalFiles());
    if (session.database) {
        session.journal.emplace(session.database, session.path);
        if (session.copy->replacesAFile() && session.journal->copyIsAnothers(session.processed)) {
            throw Failure(failures::kFileAlreadyExists,
                          "In de verwerkt-directory staat al de kopie van een ander bestand (" +
                              session.processed + "): lever dit bestand onder een andere naam aan");
        }
    }
    if (session.mode == IntakeMode::Rehearse)
        session.copy->checkWritable();
    else
        session.copy->write();
}

// The file's record within its transaction: the journal's entry and the table of stored files.
void recordStored(FileSession& session) {
    session.journal->record(session.fingerprint);
    recordStoredFile(*session.database, session.path, session.fingerprint, session.outcome);
    session.journal->recordCopy(session.processed);
    session.journaled = true;
}

// The store of the file's head elements; a version the journal holds was stored by an earlier
// run that ended before the source was gone, and is only finished.
void storeFile(FileSession& session) {
    if (session.journal && session.journal->holds(session.fingerprint, *session.source)) {
        session.journaled = true;
        session.outcome.kind = IntakeOutcome::Kind::AlreadyStored;
        return;
    }
    session.outcome.kind = IntakeOutcome::Kind::Stored;
    // The copy's bytes, the version read, walked in place; a dry run makes no copy and walks an
    // unnamed one beside where the copy would go.
    const std::string directory = fs::path(session.processed).parent_path().string();
    const std::unique_ptr<Descriptor> unnamed =
        session.mode == IntakeMode::Rehearse ? unnamedCopyOf(*session.source, directory) : nullptr;
    WalkText text = walkTextOf(unnamed ? unnamed->get() : session.copy->written(),
                               session.source->size, directory);
    session.outcome.rowsPerTable =
        storeHeadElements(session.slot, text, session.onLock, session.reports);
}

// The file's record and its commit, with which the rows the store left held go to the server in
// one round trip: a row refused among them is told as the store that wrote it would tell it.
void commitFile(FileSession& session) {
    withStoredRowsSent([&] {
        if (session.journal && !session.outcome.rowsPerTable.empty())
            recordStored(session);
        session.workspace->CommitTrans(0);
    });
}

// Stored and committed: only now may the copy stay and the source go. A version delivered
// meanwhile stays where it is, for the next pass; the stored one is gone from the received
// directory either way. False, after its box, when the source could not be taken away: the
// journal keeps the entry, and the next run copies and deletes the source without storing it
// again.
bool publish(FileSession& session) {
    try {
        session.copy->publish();
        removeStoredSource(session.path, *session.source, session.fingerprint,
                           session.database.get());
        return true;
    } catch (const Failure& f) {
        session.outcome.kind = IntakeOutcome::Kind::StoredNotDeleted;
        session.outcome.failure = f.record();
        session.outcome.failure.file = session.path;
        session.reports.failureBox(
            session.outcome.failure,
            std::to_string(f.number()) + " - " + f.description() + "\r\n\r\n" + session.path +
                "\r\nHet bestand is verwerkt maar kon niet worden verwijderd.",
            platform::box::kExclamation, kFailureTitle);
        return false;
    }
}

// Success, told once it is true; the journal's entries of deleted sources go now and then.
void tellStored(FileSession& session) {
    if (session.journaled)
        session.journal->forgetOnceDeleted(session.path);
    session.reports.messageBox("Bestand " + session.path + " is verwerkt",
                               platform::box::kInformation, "Verwerking");
    if (deletedSourcesToForget() >= kForgetBatch)
        forgetDeletedSources(session.workspace);
}

// A failed file leaves the processed directory as it was, and the database as it was before the
// file. `reported`: the failure's own box was shown already, and the intake's box says only that
// the file was abandoned. A database that went out of reach during the file is the failure of
// the file, whichever step met it (its record names the file only), and its one box replaces
// those of the steps below, which left it to the intake.
void abandon(FileSession& session, const FailureRecord& failure, bool reported) {
    session.abandoned = true;
    session.copy.reset();
    session.outcome.rowsPerTable.clear();
    const bool lost = failures::meansOutOfReach(failure.number);
    session.outcome.kind = lost ? IntakeOutcome::Kind::DatabaseLost : IntakeOutcome::Kind::Refused;
    session.outcome.failure =
        lost ? FailureRecord{failure.number, failure.source, failure.description, failure.helpFile,
                             failure.helpContext}
             : failure;
    session.outcome.failure.file = session.path;
    if (lost)
        abandonForLostDatabase(session.workspace, session.path, session.outcome.failure,
                               session.reports);
    else
        abandonFile(session.workspace, session.path, session.outcome.failure, reported,
                    session.reports);
}

// Abandons the session for the failure being handled, with the report it has. With `mayRetry`,
// a transaction that the engine asks to carry out again (TransactionRetry) is rolled back
// without a box and thrown on.
void abandonForFailure(FileSession& session, bool mayRetry) {
    try {
        throw;
    } catch (const dbase::failures::TransactionRetry& f) {
        if (mayRetry) {
            session.copy.reset();
            rollBack(session.workspace);
            throw;
        }
        abandon(session, f.record(), false);
    } catch (StoreFailure& f) {
        f.record().file = session.path;
        if (!failures::meansOutOfReach(f.number()))
            reportStoreFailure(f, session.reports);
        abandon(session, f.record(), true);
    } catch (ExtractionFailure& f) {
        f.record().file = session.path;
        if (f.record().elementPath.empty())
            f.record().elementPath = f.tag();
        reportExtractionFailure(f, session.reports);
        abandon(session, f.record(), true);
    } catch (const Failure& f) {
        abandon(session, f.record(), false);
    } catch (const std::bad_alloc&) {
        abandon(
            session,
            {failures::kOutOfMemory, "LeesXML", failures::describe(failures::kOutOfMemory), {}, 0},
            false);
    }
}

// One attempt at the file; answers whether it needs no further intake (IntakeOutcome::done).
bool intakeOnce(FileSession& session, const Variant& Filenaam, bool mayRetry) {
    IntakeOutcome& outcome = session.outcome;
    outcome = {};
    try {
        beginFile(session, Filenaam);
        if (!inReceivedDirectory(session) || !readSource(session) || !claimVersion(session))
            return outcome.done();
        placeCopy(session);
        storeFile(session);
        commitFile(session);
    } catch (...) {
        abandonForFailure(session, mayRetry);
        return outcome.done();
    }
    // A rehearsal ends with the commit: the caller's transaction takes the file's level back.
    if (session.mode == IntakeMode::Store && publish(session))
        tellStored(session);
    return true;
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

bool LeesXML(Variant& DBnr, const Variant& Filenaam, IntakeOutcome& outcome) {
    return LeesXML(DBnr, Filenaam, outcome, IntakeMode::Store);
}

bool LeesXML(Variant& DBnr, const Variant& Filenaam, IntakeOutcome& outcome, IntakeMode mode) {
    return intakeFile(dbase::resolveSlot(DBnr), Filenaam, outcome, mode, dbase::askOnLock, {});
}

bool intakeFile(const dbase::SlotDatabase& slot, const Variant& Filenaam, IntakeOutcome& outcome,
                IntakeMode mode, const dbase::LockPolicy& onLock,
                const messages::Reports& reports) {
    // Enough for a file that meets other writers' deadlocks or schema changes now and then.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        FileSession session(slot, onLock, reports, mode, outcome);
        try {
            const bool done = intakeOnce(session, Filenaam, attempt < kAttempts);
            // The host's flag after each file it stores: whether the file was abandoned.
            if (mode == IntakeMode::Store)
                XMLFout() = session.abandoned;
            return done;
        } catch (const dbase::failures::TransactionRetry&) {
            // Rolled back: the file is as it was before the attempt.
        }
    }
}

}  // namespace quandrel::xmlimport
