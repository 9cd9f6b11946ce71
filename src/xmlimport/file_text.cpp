#include "xmlimport/file_text.h"

#include "common/codepage.h"
#include "common/text.h"

namespace quandrel::xmlimport {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

bool declaresUtf8(std::string_view bytes) {
    if (!bytes.starts_with("<?xml"))
        return false;
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return false;
    size_t i = key + 8;
    auto skipBlanks = [&] {
        while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' ||
                                          declaration[i] == '\r' || declaration[i] == '\n')) {
            ++i;
        }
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
    return equalsIgnoreCase(declaration.substr(i, end - i), "UTF-8");
}

std::string decodeFileText(std::string_view bytes) {
    if (bytes.starts_with(kByteOrderMark) && codepage::isValidUtf8(bytes.substr(3))) {
        return std::string(bytes.substr(kByteOrderMark.size()));
    }
    if (declaresUtf8(bytes) && codepage::isValidUtf8(bytes))
        return std::string(bytes);
    return codepage::cp1252ToUtf8(bytes);
}

}  // namespace quandrel::xmlimport
