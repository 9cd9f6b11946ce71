// The schema steps of the element store: an element's table with its four key fields, a text
// field per leaf child, and relations from owner tables to the tables of the rows they own.
// Each is a fixed series of schema operations of the database layer, which report their own
// failures. A table or field that cannot be made answers false at once: its row could not be
// written anyway, and every later attempt would only be refused again, box after box. A
// relation that cannot be made is only reported. They run inside the file's transaction: a file
// that fails leaves no schema of its own.
#pragma once

#include <optional>
#include <string_view>

#include "dbase/engine.h"

namespace quandrel::xmlimport {

// Makes the table with Id, Id_Owner, ElemType and ElemType_Owner when it is missing, and then,
// when the owner is exactly CONTRACT or PAKKET, the relation from the owner to it. False when
// the table or one of its key fields could not be made (reported already).
bool EnsureElemTable(dbase::Database& database, std::string_view tableName,
                     std::string_view ownerName);

// Adds a text field (255 characters, no zero-length strings) named like a leaf child when the
// table lacks it; a nested or self-closing child gets no field. False when the field could not
// be made (reported already).
bool EnsureElemField(dbase::Database& database, std::string_view tableName,
                     std::string_view fieldName,
                     const std::optional<std::string_view>& childContent);

// Relates the owner table to the child table (Id -> Id_Owner, ElemType -> ElemType_Owner) unless
// a relation of that name exists. True when it exists now, made or found.
bool EnsureElemRelation(dbase::Database& database, std::string_view ownerTable,
                        std::string_view childTable);

// Logs what EnsureElemRelation logs for a relation it found, for a relation the caller already
// saw exist within the same transaction: nothing removes one there.
void LogKnownElemRelation(std::string_view ownerTable, std::string_view childTable);

}  // namespace quandrel::xmlimport
