// A UTF-16 text as UTF-8, made a piece at a time, so that a file of any size is decoded in the
// same memory. The text is the bytes after the file's byte-order mark (file_text.h), surrogate
// pairs included, also where a pair falls across the end of a piece. An odd number of bytes or a
// surrogate without its other half refuses the file with a failure (5) that says where: by its
// byte in the file (the mark counted), and for the half surrogate also by its line and column
// (text_place.h), so that a damaged file is never stored half or mangled.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "xmlimport/text_pages.h"
#include "xmlimport/text_place.h"

namespace quandrel::xmlimport {

// The bytes of UTF-16 decoded at a time; a piece's UTF-8 is at most half as long again.
inline constexpr std::size_t kUtf16Piece = std::size_t{1} << 20;

// Where the UTF-8 goes: `write` takes it in order, each piece of whole characters;
// `placeOfEnd` answers where the text written so far ends, and is asked only by a refusal that
// tells a line and column.
struct Utf8Out {
    std::function<void(std::string_view)> write;
    std::function<TextPlace()> placeOfEnd;
};

// Writes the UTF-8 of `units` (UTF-16 code units, the high byte first when `bigEndian`) to `out`,
// telling `pages` (when given) of the bytes read as it goes. A damaged text throws its refusal
// once the text before the fault is written; an odd count is refused before anything is.
void writeUtf16AsUtf8(std::string_view units, bool bigEndian, const Utf8Out& out,
                      TextPages* pages = nullptr);

}  // namespace quandrel::xmlimport
