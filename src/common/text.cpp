/*
 * Changes case, compares and replaces byte by byte. Only the ASCII letters are mapped, whatever
 * the locale, so the bytes of a UTF-8 character pass through whole.
 */
#include "common/text.h"

#include <algorithm>

namespace quandrel {

std::string toUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // The three-iterator std::equal below reads as many bytes of b as a has, so the sizes must
    // agree first.
    if (a.size() != b.size())
        return false;
    if (a == b)
        return true;  // the usual case: the same spelling
    return std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would be found at every position without moving start on, and the loop would
    // not end.
    if (from.empty())
        return std::string(text);
    std::string out;
    size_t start = 0;
    // Inserted text is not searched again: "aaa" with "aa" made "a" gives "aa".
    for (size_t hit; (hit = text.find(from, start)) != std::string_view::npos;
         start = hit + from.size()) {
        out.append(text.substr(start, hit - start)).append(to);
    }
    out.append(text.substr(start));
    return out;
}

}  // namespace quandrel
