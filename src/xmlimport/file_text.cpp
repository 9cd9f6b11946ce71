/*
 * Turns the raw bytes of a whole file into UTF-8 text. decodeFileText asks encodingOfHead for the
 * encoding, which tests the three marks and falls back on declaresUtf8 only when none is there. A
 * UTF-8 answer is a claim still to be checked against all the bytes; when it fails, the bytes go
 * the same way as an unmarked file, through the Windows-1252 conversion.
 */
#include "xmlimport/file_text.h"

#include "common/codepage.h"
#include "common/text.h"
#include "xmlimport/text_place.h"
#include "xmlimport/utf16_text.h"

namespace quandrel::xmlimport {
namespace {

constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text after the mark, made anew; the bytes are let go before it is answered.
std::string decodeUtf16(std::string& bytes, bool bigEndian) {
    std::string text;
    // The mark's two bytes are skipped. The second callback answers the place just past the text
    // appended so far, so it moves on with the decoding.
    writeUtf16AsUtf8(std::string_view(bytes).substr(2), bigEndian,
                     {[&](std::string_view piece) { text.append(piece); },
                      [&] { return placeOf(text, text.size()); }});
    // Swapping with a temporary frees the buffer, where clear() would keep its capacity.
    std::string().swap(bytes);
    return text;
}

}  // namespace

bool declaresUtf8(std::string_view bytes) {
    size_t start = 0;
    while (start < bytes.size() && isBlank(bytes[start]))
        ++start;
    bytes.remove_prefix(start);
    if (!bytes.starts_with("<?xml"))
        return false;
    // Without a "?>" the find gives npos, and the whole view is searched as the declaration.
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return false;
    // 8 is the length of "encoding". From there encoding = 'utf-8' is read as blanks, "=", blanks,
    // a quote, and the name up to the same kind of quote.
    size_t i = key + 8;
    auto skipBlanks = [&] {
        while (i < declaration.size() && isBlank(declaration[i]))
            ++i;
    };
    skipBlanks();
    if (i >= declaration.size() || declaration[i] != '=')
        return false;
    ++i;
    skipBlanks();
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return false;
    const char quote = declaration[i++];
    const size_t end = declaration.find(quote, i);
    if (end == std::string_view::npos)
        return false;
    const std::string_view name = declaration.substr(i, end - i);
    return equalsIgnoreCase(name, "UTF-8") || equalsIgnoreCase(name, "UTF8");
}

HeadEncoding encodingOfHead(std::string_view head) {
    if (head.starts_with(kUtf16LittleEndianMark))
        return HeadEncoding::Utf16LittleEndian;
    if (head.starts_with(kUtf16BigEndianMark))
        return HeadEncoding::Utf16BigEndian;
    if (head.starts_with(kUtf8ByteOrderMark))
        return HeadEncoding::Utf8Marked;
    return declaresUtf8(head) ? HeadEncoding::Utf8Declared : HeadEncoding::Windows1252;
}

std::string decodeFileText(std::string&& bytes) {
    const std::string_view view = bytes;
    switch (encodingOfHead(view)) {
        case HeadEncoding::Utf16LittleEndian:
            return decodeUtf16(bytes, false);
        case HeadEncoding::Utf16BigEndian:
            return decodeUtf16(bytes, true);
        case HeadEncoding::Utf8Marked:
            if (codepage::isValidUtf8(view.substr(kUtf8ByteOrderMark.size()))) {
                // Done only after the validity check: the conversion below must still find the
                // mark in the bytes when that check fails.
                bytes.erase(0, kUtf8ByteOrderMark.size());
                return std::move(bytes);
            }
            break;
        case HeadEncoding::Utf8Declared:
            if (codepage::isValidUtf8(view))
                return std::move(bytes);
            break;
        case HeadEncoding::Windows1252:
            break;
    }
    // Reached by each case that breaks. EF BB BF 41 E9 is marked, but E9 lacks its continuation
    // bytes, so all five bytes are converted and the mark becomes three ordinary characters.
    codepage::cp1252ToUtf8InPlace(bytes);
    return std::move(bytes);
}

}  // namespace quandrel::xmlimport
