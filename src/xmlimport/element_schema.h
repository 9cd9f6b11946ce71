// The schema steps of the element store: an element's table with its four key fields, a text
// field per leaf child, and relations from owner tables to the tables of the rows they own. Each
// is a schema step of the database layer on the database itself (dbase_logged/schema_operations.h):
// silent, it throws the failure of the step (a lock first answered by the policy it is given).
// The store that calls them is the one that reports, knowing what each step was making. They run
// inside the file's transaction: a file that fails leaves no schema of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/variant.h"
#include "dbase/engine.h"
#include "dbase_logged/lost_database.h"
#include "dbase_logged/recordset_slots.h"

namespace quandrel::xmlimport {

// A key field of every element table, in the order they are made; the first makes the table.
struct KeyField {
    const char* name;
    int16_t type;
    int32_t size;
    bool first;
};
inline constexpr KeyField kKeyFields[] = {
    {"Id", dbase::field_type::kLong, 4, true},
    {"Id_Owner", dbase::field_type::kLong, 4, false},
    {"ElemType", dbase::field_type::kText, 24, false},
    {"ElemType_Owner", dbase::field_type::kText, 24, false},
};

// Whether the table exists; false on a failure, but for a lost database `told` by the caller
// (dbase_logged/lost_database.h), which is thrown.
bool tableExists(dbase::Database& database, std::string_view tableName, dbase::LostDatabase told);
// Makes the key field of the table (the table itself with the first).
void addKeyField(dbase::Database& database, std::string_view tableName, const KeyField& key,
                 const dbase::LockPolicy& onLock);

// Whether the table lacks a field for the child and the child is a leaf: a nested or
// self-closing child gets no field. A table that is not there is reported to `reports`; a lost
// database `told` by the caller is thrown.
bool needsField(dbase::Database& database, std::string_view tableName, std::string_view fieldName,
                const std::optional<std::string_view>& childContent, dbase::LostDatabase told,
                const messages::Reports& reports);
// Adds a text field (255 characters, no zero-length strings) named like a leaf child.
void addLeafField(dbase::Database& database, std::string_view tableName, std::string_view fieldName,
                  const dbase::LockPolicy& onLock);

// The relation from the owner table to the child table (Id -> Id_Owner, ElemType ->
// ElemType_Owner): its name, whether it exists, and its making.
Variant relationNameOf(std::string_view ownerTable, std::string_view childTable);
bool relationExists(dbase::Database& database, std::string_view ownerTable,
                    std::string_view childTable);
void addRelation(dbase::Database& database, std::string_view ownerTable,
                 std::string_view childTable);

}  // namespace quandrel::xmlimport
