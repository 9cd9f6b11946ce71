/*
 * Names are checked, hashed, compared and quoted here byte by byte or word by word, with no state
 * kept between calls. NameHash and NameEqual work as a pair in a NameMap: names that differ only
 * in ASCII case must hash alike, so the hash folds capitals before mixing. Quoting validates
 * nothing; that is left to checkName.
 */
#include "dbase/names.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/codepage.h"
#include "common/text.h"
#include "dbase/engine_failures.h"

namespace quandrel::dbase {

void checkName(std::string_view name, const char* source) {
    bool valid = !name.empty() && codepage::isValidUtf8(name);
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            valid = false;
    }
    if (!valid) {
        std::string shown;
        for (char c : name)
            shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
        failures::raise(failures::kInvalidName, source,
                        "'" + shown + "': een naam is niet leeg en bevat geen stuurtekens");
    }
}

std::string nameKey(std::string_view name) {
    return toLowerAscii(name);
}

namespace {

// Eight bytes with their ASCII capitals made small, all at once.
uint64_t lowerAsciiWord(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101u;
    // Without each byte's high bit, the additions below cannot carry into the next byte: at most
    // 0x7F + 0x3F = 0xBE.
    const uint64_t heptets = word & (0x7F * ones);
    const uint64_t fromA = heptets + (0x80 - 'A') * ones;        // high bit: at least 'A'
    const uint64_t beyondZ = heptets + (0x80 - 'Z' - 1) * ones;  // high bit: beyond 'Z'
    // Bytes of 0x80 and up, parts of UTF-8 characters, are excluded by ~word and stay as they are.
    const uint64_t capitals = fromA & ~beyondZ & ~word & (0x80 * ones);
    // 0x80 >> 2 is 0x20, the ASCII case bit: 'A' (0x41) becomes 0x61.
    return word | (capitals >> 2);
}

}  // namespace

size_t NameHash::operator()(std::string_view name) const {
    // Over the lower-case form, a word at a time: names are looked up for every field set.
    uint64_t hash = 14695981039346656037ull ^ name.size();
    for (size_t at = 0; at < name.size(); at += 8) {
        uint64_t word = 0;
        // A shorter last piece leaves zero bytes in the word; the length in the seed tells them
        // from real NULs.
        std::memcpy(&word, name.data() + at, std::min<size_t>(8, name.size() - at));
        hash = (hash ^ lowerAsciiWord(word)) * 0x9E3779B97F4A7C15u;
        hash ^= hash >> 29;
    }
    return hash;
}

bool NameEqual::operator()(std::string_view a, std::string_view b) const {
    return equalsIgnoreCase(a, b);
}

std::string quoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        // For example, a"b becomes "a""b", so the quote cannot end the identifier early.
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string quoteIdentifiers(const std::vector<std::string_view>& names) {
    std::string list;
    for (std::string_view name : names) {
        if (!list.empty())
            list += ", ";
        list += quoteIdentifier(name);
    }
    return list;
}

bool hasReservedPrefix(std::string_view name, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view prefix : prefixes) {
        if (name.size() >= prefix.size() && equalsIgnoreCase(name.substr(0, prefix.size()), prefix))
            return true;
    }
    return false;
}

}  // namespace quandrel::dbase
