// Recordsets by number: opening and closing recordsets on the databases of the registry, the
// retry dialogue for a table locked by someone else, and the report of engine failures.
//
// Recordset numbers handed out are 1 to 40 per database, the lowest free one first. A slot is
// in use from a successful OpenTableRecordset until a successful CloseRecordset, and keeps its
// (closed) recordset until the next open of that slot replaces it. Reports go to the messages
// window and to modal boxes; no failure of these operations reaches the caller, except a
// database number above 40 in OpenTableRecordset (9, subscript out of range).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/boolean.h"
#include "common/failure.h"
#include "common/variant.h"
#include "dbase/engine.h"
#include "dbase_logged/lost_database.h"
#include "messages/reports.h"

namespace quandrel::dbase {

// Opens `TableOrSQL` with recordset type `RsType` on database `DBnr` (converted to a 16-bit
// integer) into the lowest free recordset slot, and answers its number (16-bit, 1 to 40), or
// -1 after reporting the failure:
// - `ShowMsgBox`: failures are shown in boxes with a title and the critical icon;
// - `HandleKnownErrors`: 3078 gets a report of its own, a lock failure the retry dialogue;
// - `BlankLineFirst`: an empty line goes to the messages window before a failure report.
// Sets DbaseErrNr and DbaseErrDesc to the last failure (cleared at the start). A `DBnr` that does
// not convert to a number, like one above 40, fails to the caller.
Variant OpenTableRecordset(const Variant& DBnr, const Variant& TableOrSQL, const Variant& RsType,
                           VbBool ShowMsgBox, VbBool HandleKnownErrors, VbBool BlankLineFirst);

// The database in slot `DBnr`. Throws 13 for a number that is none, 9 for one outside 0..40
// and 91 for a slot that holds no database.
std::shared_ptr<Database> databaseIn(const Variant& DBnr);

// A database slot looked up once, for work that then goes on by the database itself: its
// database, or why it holds none, which that work reports where it first needed the database.
struct SlotDatabase {
    std::shared_ptr<Database> database;  // null when the slot holds none
    int16_t number = 0;                  // the slot's number, when `DBnr` was one
    bool numbered = false;               // whether `DBnr` converted to a number
    FailureRecord failure;               // why there is no database (databaseIn's failure)
};
SlotDatabase resolveSlot(const Variant& DBnr);

// What a step does when another user holds the table it needs, given by its caller in the
// manner of SQLite's busy handler: asked with the lock failure (isLockFailure) and the table,
// it answers whether to try the step again. Given up, the lock is the step's failure, and the
// answer was its report.
using LockPolicy = std::function<bool(const FailureRecord& failure, std::string_view table)>;
bool isLockFailure(int32_t number);
// The policy of the host's message boxes: the retry question of AskRetryOnLock; Yes tries again.
bool askOnLock(const FailureRecord& failure, std::string_view table);
// The same question, asked through `reports`.
LockPolicy askingThrough(const messages::Reports& reports);

// Reports what OpenReportedRowWriter would for `table` in a slot that holds no database: no
// database for a number of 0 or below, else the slot's failure, to `reports`. A `DBnr` that was
// no number fails to the caller, as it does in OpenTableRecordset.
void reportUnopened(const SlotDatabase& slot, std::string_view table,
                    const messages::Reports& reports, const LockPolicy& onLock);

// What OpenReportedRowWriter throws once it has reported the failure its open met (a lock given
// up, whose question was its report, included): that failure's record, for the caller to carry on
// without reporting it again.
class ReportedOpenFailure : public Failure {
  public:
    using Failure::Failure;
};

// A writer of the table's rows on `database`, opened with the reports of OpenTableRecordset
// with ShowMsgBox and HandleKnownErrors (DbaseErrNr and DbaseErrDesc included), a lock answered
// by `onLock`, but in no slot: for a store that writes many rows. A loss `told` by the caller
// (lost_database.h) gets the report's log lines only. The reports go to `reports`. After its
// report, a failure throws ReportedOpenFailure.
std::unique_ptr<RowWriter> OpenReportedRowWriter(Database& database, std::string_view table,
                                                 const LockPolicy& onLock, LostDatabase told,
                                                 const messages::Reports& reports);

// Closes the recordset in slot (`DBnr`, `RsNr`) and frees the slot: empty on success, -1 when
// `DBnr` is -1 (nothing done) or after the "Open Database: Fout" box of a failed close. An argument
// that does not convert to a number fails to the caller.
Variant CloseRecordset(const Variant& DBnr, const Variant& RsNr);

// For a lock failure (3261 locked by another user, 3262 not lockable for exclusive use), asks
// whether to try again: 1 retry, 2 give up. Any other failure: -1, nothing shown. The lock
// question of every step that asks the user, asked through `reports`.
int16_t AskRetryOnLock(const FailureRecord& failure, const Variant& TableOrSQL,
                       const messages::Reports& reports = {});

}  // namespace quandrel::dbase
