// StoreXML: one head element (CONTRACT or PAKKET) of an input file, with its whole tree, into
// the database, inside the file's transaction.
//
// Every element below the head element becomes a row in the table named after it; the text of
// its leaf children becomes the row's fields; each row carries the Id and the name of the row
// it belongs to (Id_Owner, ElemType_Owner). Missing tables, fields and relations are made on
// the way. The store reports its own failures in a box titled "StoreXML: Foutje " and the
// element's name, sets the import's failure flag and returns; the caller tests the flag. A
// table or field that cannot be made stops the store at once, with only the schema step's own
// report.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/variant.h"
#include "xmlimport/file_walk.h"

namespace quandrel::xmlimport {

// Documents nested deeper than this are refused rather than exhausting the stack.
inline constexpr int kMaxNestingDepth = 1000;

// `elemXml` is the head element's content (nullopt for a self-closing head element) or, in a
// nested call, the nested element's whole text. For a head element, `ownerId` receives the head
// row's Id. The views point into the file text, which outlives the call. With `walk`, the walk
// of that text, the store stays linear in the text however deep its elements nest, and checks
// the schema for each table and field once per file rather than once per row.
void StoreXML(Variant& DBnr, std::string_view ElemName, std::optional<std::string_view> ElemXML,
              int32_t& OwnerId, std::string_view OwnerType, int depth = 1,
              FileWalk* walk = nullptr);

}  // namespace quandrel::xmlimport
