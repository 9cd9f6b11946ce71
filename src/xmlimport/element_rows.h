// The row steps of the element store: the two head rows of a head element, and one row per
// record element with its key fields and leaf values. Each opens the table through a recordset
// slot, adds and saves one row, reads back the Id the database gave that row, and closes the
// slot. A slot number of 0 or less means the table could not be opened (already reported);
// other failures are thrown to the store, with the slot still open.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/variant.h"
#include "xmlimport/cls_value.h"

namespace quandrel::xmlimport {

// Writes the Main row and the head row; `ownerId` becomes the head row's Id. False when a
// table could not be opened. `rsNr` is the slot obtained last.
bool StoreHeadRows(Variant& DBnr, std::string_view headName, std::string_view ownerType,
                   int32_t& ownerId, Variant& rsNr);

// Writes one record element's row and answers its new Id, or nullopt when the table could not
// be opened. Leaf values are written in list order after the key fields.
std::optional<int32_t> StoreElemRow(Variant& DBnr, std::string_view tableName, int32_t ownerId,
                                    std::string_view ownerType, const std::vector<clsValue>& values,
                                    Variant& rsNr);

}  // namespace quandrel::xmlimport
