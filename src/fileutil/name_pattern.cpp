#include "fileutil/name_pattern.h"

#include <algorithm>
#include <cstddef>

namespace quandrel::fileutil {
namespace {

// Letters compare as capitals, so that "_" sorts after them in a listing (name_pattern.h).
char folded(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The offset just past the character that starts at `at`.
std::size_t afterCharacter(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && isContinuationByte(text[at]))
        ++at;
    return at;
}

// Glob matching with one backtrack point: the last `*` seen takes one more character each
// time the rest fails, which is enough because a later `*` can absorb whatever an earlier one
// would have.
bool globMatches(std::string_view name, std::string_view pattern) {
    std::size_t n = 0, p = 0;
    std::size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            n = afterCharacter(name, n);
            ++p;
        } else if (p < pattern.size() && folded(pattern[p]) == folded(name[n])) {
            ++n;
            ++p;
        } else if (starPattern != std::string_view::npos) {
            starName = afterCharacter(name, starName);
            n = starName;
            p = starPattern;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool hasWildcards(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

bool matchesPattern(std::string_view name, std::string_view pattern) {
    if (globMatches(name, pattern))
        return true;
    return pattern.ends_with(".*") && globMatches(name, pattern.substr(0, pattern.size() - 2));
}

bool listsBefore(std::string_view a, std::string_view b) {
    const auto foldedLess = [](char x, char y) {
        return static_cast<unsigned char>(folded(x)) < static_cast<unsigned char>(folded(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), foldedLess))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), foldedLess))
        return false;
    return a < b;
}

}  // namespace quandrel::fileutil
