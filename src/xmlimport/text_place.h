// Where a byte of a text stands as an editor shows it: its line and column, both from 1.
//
// Lines end at a line feed, a CR LF or a lone CR. The column counts characters: in a UTF-8
// text a character starts at every byte that is not a continuation byte; in a text walked as
// the file's own Windows-1252 bytes every byte is one. Counting takes a pass over the text
// before the byte, so it is done only for a failure that is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "xmlimport/text_pages.h"

namespace quandrel::xmlimport {

// How the text's bytes make characters.
enum class TextBytes { Utf8, OneCharacterEach };

struct TextPlace {
    int64_t line = 1;
    int64_t column = 1;
    friend bool operator==(const TextPlace&, const TextPlace&) = default;
};

// The place of the byte at `offset` of `text` (an offset at or beyond the end: just past the
// last character). A mapped text's `pages` (when given) are told of the bytes passed, so that
// counting in a large file holds no more of it in memory than its walk does.
TextPlace placeOf(std::string_view text, std::size_t offset, TextPages* pages = nullptr,
                  TextBytes bytes = TextBytes::Utf8);

}  // namespace quandrel::xmlimport
