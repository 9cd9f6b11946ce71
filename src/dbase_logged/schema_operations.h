// Schema operations on a database of the registry, by database number: two tests and two
// creating operations that take the engine's own property names and codes.
//
// Arguments are passed by reference and are loosely typed, except the 16-bit Booleans. An
// optional argument may be left out (Variant::missing()), which leaves the engine's default in
// place. Every result is a 16-bit Boolean. No failure reaches the caller: the tests answer
// false, the creating operations report in a box (and, where the user can put it right, ask).
//
// Below them, for work that looked its slot up once (recordset_slots.h, resolveSlot), the same
// on the database itself: the tests, and the typed steps of the creating operations, which
// show and log nothing but throw their failure (a TransactionRetry as it came). The reports the
// creating operations make of a failure are there for a caller of the steps to make them, to the
// reports it gives (messages/reports.h; left out, the host's).
#pragma once

#include "common/boolean.h"
#include "common/failure.h"
#include "common/variant.h"
#include "dbase/engine.h"
#include "dbase_logged/lost_database.h"
#include "dbase_logged/recordset_slots.h"
#include "messages/reports.h"

namespace quandrel::dbase {

// True when database `DBnr` has a table of that name; false on any failure, silently. On the
// database itself, a loss `told` by the caller (lost_database.h) is thrown to it.
VbBool TableExists(const Variant& DBnr, const Variant& TableName);
VbBool TableExists(Database& database, const Variant& TableName, LostDatabase told);

// True when the table exists and has a field of that name. A missing table is reported in a
// box when `ReportMissingTable`; a missing field never is. On the database itself, a loss
// `told` by the caller is thrown to it, after a missing table's report as a log line.
VbBool FieldExists(const Variant& DBnr, const Variant& TableName, const Variant& FieldName,
                   VbBool ReportMissingTable);
VbBool FieldExists(Database& database, const Variant& TableName, const Variant& FieldName,
                   VbBool ReportMissingTable, LostDatabase told,
                   const messages::Reports& reports = {});

// Adds a field to table `TableName` or, with `NewTable`, creates the table with this field.
// `Attributes`, `ValidationRule`, `ValidationText`, `DefaultValue` and `OrdinalPosition` are
// optional; `AllowZeroLength` applies to text and memo fields only. A lock failure offers the
// retry dialogue and a retry repeats the step that failed; any other failure is shown in a box
// titled `TableName`:`FieldName`.
VbBool CreateTableField(const Variant& DBnr, const Variant& TableName, const Variant& FieldName,
                        const Variant& FieldType, const Variant& FieldSize,
                        const Variant& Attributes, const Variant& ValidationRule,
                        const Variant& ValidationText, VbBool AllowZeroLength,
                        const Variant& DefaultValue, const Variant& OrdinalPosition,
                        VbBool Required, VbBool NewTable);

// CreateTableField's step: a lock is answered by `onLock` (recordset_slots.h), and a yes repeats
// the step that failed.
void addTableField(Database& database, const Variant& TableName, const Variant& FieldName,
                   const Variant& FieldType, const Variant& FieldSize, const Variant& Attributes,
                   const Variant& ValidationRule, const Variant& ValidationText,
                   VbBool AllowZeroLength, const Variant& DefaultValue,
                   const Variant& OrdinalPosition, VbBool Required, VbBool NewTable,
                   const LockPolicy& onLock);

// CreateTableField's report of the failure of its step: a box titled `TableName`:`FieldName`
// (a log line for a loss `told` by the caller, lost_database.h); nothing for a lock that was
// given up, whose question was its report.
void reportFieldFailure(const FailureRecord& failure, const Variant& TableName,
                        const Variant& FieldName, LostDatabase told,
                        const messages::Reports& reports = {});

// Adds relation `RelationName` from `TableName` to `ForeignTable` over up to six field pairs;
// pairs 2 to 6 are optional and each is used only when both its fields are given. With
// `CheckExists`, a relation of exactly that name (compared case-sensitively) is left alone and
// only logged, and the answer is true. Logs the attempt before making it; a failure is shown
// in a box.
VbBool CreateTableRelation(const Variant& DBnr, const Variant& RelationName,
                           const Variant& TableName, const Variant& ForeignTable,
                           const Variant& Attributes, const Variant& Field1,
                           const Variant& ForeignField1, const Variant& Field2,
                           const Variant& ForeignField2, const Variant& Field3,
                           const Variant& ForeignField3, const Variant& Field4,
                           const Variant& ForeignField4, const Variant& Field5,
                           const Variant& ForeignField5, const Variant& Field6,
                           const Variant& ForeignField6, VbBool CheckExists);
// The line CreateTableRelation with `CheckExists` logs for a relation that exists, for a caller
// that knows it exists without asking the database again.
void LogRelationExists(const Variant& RelationName, const messages::Reports& reports = {});

// CreateTableRelation's steps: whether a relation of exactly that name (letter case included)
// exists; the line it logs before it makes one; the making.
bool hasRelation(Database& database, const Variant& RelationName);
void logAddingRelation(const Variant& RelationName, const Variant& TableName,
                       const Variant& ForeignTable, const messages::Reports& reports = {});
void addTableRelation(Database& database, const Variant& RelationName, const Variant& TableName,
                      const Variant& ForeignTable, const Variant& Attributes, const Variant& Field1,
                      const Variant& ForeignField1, const Variant& Field2,
                      const Variant& ForeignField2, const Variant& Field3,
                      const Variant& ForeignField3, const Variant& Field4,
                      const Variant& ForeignField4, const Variant& Field5,
                      const Variant& ForeignField5, const Variant& Field6,
                      const Variant& ForeignField6);
// CreateTableRelation's report of a relation that could not be made: a box (a log line for a
// loss `told` by the caller).
void reportRelationFailure(const FailureRecord& failure, const Variant& RelationName,
                           LostDatabase told, const messages::Reports& reports = {});

}  // namespace quandrel::dbase
