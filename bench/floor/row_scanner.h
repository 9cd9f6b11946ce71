// The floor's reading of a file: one forward pass over the bytes that finds the rows the import
// stores and hands them to the database in the order the import writes them.
//
// It keeps a stack of the open elements. A child of a head element is a record; deeper down an
// element is a record when an end tag closes inside it (its content holds "</"), a leaf of its
// parent otherwise, and a self-closing child is neither. A record's row is written at its end
// tag, when all its leaves are known; its Id is taken when it is first needed (as the owner of
// a nested record, or for its own row), which numbers the rows of each table in the import's
// order.
//
// The corpus this reads is the one gen-corpus writes. Input on which a plain forward pass and
// the import's element cutting could differ (an end tag that does not close the innermost open
// element, a self-closing child of a head element) is refused with std::runtime_error.
#pragma once

#include <string_view>

#include "floor_database.h"

namespace quandrel::bench {

// Writes the rows of one file's text (after classifyFileText) into `database`.
void storeRows(std::string_view text, FloorDatabase& database);

}  // namespace quandrel::bench
