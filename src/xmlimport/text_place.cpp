/*
 * Finds a line and column in one pass over the bytes before the offset, a piece at a time, so that
 * the pages can be told after each piece.
 */
#include "xmlimport/text_place.h"

#include <algorithm>

namespace quandrel::xmlimport {
namespace {

// Counted in pieces of this many bytes, each told to the pages.
constexpr std::size_t kPiece = std::size_t{1} << 20;

}  // namespace

TextPlace placeOf(std::string_view text, std::size_t offset, TextPages* pages, TextBytes bytes) {
    const bool eachByte = bytes == TextBytes::OneCharacterEach;
    offset = std::min(offset, text.size());
    TextPlace place;
    bool afterCarriageReturn = false;
    for (std::size_t from = 0; from < offset; from += kPiece) {
        const std::size_t to = std::min(offset, from + kPiece);
        for (std::size_t at = from; at < to; ++at) {
            const char c = text[at];
            if (c == '\n' && afterCarriageReturn) {
                afterCarriageReturn = false;  // the second half of CR LF
                continue;
            }
            afterCarriageReturn = c == '\r';
            if (c == '\n' || c == '\r') {
                ++place.line;
                place.column = 1;
            } else if (eachByte || (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
                ++place.column;
            }
        }
        if (pages)
            pages->passed(to - from);
    }
    return place;
}

}  // namespace quandrel::xmlimport
