// The relations a database keeps in memory: found by name, enumerated in the order they were
// read or appended. Every engine keeps them so; only how they reach and leave the file differs.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "dbase/definitions.h"
#include "dbase/names.h"

namespace quandrel::dbase {

class RelationCatalog {
  public:
    // The relation of that name; nullptr when there is none.
    std::shared_ptr<RelationDefinition> find(std::string_view name) const;
    int32_t count() const { return static_cast<int32_t>(order_.size()); }
    // The relation at `index` in the order; fails with 3265 outside 0..count()-1.
    std::shared_ptr<RelationDefinition> at(int32_t index) const;

    // The relations of the records, in their order, instead of those held.
    void replace(const std::vector<RelationRecord>& records);
    // Adds a relation that the database has just stored; it can no longer be changed.
    void add(const std::shared_ptr<RelationDefinition>& relation);
    void clear();

  private:
    NameMap<std::shared_ptr<RelationDefinition>> byName_;
    std::vector<std::shared_ptr<RelationDefinition>> order_;
};

}  // namespace quandrel::dbase
