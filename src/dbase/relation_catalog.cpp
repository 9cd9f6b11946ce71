/*
 * Holds each relation twice through shared pointers, in a map for lookup by name and in a vector
 * for the order. replace and add fill both and clear empties both, since count and at see only the
 * vector and find only the map.
 */
#include "dbase/relation_catalog.h"

#include <string>

#include "dbase/engine_failures.h"

namespace quandrel::dbase {

std::shared_ptr<RelationDefinition> RelationCatalog::find(std::string_view name) const {
    auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

std::shared_ptr<RelationDefinition> RelationCatalog::at(int32_t index) const {
    if (index < 0 || index >= count())
        failures::raise(failures::kItemNotFound, source::kDatabase,
                        "relatie " + std::to_string(index));
    return order_[static_cast<size_t>(index)];
}

void RelationCatalog::replace(const std::vector<RelationRecord>& records) {
    clear();
    for (const auto& record : records) {
        auto relation = RelationDefinition::existing(record.name, record.table, record.foreignTable,
                                                     record.attributes, record.fields);
        // The map takes its copy of the pointer first, because the next line moves it away.
        byName_.emplace(record.name, relation);
        order_.push_back(std::move(relation));
    }
}

void RelationCatalog::add(const std::shared_ptr<RelationDefinition>& relation) {
    // Caller and catalog share this one object, so freezing it also stops changes through the
    // caller's pointer, and relationToAppend then refuses it.
    relation->freeze();
    byName_.emplace(relation->Name(), relation);
    order_.push_back(relation);
}

void RelationCatalog::clear() {
    byName_.clear();
    order_.clear();
}

}  // namespace quandrel::dbase
