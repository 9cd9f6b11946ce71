#include "xmlimport/file_text.h"

#include <optional>

#include "common/codepage.h"
#include "common/failure.h"
#include "common/failure_numbers.h"
#include "common/text.h"

namespace quandrel::xmlimport {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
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
        throw Failure(failures::kInvalidProcedureCall,
                      std::string(kUtf16Refused) + fault + std::string(kSaveAgain), "LeesXML");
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

std::string decodeFileText(std::string&& bytes) {
    const std::string_view view = bytes;
    if (view.starts_with(kUtf16LittleEndianMark))
        return decodeUtf16(bytes, false);
    if (view.starts_with(kUtf16BigEndianMark))
        return decodeUtf16(bytes, true);
    if (view.starts_with(kByteOrderMark) && codepage::isValidUtf8(view.substr(3))) {
        bytes.erase(0, kByteOrderMark.size());
        return std::move(bytes);
    }
    if (declaresUtf8(view) && codepage::isValidUtf8(view))
        return std::move(bytes);
    codepage::cp1252ToUtf8InPlace(bytes);
    return std::move(bytes);
}

}  // namespace quandrel::xmlimport
