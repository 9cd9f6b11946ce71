// PlanIntake: what the intake would do with a batch of files, found by doing it and taking it
// back. Each file goes through LeesXML as a rehearsal (lees_xml.h), each in a level of its own
// within one transaction over the whole batch, so that a later file meets the schema and rows
// the earlier ones would have left; the batch's transaction is rolled back at the end. So the
// database stays as it was (schema, rows, journal), no processed copy is written, no source is
// deleted, no box is shown (the boxes a store would show are kept with the file's plan) and no
// line reaches the messages window's log file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dbase_logged/recordset_slots.h"
#include "dbase_logged/schema_changes.h"
#include "platform/message_box.h"
#include "xmlimport/intake_outcome.h"

namespace quandrel::xmlimport {

struct FilePlan {
    std::string path;
    // The outcome the store would have: its kind, its failure, the rows per table.
    IntakeOutcome outcome;
    // The tables, fields and relations the file would add, in order; none for a file that
    // would not be stored.
    std::vector<dbase::SchemaChange> schema;
    // The boxes the store would show, in order (the closing "is verwerkt" box left out).
    std::vector<platform::MessageBoxRequest> boxes;

    bool wouldStore() const { return outcome.done(); }
};

// Plans the files (full paths, in the order a batch takes them) on the slot's database
// (dbase_logged/recordset_slots.h, resolveSlot), in the registry's workspace. `onFile`, when given,
// hears of each file's plan as it is made. A file whose database went out of reach ends the plan,
// as it ends a batch. Throws Failure only when there is no workspace.
std::vector<FilePlan> PlanIntake(const dbase::SlotDatabase& slot,
                                 const std::vector<std::string>& paths,
                                 const std::function<void(const FilePlan&)>& onFile = {});

}  // namespace quandrel::xmlimport
