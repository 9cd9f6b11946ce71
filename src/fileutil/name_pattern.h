// Entry names compared without regard to case: senders and hosts spell them either way.
//
// Only ASCII letters fold; every other character must be equal. Names are UTF-8, and `?` stands
// for one whole character, however many bytes it takes.
#pragma once

#include <string_view>

namespace quandrel::fileutil {

// True when the text holds `*` or `?`.
bool hasWildcards(std::string_view pattern);

// True when `name` matches `pattern`: `*` matches any run of characters (none included), `?`
// exactly one character, anything else itself without regard to case. A pattern that ends in
// ".*" also matches the names without that ending, so "*.*" matches every name, with an ending
// or without, and "a.*" matches "a".
bool matchesPattern(std::string_view name, std::string_view pattern);

// The order of a listing: without regard to case (letters as capitals, so "_" follows them), ties
// (names that differ only in case) broken by their bytes, so that the order never depends on the
// directory's own order.
bool listsBefore(std::string_view a, std::string_view b);

}  // namespace quandrel::fileutil
