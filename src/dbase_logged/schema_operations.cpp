/*
 * Tests for tables and fields, and makes fields, tables and relations on an engine database, in
 * two layers. The forms that take a database number look up the slot, call the form that works on
 * the database itself and answer false when that fails. The making steps let their failure out, so
 * that whoever called them can pass it to the report functions here. A field is made in a chain of
 * separately repeatable steps, a relation in one go; both tell the schema listeners only after the
 * engine has accepted the change.
 */
#include "dbase_logged/schema_operations.h"

#include <memory>
#include <optional>
#include <string>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "common/text.h"
#include "dbase/engine.h"
#include "dbase/engine_failures.h"
#include "dbase_logged/lost_database.h"
#include "dbase_logged/recordset_slots.h"
#include "dbase_logged/report_text.h"
#include "dbase_logged/schema_changes.h"
#include "messages/alg.h"
#include "messages/reports.h"
#include "platform/event_pump.h"
#include "platform/message_box.h"

namespace quandrel::dbase {
namespace {

namespace box = platform::box;

void logLine(const messages::Reports& reports, const std::string& text) {
    reports.AddMelding(Variant(text), Variant(int16_t(0)), false, messages::kBlack);
}

// One step of a field's addition, carried out again for as long as `onLock` answers a lock
// failure with yes; else its failure is thrown.
template <typename Step>
void lockedStep(const Step& step, const Variant& tableName, const LockPolicy& onLock) {
    for (;;) {
        try {
            step();
            return;
        } catch (const failures::TransactionRetry&) {
            throw;  // the whole transaction again, not this step
        } catch (const Failure& failure) {
            // The policy is asked for lock failures only: 3261 puts the question and a yes runs
            // the step again from its beginning, while 3078 is thrown at once. Since a repeat
            // starts over, each step passed in should hold a single change to the engine's
            // objects.
            if (isLockFailure(failure.number()) && onLock(failure.record(), reportText(tableName)))
                continue;
            throw;
        }
    }
}

void addFieldPair(Relation& relation, const Variant& field, const Variant& foreignField) {
    relation.AppendField(relation.CreateField(field.toText()));
    // The foreign name is set on the field as the relation holds it, which is the last one after
    // the append. Positions count from 0, so a third pair is found at 3 - 1 = 2.
    relation.Fields(relation.FieldCount() - 1)->SetForeignName(foreignField.toText());
}

// The database in slot `DBnr`, or null when there is none.
std::shared_ptr<Database> databaseOrNone(const Variant& DBnr) {
    // The failures of databaseIn (13, 9 and 91) all become null here, which lets the existence
    // tests answer false for a bad number as they do for an empty slot.
    try {
        return databaseIn(DBnr);
    } catch (const Failure&) {
        return nullptr;
    }
}

// FieldExists on `database`, or on no database at all.
VbBool fieldExists(Database* database, const Variant& TableName, const Variant& FieldName,
                   VbBool ReportMissingTable, LostDatabase told, const messages::Reports& reports) {
    std::shared_ptr<TableDef> table;
    // A loss the caller wants to hear of is held back here, so that the missing table is still
    // reported before the loss is thrown.
    std::optional<Failure> lost;
    try {
        if (database)
            table = database->FindTableDef(TableName.toText());
    } catch (const Failure& failure) {
        // Any other failure of the lookup is dropped and leaves `table` null, so it counts as a
        // missing table from here on.
        if (leftToCaller(told, failure.number()))
            lost = failure;
    }
    // A null table means no database, no such table or a failed lookup; the report has the same
    // text for all three.
    if (!table) {
        if (fromVbBool(ReportMissingTable)) {
            const std::string text = "Tabel is niet aanwezig in de database" + std::string(kCrLf) +
                                     std::string(kCrLf) + "Tabel=" + reportText(TableName);
            // For a loss the caller tells the user about, the text goes to the log only, which
            // spares the user a second box.
            if (lost)
                logLine(reports, text);
            else
                reports.messageBox(text, box::kOk);
        }
        if (lost)
            throw *lost;
        return kVbFalse;
    }
    try {
        return toVbBool(table->FindField(FieldName.toText()) != nullptr);
    } catch (const Failure& failure) {
        // The lookup of the field follows the same rule as that of the table: a loss left to the
        // caller goes out, any other failure reads as no such field.
        if (leftToCaller(told, failure.number()))
            throw;
        return kVbFalse;
    }
}

}  // namespace

VbBool TableExists(const Variant& DBnr, const Variant& TableName) {
    const std::shared_ptr<Database> database = databaseOrNone(DBnr);
    // ToldByStep keeps a loss inside the test, so this form answers false where the other one
    // could throw.
    return database ? TableExists(*database, TableName, LostDatabase::ToldByStep) : kVbFalse;
}

VbBool TableExists(Database& database, const Variant& TableName, LostDatabase told) {
    try {
        // The name is converted inside the try, so a failure to convert it also answers false.
        return toVbBool(database.FindTableDef(TableName.toText()) != nullptr);
    } catch (const Failure& failure) {
        if (leftToCaller(told, failure.number()))
            throw;
        return kVbFalse;
    }
}

VbBool FieldExists(const Variant& DBnr, const Variant& TableName, const Variant& FieldName,
                   VbBool ReportMissingTable) {
    // The temporary shared pointer lives until the call has returned, so the plain pointer taken
    // from it stays valid throughout. It may be null, which fieldExists accepts.
    return fieldExists(databaseOrNone(DBnr).get(), TableName, FieldName, ReportMissingTable,
                       LostDatabase::ToldByStep, {});
}

VbBool FieldExists(Database& database, const Variant& TableName, const Variant& FieldName,
                   VbBool ReportMissingTable, LostDatabase told, const messages::Reports& reports) {
    return fieldExists(&database, TableName, FieldName, ReportMissingTable, told, reports);
}

void reportFieldFailure(const FailureRecord& failure, const Variant& TableName,
                        const Variant& FieldName, LostDatabase told,
                        const messages::Reports& reports) {
    if (isLockFailure(failure.number))
        return;  // given up on: the lock's question was its report
    const std::string number = std::to_string(failure.number);
    // For table Orders, field Total and failure 3078 the log line starts "Orders:Total: 3078 - ".
    // The box below shows the same parts split up, with "Orders:Total" as its title.
    if (leftToCaller(told, failure.number)) {
        logLine(reports, reportText(TableName) + ":" + reportText(FieldName) + ": " + number +
                             " - " + failure.description);
        return;
    }
    reports.messageBox(number + " - " + failure.description, box::kCritical,
                       reportText(TableName) + ":" + reportText(FieldName));
}

VbBool CreateTableField(const Variant& DBnr, const Variant& TableName, const Variant& FieldName,
                        const Variant& FieldType, const Variant& FieldSize,
                        const Variant& Attributes, const Variant& ValidationRule,
                        const Variant& ValidationText, VbBool AllowZeroLength,
                        const Variant& DefaultValue, const Variant& OrdinalPosition,
                        VbBool Required, VbBool NewTable) {
    try {
        // The slot is looked up inside the try, so a number without a database is shown in the
        // same box as a failure of the engine.
        addTableField(*databaseIn(DBnr), TableName, FieldName, FieldType, FieldSize, Attributes,
                      ValidationRule, ValidationText, AllowZeroLength, DefaultValue,
                      OrdinalPosition, Required, NewTable, askOnLock);
        return kVbTrue;
    } catch (const failures::TransactionRetry&) {
        // Passed on without a report, because the whole transaction is to be run again and the
        // field has not finally failed.
        throw;
    } catch (const Failure& failure) {
        reportFieldFailure(failure.record(), TableName, FieldName, LostDatabase::ToldByStep);
        return kVbFalse;
    }
}

void addTableField(Database& database, const Variant& TableName, const Variant& FieldName,
                   const Variant& FieldType, const Variant& FieldSize, const Variant& Attributes,
                   const Variant& ValidationRule, const Variant& ValidationText,
                   VbBool AllowZeroLength, const Variant& DefaultValue,
                   const Variant& OrdinalPosition, VbBool Required, VbBool NewTable,
                   const LockPolicy& onLock) {
    // Both objects are declared outside the steps because later steps work on what earlier ones
    // assigned. A repeated step therefore finds the settings made before it still in place.
    std::shared_ptr<TableDef> table;
    std::shared_ptr<Field> field;
    auto step = [&](const auto& action) { lockedStep(action, TableName, onLock); };
    // A left-out argument skips its step altogether, so the engine's default is not overwritten
    // with an empty value.
    auto optionalStep = [&](const Variant& argument, const auto& action) {
        if (!argument.isMissing())
            step(action);
    };
    step([&] {
        // A new table is only an object in memory at this point; it joins the database with
        // AppendTableDef further down. An existing one is looked up and has to be there.
        table = fromVbBool(NewTable) ? database.CreateTableDef(TableName.toText())
                                     : database.TableDefs(TableName.toText());
    });
    step([&] {
        // The arguments are converted within the step, so a type or size that is no number leaves
        // as a failure like the engine's own.
        field = table->CreateField(FieldName.toText(), FieldType.toInteger(), FieldSize.toLong());
    });
    optionalStep(Attributes, [&] { field->SetAttributes(Attributes.toLong()); });
    optionalStep(ValidationRule, [&] { field->SetValidationRule(ValidationRule.toText()); });
    optionalStep(ValidationText, [&] { field->SetValidationText(ValidationText.toText()); });
    step([&] {
        // The type is read back from the field made above, and for other types the argument is
        // ignored without a failure.
        if (field->Type() == field_type::kText || field->Type() == field_type::kMemo)
            field->SetAllowZeroLength(fromVbBool(AllowZeroLength));
    });
    optionalStep(DefaultValue, [&] { field->SetDefaultValue(DefaultValue); });
    optionalStep(OrdinalPosition, [&] { field->SetOrdinalPosition(OrdinalPosition.toInteger()); });
    step([&] { field->SetRequired(fromVbBool(Required)); });
    // The field goes into the table before a new table goes into the database, so the table
    // arrives there with its first field already in it.
    step([&] { table->AppendField(field); });
    if (fromVbBool(NewTable))
        step([&] { database.AppendTableDef(table); });
    // Reached only when every step has succeeded, so a failed addition tells the listeners
    // nothing. A new table Orders with field Total gives two changes, the table first and then the
    // field; an existing table gives the second one only.
    if (fromVbBool(NewTable))
        tellSchemaChange({SchemaChange::Kind::Table, table->Name(), {}, 0, 0, {}, {}, {}});
    // Name, type and size come from the field object and not from the arguments, so listeners hear
    // what the engine holds. The values are given by position and must follow the member order of
    // SchemaChange.
    tellSchemaChange({SchemaChange::Kind::Field,
                      table->Name(),
                      field->Name(),
                      field->Type(),
                      field->Size(),
                      {},
                      {},
                      {}});
}

void LogRelationExists(const Variant& RelationName, const messages::Reports& reports) {
    logLine(reports, "Toevoegen relatie '" + reportText(RelationName) +
                         "' is niet uitgevoerd. Relatie bestaat reeds");
}

VbBool CreateTableRelation(const Variant& DBnr, const Variant& RelationName,
                           const Variant& TableName, const Variant& ForeignTable,
                           const Variant& Attributes, const Variant& Field1,
                           const Variant& ForeignField1, const Variant& Field2,
                           const Variant& ForeignField2, const Variant& Field3,
                           const Variant& ForeignField3, const Variant& Field4,
                           const Variant& ForeignField4, const Variant& Field5,
                           const Variant& ForeignField5, const Variant& Field6,
                           const Variant& ForeignField6, VbBool CheckExists) {
    try {
        Database& database = *databaseIn(DBnr);
        if (fromVbBool(CheckExists) && hasRelation(database, RelationName)) {
            // Nothing is made here, so no listener is told, yet the answer is true because the
            // relation is there.
            LogRelationExists(RelationName);
            return kVbTrue;
        }
        logAddingRelation(RelationName, TableName, ForeignTable);
        addTableRelation(database, RelationName, TableName, ForeignTable, Attributes, Field1,
                         ForeignField1, Field2, ForeignField2, Field3, ForeignField3, Field4,
                         ForeignField4, Field5, ForeignField5, Field6, ForeignField6);
        return kVbTrue;
    } catch (const failures::TransactionRetry&) {
        // As in CreateTableField, a transaction to be run again goes out before the handler below
        // can report it.
        throw;
    } catch (const Failure& failure) {
        reportRelationFailure(failure.record(), RelationName, LostDatabase::ToldByStep);
        return kVbFalse;
    }
}

bool hasRelation(Database& database, const Variant& RelationName) {
    const std::string name = RelationName.toText();
    try {
        // The found name is compared once more, so letter case counts even if the lookup ignores
        // it: asked for "OrderLines" while "orderlines" exists, the answer is false and the caller
        // goes on to add the relation.
        return database.Relations(name)->Name() == name;
    } catch (const Failure& failure) {
        // Only the engine's "not found" means absence. Other failures go out, so that a failed
        // lookup is not taken for a missing relation.
        if (failure.number() == quandrel::failures::kItemNotFound)
            return false;
        throw;
    }
}

void logAddingRelation(const Variant& RelationName, const Variant& TableName,
                       const Variant& ForeignTable, const messages::Reports& reports) {
    logLine(reports, "Toevoegen relatie '" + reportText(RelationName) + "' tussen " +
                         reportText(TableName) + " en " + reportText(ForeignTable));
}

void addTableRelation(Database& database, const Variant& RelationName, const Variant& TableName,
                      const Variant& ForeignTable, const Variant& Attributes, const Variant& Field1,
                      const Variant& ForeignField1, const Variant& Field2,
                      const Variant& ForeignField2, const Variant& Field3,
                      const Variant& ForeignField3, const Variant& Field4,
                      const Variant& ForeignField4, const Variant& Field5,
                      const Variant& ForeignField5, const Variant& Field6,
                      const Variant& ForeignField6) {
    std::shared_ptr<Relation> relation = database.CreateRelation(
        RelationName.toText(), TableName.toText(), ForeignTable.toText(), Attributes.toLong());
    // The first pair is added without a test for left-out arguments, since a relation needs at
    // least one.
    addFieldPair(*relation, Field1, ForeignField1);
    const std::pair<const Variant*, const Variant*> optionalPairs[] = {{&Field2, &ForeignField2},
                                                                       {&Field3, &ForeignField3},
                                                                       {&Field4, &ForeignField4},
                                                                       {&Field5, &ForeignField5},
                                                                       {&Field6, &ForeignField6}};
    for (const auto& [field, foreignField] : optionalPairs) {
        // A pair with one half left out is skipped silently, and a gap does not end the list: with
        // pair 2 left out and pair 3 given, the relation gets pairs 1 and 3.
        if (!field->isMissing() && !foreignField->isMissing())
            addFieldPair(*relation, *field, *foreignField);
    }
    // The relation is complete by now; this call hands it to the database, and a failure here or
    // earlier skips the telling below.
    database.AppendRelation(relation);
    SchemaChange made{SchemaChange::Kind::Relation,
                      relation->Table(),
                      {},
                      0,
                      0,
                      relation->Name(),
                      relation->ForeignTable(),
                      {}};
    // The pairs are read back from the relation, so the listeners get those really used, without
    // the skipped ones.
    for (int32_t i = 0; i < relation->FieldCount(); ++i) {
        const auto pair = relation->Fields(i);
        made.fieldPairs.emplace_back(pair->Name(), pair->ForeignName());
    }
    tellSchemaChange(made);
    // Pending events run after the listeners have been told, so what those events set off cannot
    // come between the change and its telling.
    platform::letPendingEventsRun();
}

// Unlike reportFieldFailure, this makes no exception for a lock failure. Adding a relation asks no
// retry question, so the box or log line here is the lock's only report.
void reportRelationFailure(const FailureRecord& failure, const Variant& RelationName,
                           LostDatabase told, const messages::Reports& reports) {
    const std::string name = reportText(RelationName);
    const std::string number = std::to_string(failure.number);
    if (leftToCaller(told, failure.number)) {
        logLine(reports, "Toevoegen relatie '" + name + "' is foutgegaan: " + number + " - " +
                             failure.description);
        return;
    }
    reports.messageBox(number + "-" + failure.description, box::kCritical,
                       "Toevoegen relatie '" + name + "' is foutgegaan");
}

}  // namespace quandrel::dbase
