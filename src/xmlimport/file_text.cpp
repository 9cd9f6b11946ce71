#include "xmlimport/file_text.h"

#include <optional>

#include "common/codepage.h"
#include "common/failure.h"
#include "common/failure_numbers.h"
#include "common/text.h"
#include "xmlimport/text_place.h"

namespace quandrel::xmlimport {
namespace {

constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
constexpr std::string_view kUtf16Refused =
    "Het bestand begint met de bytevolgordemarkering (BOM) van UTF-16, maar ";
constexpr std::string_view kSaveAgain =
    ". Sla het opnieuw op als UTF-16 of UTF-8 en bied het "
    "opnieuw aan";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text after the mark, made anew; the bytes are let go before it is answered.
std::string decodeUtf16(std::string& bytes, bool bigEndian) {
    const std::string_view units = std::string_view(bytes).substr(2);
    size_t invalidAt = 0;
    std::optional<std::string> text = codepage::utf16ToUtf8(units, bigEndian, &invalidAt);
    if (!text) {
        const std::string fault =
            units.size() % 2 != 0
                ? "heeft een oneven aantal bytes: het is afgebroken of beschadigd"
                : "bevat op byte " + std::to_string(invalidAt + 2) +
                      " (de eerste byte is 0) een halve surrogaat zonder zijn andere helft: het "
                      "is beschadigd";
        Failure failure(failures::kInvalidProcedureCall,
                        std::string(kUtf16Refused) + fault + std::string(kSaveAgain), "LeesXML");
        if (units.size() % 2 == 0) {
            // Where the half stands as an editor shows it: the text before it is whole.
            const std::string before =
                codepage::utf16ToUtf8(units.substr(0, invalidAt), bigEndian).value_or("");
            const TextPlace place = placeOf(before, before.size());
            failure.record().line = place.line;
            failure.record().column = place.column;
        }
        throw failure;
    }
    std::string().swap(bytes);
    return std::move(*text);
}

}  // namespace

bool declaresUtf8(std::string_view bytes) {
    size_t start = 0;
    while (start < bytes.size() && isBlank(bytes[start]))
        ++start;
    bytes.remove_prefix(start);
    if (!bytes.starts_with("<?xml"))
        return false;
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return false;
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
    codepage::cp1252ToUtf8InPlace(bytes);
    return std::move(bytes);
}

}  // namespace quandrel::xmlimport
