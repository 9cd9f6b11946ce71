#include "common/codepage.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quandrel::codepage {
namespace {

// Code points of bytes 0x80..0x9F; the unassigned ones map to themselves.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t codePointOf(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : char32_t(byte);
}

// Writes the UTF-8 form of `cp` at `out` and answers its length.
size_t encodeUtf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

void appendUtf8(std::string& out, char32_t cp) {
    char encoded[4];
    out.append(encoded, encodeUtf8(encoded, cp));
}

bool isAscii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

// True when the eight bytes at `at` are all ASCII: most of a file is tested a word at a time.
bool eightAreAscii(const char* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return (word & 0x8080808080808080u) == 0;
}

size_t utf8LengthOf(char32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 when it is not well formed.
size_t decodeUtf8(std::string_view s, size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

char16_t utf16UnitAt(std::string_view bytes, size_t i, bool bigEndian) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Decodes the character at byte `i`: answers the number of bytes it takes (2 or 4), or 0 when
// the unit there is a surrogate without its other half.
size_t decodeUtf16(std::string_view bytes, size_t i, bool bigEndian, char32_t& cp) {
    const char16_t unit = utf16UnitAt(bytes, i, bigEndian);
    if (isLowSurrogate(unit))
        return 0;
    if (!isHighSurrogate(unit)) {
        cp = unit;
        return 2;
    }
    if (i + 4 > bytes.size())
        return 0;
    const char16_t low = utf16UnitAt(bytes, i + 2, bigEndian);
    if (!isLowSurrogate(low))
        return 0;
    cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
    return 4;
}

}  // namespace

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    // Runs of ASCII, most of any file, are copied whole.
    for (size_t i = 0; i < bytes.size();) {
        size_t ascii = i;
        while (ascii < bytes.size() && isAscii(bytes[ascii]))
            ++ascii;
        out.append(bytes.substr(i, ascii - i));
        if (ascii < bytes.size())
            appendUtf8(out, codePointOf(static_cast<unsigned char>(bytes[ascii++])));
        i = ascii;
    }
    return out;
}

void cp1252ToUtf8InPlace(std::string& text) {
    const size_t size = text.size();
    size_t converted = size;
    for (size_t at = 0; at < size;) {
        if (at + 8 <= size && eightAreAscii(text.data() + at)) {
            at += 8;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[at++]);
        if (byte >= 0x80)
            converted += utf8LengthOf(codePointOf(byte)) - 1;
    }
    if (converted == size)
        return;  // all ASCII
    // Filled from the back, so that no byte is overwritten before it is read; once the two ends
    // meet, what lies before is ASCII already in its place.
    text.resize(converted);
    char* const bytes = text.data();
    size_t from = size;
    size_t to = converted;
    while (from != to) {
        size_t run = from;
        while (run >= 8 && eightAreAscii(bytes + run - 8))
            run -= 8;
        while (run > 0 && isAscii(bytes[run - 1]))
            --run;
        to -= from - run;
        std::memmove(bytes + to, bytes + run, from - run);
        from = run - 1;
        const char32_t cp = codePointOf(static_cast<unsigned char>(bytes[from]));
        to -= utf8LengthOf(cp);
        encodeUtf8(bytes + to, cp);
    }
}

std::string utf8ToCp1252(std::string_view text, bool* lossless) {
    if (lossless)
        *lossless = true;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        const size_t len = decodeUtf8(text, i, cp);
        if (len == 0) {  // not UTF-8: keep the byte as it is
            out.push_back(text[i++]);
            continue;
        }
        i += len;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        int found = -1;
        for (int k = 0; k < 32; ++k) {
            if (kHigh[k] == cp)
                found = k;
        }
        if (found >= 0) {
            out.push_back(static_cast<char>(0x80 + found));
        } else {
            out.push_back('?');
            if (lossless)
                *lossless = false;
        }
    }
    return out;
}

std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian, size_t* invalidAt) {
    if (bytes.size() % 2 != 0) {
        if (invalidAt)
            *invalidAt = bytes.size() - 1;
        return std::nullopt;
    }
    // Measured and checked first, so that the text is made once in a buffer of its exact size.
    size_t converted = 0;
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const size_t len = decodeUtf16(bytes, i, bigEndian, cp);
        if (len == 0) {
            if (invalidAt)
                *invalidAt = i;
            return std::nullopt;
        }
        converted += utf8LengthOf(cp);
        i += len;
    }
    std::string text(converted, '\0');
    size_t to = 0;
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        i += decodeUtf16(bytes, i, bigEndian, cp);
        to += encodeUtf8(text.data() + to, cp);
    }
    return text;
}

bool isValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        if (i + 8 <= bytes.size() && eightAreAscii(bytes.data() + i)) {
            i += 8;
            continue;
        }
        char32_t cp;
        const size_t len = decodeUtf8(bytes, i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

bool isAscii(std::string_view bytes) {
    size_t at = 0;
    while (at + 8 <= bytes.size() && eightAreAscii(bytes.data() + at))
        at += 8;
    for (; at < bytes.size(); ++at) {
        if (!isAscii(bytes[at]))
            return false;
    }
    return true;
}

size_t characterCount(std::string_view utf8) {
    size_t count = 0;
    for (char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

}  // namespace quandrel::codepage
