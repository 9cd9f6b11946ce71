// One attempt at one file in the intake: what its stages hand on to each other (lees_xml.cpp).
//
// The stages, in order: the file's transaction begun in the workspace; the path's rule (a
// received directory); the source read once, its fingerprint taken from the descriptor that
// read it; the version claimed among the importers of the database; the processed copy placed;
// the store (or, for a version the journal holds, nothing to store); the commit; the copy
// published and the source taken away; success told. A stage that ends the file early fills
// `outcome` and answers false; a failure is thrown, and the intake abandons the session.
//
// Without a database in the slot nothing is claimed or journaled, and the store reports the
// slot where it first needed the database.
//
// Every box and log line of the file, the intake's and those of the store and the database steps
// below it, goes to the session's `reports` (messages/reports.h): the host's, or a dry run's own.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dbase/engine.h"
#include "dbase_logged/recordset_slots.h"
#include "messages/reports.h"
#include "xmlimport/intake_journal.h"
#include "xmlimport/intake_outcome.h"
#include "xmlimport/lees_xml.h"
#include "xmlimport/processed_copy.h"
#include "xmlimport/source_file.h"

namespace quandrel::xmlimport {

struct FileSession {
    FileSession(const dbase::SlotDatabase& slot, const dbase::LockPolicy& onLock,
                const messages::Reports& reports, IntakeMode mode, IntakeOutcome& outcome)
        : slot(slot),
          database(slot.database),
          onLock(onLock),
          reports(reports),
          mode(mode),
          outcome(outcome) {}

    const dbase::SlotDatabase& slot;
    const std::shared_ptr<dbase::Database>& database;  // null when the slot holds none
    const dbase::LockPolicy& onLock;   // asked when another user holds a table the store needs
    const messages::Reports& reports;  // where the file's boxes and log lines go
    const IntakeMode mode;
    IntakeOutcome& outcome;

    dbase::Workspace* workspace = nullptr;    // the file's transaction is its own
    std::string path;                         // the source, in its received directory
    std::string processed;                    // where its processed copy goes
    std::unique_ptr<dbase::NameClaim> claim;  // held until the file is finished
    std::optional<IntakeJournal> journal;
    std::optional<SourceFile> source;   // open, as it was read
    SourceFingerprint fingerprint;      // of the version read
    std::optional<ProcessedCopy> copy;  // taken back when the file fails
    bool journaled = false;             // the journal holds an entry of this file to remove
    bool abandoned = false;             // failed, rolled back and told so
};

}  // namespace quandrel::xmlimport
