/*
 * Opens and closes recordsets in the registry's numbered slots, opens row writers, and turns
 * failures into reports for the user and the messages log. The openings meet in openReported,
 * which runs the opening, sorts its failure and asks a LockPolicy whether to try again after a
 * lock. Each entry point clears the registry's last failure first, and openReported sets it when
 * an attempt fails. What the caller then gets differs: -1 from OpenTableRecordset, a
 * ReportedOpenFailure from OpenReportedRowWriter.
 */
#include "dbase_logged/recordset_slots.h"

#include <optional>
#include <string>
#include <utility>

#include "common/failure_numbers.h"
#include "common/text.h"
#include "dbase/engine.h"
#include "dbase/engine_failures.h"
#include "dbase/registry.h"
#include "dbase_logged/report_text.h"
#include "messages/alg.h"
#include "messages/reports.h"
#include "platform/message_box.h"

namespace quandrel::dbase {
namespace {

namespace box = platform::box;

constexpr int16_t kRetry = 1;
constexpr int16_t kGiveUp = 2;
// Differs from kRetry, so the lock policies below take it as a no.
constexpr int16_t kNotALockFailure = -1;
constexpr int32_t kContinuesLine = 8;

const char* const kOpenFailedTitle = "Open tabel of query in database mislukt";

// "Fout # ", number, " was aangemaakt door ", source, CR and description: the general report.
std::string failureReport(const FailureRecord& failure) {
    return "Fout # " + std::to_string(failure.number) + " was aangemaakt door " + failure.source +
           "\r" + failure.description;
}

// Slots are handed out from 1 up, so -1 cannot be mistaken for a recordset number.
Variant failed() {
    return Variant(int16_t(-1));
}

void logLine(const messages::Reports& reports, const std::string& text,
             int32_t colour = messages::kBlack) {
    reports.AddMelding(Variant(text), Variant(int16_t(0)), false, colour);
}

// `showMsgBox` chooses the form of the message here, not whether there is one: without it the text
// goes to a plain box with no title of its own.
void reportNoDatabase(const messages::Reports& reports, const std::string& tableOrSql,
                      bool showMsgBox, bool blankLineFirst) {
    if (blankLineFirst)
        logLine(reports, "");
    const std::string text =
        "Er is geen database beschikbaar voor de tabel of SQL:" + std::string(kCrLf) + tableOrSql;
    if (showMsgBox) {
        reports.AddMsgBoxMelding(Variant(text), Variant(kOpenFailedTitle), Variant(box::kCritical),
                                 false, messages::kBlack, true);
    } else {
        reports.messageBox(text, box::kOk);
    }
}

// The flag changes the title and the icon; the message is added either way. The 40 is fixed text,
// while the search for a free slot goes by kLastSlot, so the two have to be changed together.
void reportAllInUse(bool showMsgBox, bool blankLineFirst) {
    const messages::Reports reports;
    if (blankLineFirst)
        logLine(reports, "");
    reports.AddMsgBoxMelding(Variant("Maximum aantal recordsets per database = 40"),
                             Variant(showMsgBox ? kOpenFailedTitle : ""),
                             Variant(showMsgBox ? box::kCritical : box::kInformation), false,
                             messages::kBlack, true);
}

void reportTableNotFound(const messages::Reports& reports, const std::string& databaseName,
                         const std::string& tableOrSql, bool showMsgBox) {
    const std::string text = "Recordset '" + tableOrSql +
                             "' is niet te openen in database:" + std::string(kCrLf) + databaseName;
    // Without a box the same text becomes one log line, so the missing table still leaves a trace.
    if (showMsgBox) {
        reports.AddMsgBoxMelding(Variant(text), Variant("Open Recordset"), Variant(box::kCritical),
                                 false, messages::kBlack, true);
    } else {
        logLine(reports, "Open Recordset: " + text);
    }
}

// The general report of a failure that no other report took.
void reportFailure(const messages::Reports& reports, const FailureRecord& failure,
                   const std::string& tableOrSql, bool showMsgBox, LostDatabase told) {
    const std::string report = failureReport(failure);
    reports.AddMelding(Variant("Open Recordset: "), Variant(kContinuesLine), false, messages::kRed);
    reports.AddMelding(Variant(report), Variant(int16_t(0)), false, messages::kRed);
    logLine(reports, tableOrSql);
    // Comes after the log lines and before the boxes: a loss the caller will tell is still written
    // down, but shows nothing here.
    if (leftToCaller(told, failure.number))
        return;
    // This box does not depend on `showMsgBox`; when that is set, the general box follows it.
    if (failure.number == quandrel::failures::kDiskOrNetwork) {
        reports.AddMsgBoxMelding(
            Variant("Toepassing wordt afgebroken:" + std::string(kCrLf) +
                    std::to_string(failure.number) + " - " + failure.description),
            Variant("Onherstelbare applicatiefout"), Variant(box::kCritical), false,
            messages::kBlack, true);
    }
    if (showMsgBox) {
        reports.messageBox(report + std::string(kCrLf) + std::string(kCrLf) + tableOrSql, box::kOk,
                           "Open Recordset: Fout", failure.helpFile, failure.helpContext);
    }
}

// Raises for an empty slot instead of giving null, so callers can use the result at once. The
// reference is the registry's; databaseIn makes a copy for callers outside.
const std::shared_ptr<Database>& databaseInSlot(int16_t dbNr) {
    const std::shared_ptr<Database>& database = registry().DbaseDB(dbNr);
    if (!database)
        raise(quandrel::failures::kObjectVariableNotSet);
    return database;
}

// The name the registry gives the slot that holds `database`; empty when none holds it.
std::string registeredName(const Database& database) {
    const Registry& slots = registry();
    for (int32_t dbNr = 0; dbNr <= kLastSlot; ++dbNr) {
        // Compares addresses, so another Database object on the same file does not count as this
        // one.
        if (slots.DbaseDB(dbNr).get() == &database)
            return slots.DbaseDBName(dbNr);
    }
    return {};
}

// Opens through `open`, on the database named `databaseName` in the registry, with the reports
// of OpenTableRecordset, a lock answered by `onLock`, a loss `told` as it says; after a reported
// failure, that failure.
template <class Open>
std::optional<FailureRecord> openReported(const messages::Reports& reports,
                                          const std::string& databaseName,
                                          const std::string& tableOrSql, bool showMsgBox,
                                          bool handleKnownErrors, bool blankLineFirst,
                                          const LockPolicy& onLock, LostDatabase told,
                                          const Open& open) {
    Registry& slots = registry();
    // Goes round again just when `onLock` says yes; every other path returns or throws. Since each
    // failed attempt passes the handler, `blankLineFirst` writes its blank line once per attempt.
    for (;;) {
        try {
            open();
            return std::nullopt;
        } catch (const failures::TransactionRetry&) {
            // Passes without a report and without touching the last failure, because the code that
            // repeats the transaction has to receive it.
            throw;  // the whole transaction again
        } catch (const Failure& failure) {
            const FailureRecord& record = failure.record();
            if (blankLineFirst)
                logLine(reports, "");
            slots.setLastFailure(record.number, record.description);
            // When the caller does not want known errors handled, a missing table and a lock fall
            // through to the general report, and nobody is asked to retry.
            if (handleKnownErrors) {
                if (record.number == quandrel::failures::kTableNotFound) {
                    reportTableNotFound(reports, databaseName, tableOrSql, showMsgBox);
                    return record;
                }
                if (isLockFailure(record.number)) {
                    if (onLock(record, tableOrSql))
                        continue;
                    // Giving up on a lock adds no report here: `onLock` had the failure and is the
                    // one to have told the user.
                    return record;
                }
            }
            // Number 0 gets no report, yet the record is returned, so the caller still sees that
            // the opening failed.
            if (record.number != 0)
                reportFailure(reports, record, tableOrSql, showMsgBox, told);
            return record;
        }
    }
}

}  // namespace

// Returns the number of the slot the recordset was put in, or -1 after a report. The conversion of
// `DBnr` stands outside openReported, so a failure there goes to the caller unreported.
Variant OpenTableRecordset(const Variant& DBnr, const Variant& TableOrSQL, const Variant& RsType,
                           VbBool ShowMsgBox, VbBool HandleKnownErrors, VbBool BlankLineFirst) {
    Registry& slots = registry();
    slots.setLastFailure(0, "");
    const int16_t dbNr = DBnr.toInteger();
    const std::string tableOrSql = TableOrSQL.toText();
    const bool showMsgBox = fromVbBool(ShowMsgBox);
    const bool blankLineFirst = fromVbBool(BlankLineFirst);

    if (dbNr <= 0) {
        reportNoDatabase({}, tableOrSql, showMsgBox, blankLineFirst);
        return failed();
    }
    // Takes the lowest free slot: with 1 and 2 in use the result is 3. The bound is tested first,
    // so the registry is not asked about a slot past kLastSlot.
    int16_t rsNr = 1;
    while (rsNr <= kLastSlot && slots.DbaseRSInUse(dbNr, rsNr))
        ++rsNr;
    if (rsNr > kLastSlot) {
        reportAllInUse(showMsgBox, blankLineFirst);
        return failed();
    }

    // The database lookup and the conversion of `RsType` sit inside the opening, so an empty slot
    // or a bad type is reported like any failed open, and a retry looks the database up afresh.
    const std::optional<FailureRecord> failure = openReported(
        {}, slots.DbaseDBName(dbNr), tableOrSql, showMsgBox, fromVbBool(HandleKnownErrors),
        blankLineFirst, askOnLock, LostDatabase::ToldByStep, [&] {
            slots.setRecordset(dbNr, rsNr,
                               databaseInSlot(dbNr)->OpenRecordset(tableOrSql, RsType.toLong()));
        });
    if (failure)
        return failed();
    // Marked after the opening succeeded; a failed one leaves the slot free for the next call.
    slots.setRecordsetInUse(dbNr, rsNr, true);
    return Variant(rsNr);
}

std::shared_ptr<Database> databaseIn(const Variant& DBnr) {
    return databaseInSlot(DBnr.toInteger());
}

// Keeps a failure in the result instead of throwing it, so that reportUnopened can report it
// later, when the table's name is known.
SlotDatabase resolveSlot(const Variant& DBnr) {
    SlotDatabase slot;
    try {
        slot.number = DBnr.toInteger();
        // Set between the two steps to tell them apart: a `DBnr` that is no number fails before
        // it, an empty slot after it.
        slot.numbered = true;
        slot.database = databaseInSlot(slot.number);
    } catch (const Failure& failure) {
        slot.failure = failure.record();
    }
    return slot;
}

// Gives a slot that resolveSlot could not fill the reports an opening would have given. A `DBnr`
// that was no number is thrown to the caller instead, as OpenTableRecordset does.
void reportUnopened(const SlotDatabase& slot, std::string_view table,
                    const messages::Reports& reports, const LockPolicy& onLock) {
    registry().setLastFailure(0, "");
    if (!slot.numbered)
        throw Failure(slot.failure);
    const std::string name(table);
    if (slot.number <= 0) {
        reportNoDatabase(reports, name, true, false);
        return;
    }
    // Throwing the kept failure as if it were the opening sends it through the same sorting and
    // the same texts.
    openReported(reports, {}, name, true, true, false, onLock, LostDatabase::ToldByStep,
                 [&] { throw Failure(slot.failure); });
}

// The exception tells the caller that the reporting is done, so it should not report again. With
// ToldByCaller a loss has gone to the log without a box, and the caller owes the user that
// message.
std::unique_ptr<RowWriter> OpenReportedRowWriter(Database& database, std::string_view table,
                                                 const LockPolicy& onLock, LostDatabase told,
                                                 const messages::Reports& reports) {
    registry().setLastFailure(0, "");
    std::unique_ptr<RowWriter> writer;
    if (std::optional<FailureRecord> failure =
            openReported(reports, registeredName(database), std::string(table), true, true, false,
                         onLock, told, [&] { writer = database.OpenRowWriter(table); }))
        throw ReportedOpenFailure(std::move(*failure));
    return writer;
}

// Returns an empty Variant when the recordset closed and -1 otherwise. Failures go straight to a
// box, not to the messages log as with an opening.
Variant CloseRecordset(const Variant& DBnr, const Variant& RsNr) {
    const int16_t dbNr = DBnr.toInteger();
    const int16_t rsNr = RsNr.toInteger();
    // A database number of -1 ends the call quietly, with no box.
    if (dbNr == -1)
        return failed();
    try {
        Registry& slots = registry();
        const std::shared_ptr<Recordset>& recordset = slots.DbaseRS(dbNr, rsNr);
        if (!recordset)
            raise(quandrel::failures::kObjectVariableNotSet);
        recordset->Close();
        // Follows Close, so a recordset that fails to close keeps its slot in use.
        slots.setRecordsetInUse(dbNr, rsNr, false);
        return Variant();
    } catch (const Failure& failure) {
        const FailureRecord& record = failure.record();
        if (record.number != 0) {
            platform::messageBox(failureReport(record), box::kOk, "Open Database: Fout",
                                 record.helpFile, record.helpContext);
        }
        return failed();
    }
}

// These two numbers must match the cases of AskRetryOnLock: one added here alone would get
// kNotALockFailure there, and the opening would be given up with no question and no report.
bool isLockFailure(int32_t number) {
    return number == quandrel::failures::kTableLocked ||
           number == quandrel::failures::kExclusiveLock;
}

bool askOnLock(const FailureRecord& failure, std::string_view table) {
    return AskRetryOnLock(failure, Variant(std::string(table))) == kRetry;
}

// The policy holds its own copy of `reports`, so it may outlive the argument.
LockPolicy askingThrough(const messages::Reports& reports) {
    return [reports](const FailureRecord& failure, std::string_view table) {
        return AskRetryOnLock(failure, Variant(std::string(table)), reports) == kRetry;
    };
}

// Answers 1 for another try, 2 for giving up and -1 for a number that is no lock failure, in which
// case no box appears.
int16_t AskRetryOnLock(const FailureRecord& failure, const Variant& TableOrSQL,
                       const messages::Reports& reports) {
    const std::string crLf(kCrLf);
    std::string prompt;
    int32_t code;
    std::optional<std::string> title;
    switch (failure.number) {
        case quandrel::failures::kTableLocked:
            prompt = "Recordset: " + reportText(TableOrSQL) + crLf + failure.description + crLf +
                     crLf + "Wilt u het opnieuw proberen?";
            code = box::kYesNo | box::kQuestion;
            title = "Toegang geweigerd";
            break;
        case quandrel::failures::kExclusiveLock:
            prompt = "Recordset: " + reportText(TableOrSQL) + crLf + crLf +
                     " is niet te openen voor exclusief gebruik." + crLf + crLf +
                     "Wilt u het opnieuw proberen";
            code = box::kYesNo;
            // Here the engine's description is the title, while a locked table has it in the
            // prompt.
            title = failure.description;
            break;
        default:
            return kNotALockFailure;
    }
    // Anything but yes counts as giving up.
    return reports.messageBox(prompt, code, title) == box::kAnswerYes ? kRetry : kGiveUp;
}

}  // namespace quandrel::dbase
