// The checks of AppendRelation that every engine makes, in the order it makes them: first the
// relation itself, then, within the engine's write, its fields against the two tables.
#pragma once

#include <memory>

#include "dbase/definitions.h"
#include "dbase/engine.h"
#include "dbase/engine_failures.h"

namespace quandrel::dbase {

// `relation` as made by CreateRelation: not appended yet, with fields, and with integrity left
// unenforced (no engine enforces it). Fails otherwise.
std::shared_ptr<RelationDefinition> relationToAppend(const std::shared_ptr<Relation>& relation);

// The catalog's record of `relation` between `table` and `foreignTable`; fails with 3265,
// naming the field, when one of them lacks a field of the relation.
template <typename TableT>
RelationRecord relationRecord(const RelationDefinition& relation, const TableT& table,
                              const TableT& foreignTable) {
    RelationRecord record{
        relation.Name(), relation.Table(), relation.ForeignTable(), relation.Attributes(), {}};
    for (const auto& field : relation.fields()) {
        if (table.fieldIndex(field->Name()) < 0) {
            failures::raise(failures::kItemNotFound, source::kRelation,
                            table.Name() + "." + field->Name());
        }
        if (foreignTable.fieldIndex(field->ForeignName()) < 0) {
            failures::raise(failures::kItemNotFound, source::kRelation,
                            foreignTable.Name() + "." + field->ForeignName());
        }
        record.fields.emplace_back(field->Name(), field->ForeignName());
    }
    return record;
}

}  // namespace quandrel::dbase
