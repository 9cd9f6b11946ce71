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

std::string decodeFileText(std::string&& bytes) {
    const std::string_view view = bytes;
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
