#include "dbase/names.h"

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

size_t NameHash::operator()(std::string_view name) const {
    size_t hash = 14695981039346656037ull;  // FNV-1a over the lower-case letters
    for (char c : name) {
        hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool NameEqual::operator()(std::string_view a, std::string_view b) const {
    return equalsIgnoreCase(a, b);
}

std::string quoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

bool hasReservedPrefix(std::string_view name, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view prefix : prefixes) {
        if (name.size() >= prefix.size() && equalsIgnoreCase(name.substr(0, prefix.size()), prefix))
            return true;
    }
    return false;
}

}  // namespace quandrel::dbase
