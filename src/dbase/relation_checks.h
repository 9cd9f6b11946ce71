// The checks of AppendRelation that every engine makes, in the order it makes them: first the
// relation itself, then, within the engine's write, against what the database holds.
#pragma once

#include <memory>

#include "dbase/definitions.h"
#include "dbase/engine.h"
#include "dbase/engine_failures.h"
#include "dbase/relation_catalog.h"

namespace quandrel::dbase {

// `relation` as made by CreateRelation: not appended yet, with fields, and with integrity left
// unenforced (no engine enforces it). Fails otherwise.
std::shared_ptr<RelationDefinition> relationToAppend(const std::shared_ptr<Relation>& relation);

// The catalog's record of `relation`, checked against what `database` holds: no relation of
// that name yet (3012), both of its tables (3078), and its fields in them (3265, naming the
// field). The database type provides findTable(name), nullptr for a table it lacks.
template <typename DatabaseT>
RelationRecord relationRecord(const RelationDefinition& relation, const RelationCatalog& relations,
                              DatabaseT& database) {
    if (relations.find(relation.Name()))
        failures::raise(failures::kObjectExists, source::kRelation, relation.Name());
    const auto table = database.findTable(relation.Table());
    if (!table)
        failures::raise(failures::kTableNotFound, source::kRelation, relation.Table());
    const auto foreignTable = database.findTable(relation.ForeignTable());
    if (!foreignTable)
        failures::raise(failures::kTableNotFound, source::kRelation, relation.ForeignTable());
    RelationRecord record{
        relation.Name(), relation.Table(), relation.ForeignTable(), relation.Attributes(), {}};
    for (const auto& field : relation.fields()) {
        if (table->fieldIndex(field->Name()) < 0) {
            failures::raise(failures::kItemNotFound, source::kRelation,
                            table->Name() + "." + field->Name());
        }
        if (foreignTable->fieldIndex(field->ForeignName()) < 0) {
            failures::raise(failures::kItemNotFound, source::kRelation,
                            foreignTable->Name() + "." + field->ForeignName());
        }
        record.fields.emplace_back(field->Name(), field->ForeignName());
    }
    return record;
}

}  // namespace quandrel::dbase
