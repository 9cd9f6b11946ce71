// The row steps of the element store: the two head rows of a head element, and one row per
// record element with its key fields and leaf values. Each writes through the file walk's
// writer of its table (opened at the table's first row in the file, with the reports of a
// recordset slot's open), saves one row and answers the Id the database gave it. False means a
// table could not be opened (already reported); other failures are thrown.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dbase/engine.h"
#include "xmlimport/cls_value.h"
#include "xmlimport/file_walk.h"

namespace quandrel::xmlimport {

// Writes the Main row and the head row; `ownerId` becomes the head row's Id. A table that could
// not be opened throws its failure, reported to `reports` (dbase::ReportedOpenFailure).
void StoreHeadRows(FileWalk& walk, dbase::Database& database, const dbase::LockPolicy& onLock,
                   const messages::Reports& reports, std::string_view headName,
                   std::string_view ownerType, int32_t& ownerId);

// Writes one record element's row into table `tableName` through `rows` (FileWalk::rowsOf) and
// answers its new Id. Leaf values are written in list order after the key fields, each copied
// once from the text as `decoding` makes it UTF-8.
int32_t StoreElemRow(TableRows& rows, std::string_view tableName, int32_t ownerId,
                     std::string_view ownerType, const std::vector<clsValue>& values,
                     WalkDecoding& decoding);

}  // namespace quandrel::xmlimport
