// Finding end tags for a walk of the elements of one text.
//
// An element ends at the first "</" name ">" after its start tag. Found by scanning, the end tag
// of an element holding others takes a pass over its content, and a walk that cuts every level
// out of the level above it scans a byte once for every element around it: time that grows
// with the depth of nesting. A finder scans too, while that stays cheap; once its scans have
// covered the text a few times over, it makes an index of the text's end tags in one pass and
// looks them up from then on, so that a whole walk stays linear in the text.
//
// The index keeps, for every name, the ordered offsets of the "</" that it follows, overlapping
// ones included. At each "</" only one name can follow (the text up to the next ">", since a
// name never holds one), so a lookup answers exactly what a scan from the same place finds. Its
// memory grows with the text, so a text larger than kLargestIndexed is only ever scanned: the
// memory of a walk stays the same whatever the file's size. Long scans tell the text's pages
// (TextPages) how far they went, piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xmlimport/text_pages.h"
#include "xmlimport/text_place.h"

namespace quandrel::xmlimport {

// The offset of the first "</" `name` ">" in `text` that starts at or after `from`; npos when
// there is none. The scan every other search answers like.
std::size_t findEndTag(std::string_view text, std::string_view name, std::size_t from);

class EndTagFinder {
  public:
    // Scanning this many times the text costs about what making the index does.
    static constexpr std::size_t kScansBeforeIndex = 4;
    static constexpr std::size_t kLargestIndexed = std::size_t{64} << 20;
    // A scan goes in pieces of this many bytes, each told to the text's pages.
    static constexpr std::size_t kScanPiece = std::size_t{1} << 20;

    // `text` must outlive the finder and stay unchanged, as must `pages` (none: nothing to
    // tell). With `scansBeforeIndex` 0 the index is made at once (for a text it may index).
    // `bytes`: how the text's bytes make the characters a place counts.
    explicit EndTagFinder(std::string_view text, std::size_t scansBeforeIndex = kScansBeforeIndex,
                          TextPages* pages = nullptr, TextBytes bytes = TextBytes::Utf8);

    // True when `part` lies within the finder's text, so that find may answer for it.
    bool covers(std::string_view part) const noexcept;

    // findEndTag within `part`, which must be covered.
    std::size_t find(std::string_view part, std::string_view name, std::size_t from);

    // Where byte `offset` of `part`, which must be covered, stands in the finder's text: for a
    // failure that says where in the file it arose.
    TextPlace placeOf(std::string_view part, std::size_t offset) const;

    // Whether the index is made: for tests and benchmarks.
    bool indexed() const noexcept { return indexed_; }

  private:
    using Offsets = std::vector<uint32_t>;  // a text beyond kLargestIndexed is only ever scanned

    void makeIndex();
    // findEndTag in pieces, each told to the pages.
    std::size_t scan(std::string_view part, std::string_view name, std::size_t from);
    std::size_t lookUp(std::string_view part, std::string_view name, std::size_t from) const;

    std::string_view text_;
    TextPages* pages_;
    TextBytes bytes_;
    std::size_t scanBudget_;  // bytes left to scan before the index pays for itself
    bool indexed_ = false;
    std::unordered_map<std::string_view, Offsets> offsets_;
};

}  // namespace quandrel::xmlimport
