// LeesXML: one input file from its received directory into the database.
//
// The file must lie in a received directory (its path holds "ontvangen"); its processed path
// has "verwerkt" in every such place. The intake copies the file there, reads it, and stores
// every CONTRACT or PAKKET child of its top element in one transaction. When the store
// succeeded it commits, deletes the source and tells the user the file " is verwerkt"; the
// answer is then true. On any failure it rolls back, so the database holds exactly what it held
// before the file, keeps the source where it was, shows its failure box and answers false; the
// box carries the failure's whole record, which the outcome holds too (a host may log it whole:
// messages/failure_line.h). Nothing is thrown to the caller.
//
// The processed directory holds only copies of stored files (processed_copy.h): a file that
// fails leaves it as it was. A file is refused, and stays where it is, when it is a symbolic
// link, when its copy would land on the file itself or on a file of the database, or when its
// copy would replace the stored copy of another source.
//
// Exactly once, also across crashes: the file's transaction records the source in the
// database's journal (intake_journal.h), and the entry goes once the source's deletion is on
// disk: a few files later, or when the host ends the batch with EndIntakeBatch. A source that the
// journal holds unchanged was stored by a run that ended before deleting it: the intake then
// deletes it and reports it as processed without storing it again.
#pragma once

#include "common/variant.h"
#include "dbase_logged/recordset_slots.h"
#include "messages/reports.h"
#include "xmlimport/intake_outcome.h"

namespace quandrel::xmlimport {

// `DBnr` names the slot of the database, looked up once; `Filenaam` is the file's full path.
bool LeesXML(Variant& DBnr, const Variant& Filenaam);
// The same, telling also what became of the file.
bool LeesXML(Variant& DBnr, const Variant& Filenaam, IntakeOutcome& outcome);

// How the intake treats a file. A rehearsal (intake_plan.h) goes every step of a store up to
// and with the commit of the file's level, which must be nested in a transaction of the
// caller's that is rolled back; it writes no processed copy (only checks that it could), and
// keeps the source. Its boxes and lines are a store's, told to the reports the caller gives.
enum class IntakeMode { Store, Rehearse };
bool LeesXML(Variant& DBnr, const Variant& Filenaam, IntakeOutcome& outcome, IntakeMode mode);

// LeesXML on the database of a slot looked up once (dbase_logged/recordset_slots.h), for a
// caller that takes in many files; a table that another user holds is answered by `onLock`
// (LeesXML asks the user, dbase::askOnLock), and the file's boxes and log lines go to `reports`
// (LeesXML's are the host's).
bool intakeFile(const dbase::SlotDatabase& slot, const Variant& Filenaam, IntakeOutcome& outcome,
                IntakeMode mode, const dbase::LockPolicy& onLock, const messages::Reports& reports);

// Ends a series of LeesXML calls on this thread: the journal entries of the sources it deleted
// go, in one transaction of the workspace. Shows nothing; an entry that stays is harmless.
void EndIntakeBatch();

// The processed path: every "ontvangen" (exactly so, left to right) replaced by "verwerkt".
std::string processedPathOf(const std::string& path);

}  // namespace quandrel::xmlimport
