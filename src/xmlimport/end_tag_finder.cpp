#include "xmlimport/end_tag_finder.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

namespace quandrel::xmlimport {
namespace {

constexpr auto npos = std::string_view::npos;

// Whether the "</" at `at` is followed by `name` and ">".
bool isEndTagAt(std::string_view text, std::size_t at, std::string_view name) {
    const std::size_t close = at + 2 + name.size();
    return close < text.size() && text[close] == '>' &&
           std::memcmp(text.data() + at + 2, name.data(), name.size()) == 0;
}

}  // namespace

// Every end tag starts with "</", so checking the rest at each of those finds the first
// occurrence without building the tag.
std::size_t findEndTag(std::string_view text, std::string_view name, std::size_t from) {
    for (std::size_t at = text.find("</", from); at != npos; at = text.find("</", at + 1)) {
        if (isEndTagAt(text, at, name))
            return at;
    }
    return npos;
}

EndTagFinder::EndTagFinder(std::string_view text, std::size_t scansBeforeIndex, TextPages* pages,
                           TextBytes bytes)
    : text_(text),
      pages_(pages),
      bytes_(bytes),
      scanBudget_(text.size() <= kLargestIndexed ? scansBeforeIndex * text.size()
                                                 : std::numeric_limits<std::size_t>::max()) {
    if (scanBudget_ == 0)
        makeIndex();
}

bool EndTagFinder::covers(std::string_view part) const noexcept {
    const std::less_equal<const char*> notAfter;
    return notAfter(text_.data(), part.data()) &&
           notAfter(part.data() + part.size(), text_.data() + text_.size());
}

TextPlace EndTagFinder::placeOf(std::string_view part, std::size_t offset) const {
    return xmlimport::placeOf(text_, static_cast<std::size_t>(part.data() - text_.data()) + offset,
                              pages_, bytes_);
}

std::size_t EndTagFinder::find(std::string_view part, std::string_view name, std::size_t from) {
    // A leaf's end tag is the first "</" after it: no lookup beats finding that one.
    const std::size_t first = part.find("</", from);
    if (first == npos || isEndTagAt(part, first, name))
        return first;
    if (indexed_)
        return lookUp(part, name, first + 1);
    const std::size_t found = scan(part, name, first + 1);
    const std::size_t scanned = (found == npos ? part.size() : found) - from;
    if (scanned < scanBudget_) {
        scanBudget_ -= scanned;
    } else {
        makeIndex();
    }
    return found;
}

std::size_t EndTagFinder::scan(std::string_view part, std::string_view name, std::size_t from) {
    // A tag that begins in the last `overlap` bytes of a piece may end beyond it: the next piece
    // begins there again.
    const std::size_t overlap = name.size() + 2;
    if (!pages_ || overlap >= kScanPiece || from >= part.size())
        return findEndTag(part, name, from);
    for (std::size_t start = from;;) {
        const std::size_t end = std::min(part.size(), start + kScanPiece);
        const std::size_t found = findEndTag(part.substr(0, end), name, start);
        // The bytes read, up to the end tag found: a record's lies a few bytes into its piece.
        pages_->passed((found == npos ? end : found + overlap + 1) - start);
        if (found != npos || end == part.size())
            return found;
        start = end - overlap;
    }
}

void EndTagFinder::makeIndex() {
    // The ">" that ends the names of all "</" before it: found once, not once per "</".
    std::size_t close = 0;
    std::size_t told = 0;
    for (std::size_t at = text_.find("</"); at != npos; at = text_.find("</", at + 1)) {
        if (pages_ && at - told >= kScanPiece) {
            pages_->passed(at - told);
            told = at;
        }
        if (close < at + 2) {
            close = text_.find('>', at + 2);
            if (close == npos)
                break;  // no end tag starts from here on
        }
        offsets_[text_.substr(at + 2, close - at - 2)].push_back(static_cast<uint32_t>(at));
    }
    indexed_ = true;
}

std::size_t EndTagFinder::lookUp(std::string_view part, std::string_view name,
                                 std::size_t from) const {
    const auto found = offsets_.find(name);
    if (found == offsets_.end())
        return npos;
    const std::size_t base = static_cast<std::size_t>(part.data() - text_.data());
    const Offsets& offsets = found->second;
    const auto first = std::lower_bound(offsets.begin(), offsets.end(), base + from);
    // Later ones end later still: the first is the only one that can end within the part.
    if (first == offsets.end() || *first + name.size() + 3 > base + part.size())
        return npos;
    return *first - base;
}

}  // namespace quandrel::xmlimport
