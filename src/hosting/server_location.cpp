#include "hosting/server_location.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "common/failure.h"
#ifdef QUANDREL_HAVE_POSTGRES
#include "dbase/postgres/postgres_engine.h"
#endif

namespace quandrel::apps {
namespace {

// Where a password stands in a location: [first, second).
using Span = std::pair<size_t, size_t>;

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The key as a reader takes it: percent-encoded letters decoded, in lower case.
std::string readKey(std::string_view key) {
    std::string read;
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] == '%' && i + 2 < key.size() && hexValue(key[i + 1]) >= 0 &&
            hexValue(key[i + 2]) >= 0) {
            read += lower(static_cast<char>(hexValue(key[i + 1]) * 16 + hexValue(key[i + 2])));
            i += 2;
        } else {
            read += lower(key[i]);
        }
    }
    return read;
}

bool isPasswordKey(std::string_view key) {
    return readKey(key) == "password";
}

bool startsWithScheme(std::string_view location) {
    for (std::string_view scheme : {"postgresql://", "postgres://"}) {
        if (location.size() >= scheme.size() &&
            std::equal(scheme.begin(), scheme.end(), location.begin(),
                       [](char a, char b) { return a == lower(b); }))
            return true;
    }
    return false;
}

// "user:secret@" of every URI in the location, up to the last "@" before its query: a password
// holding "/" or "@" that libpq would read otherwise is still a password to whoever reads it.
void userInformation(std::string_view location, std::vector<Span>& secrets) {
    for (size_t mark = location.find("://"); mark != std::string_view::npos;
         mark = location.find("://", mark + 3)) {
        const size_t start = mark + 3;
        const size_t end = std::min(location.find('?', start), location.size());
        const size_t at = location.substr(start, end - start).rfind('@');
        if (at == std::string_view::npos)
            continue;
        const size_t colon = location.substr(start, at).find(':');
        if (colon != std::string_view::npos && colon + 1 < at)
            secrets.emplace_back(start + colon + 1, start + at);
    }
}

// The values of password keys in a URI's query ("?a=1&password=secret").
void queryValues(std::string_view location, std::vector<Span>& secrets) {
    const size_t query = location.find('?');
    if (query == std::string_view::npos)
        return;
    for (size_t part = query + 1; part <= location.size();) {
        const size_t end = std::min(location.find('&', part), location.size());
        const size_t equals = location.substr(part, end - part).find('=');
        if (equals != std::string_view::npos && part + equals + 1 < end &&
            isPasswordKey(location.substr(part, equals)))
            secrets.emplace_back(part + equals + 1, end);
        part = end + 1;
    }
}

// The values of password keys in the keyword form ("host=dbhost password = 'se cret'"), read as
// libpq reads them; a word without "=" is passed over, so what follows it is read all the same.
void keywordValues(std::string_view location, std::vector<Span>& secrets) {
    const size_t size = location.size();
    auto skipBlanks = [&](size_t& i) {
        while (i < size && isBlank(location[i]))
            ++i;
    };
    for (size_t i = 0; i < size;) {
        skipBlanks(i);
        const size_t key = i;
        while (i < size && !isBlank(location[i]) && location[i] != '=')
            ++i;
        const std::string_view name = location.substr(key, i - key);
        skipBlanks(i);
        if (i >= size || location[i] != '=')
            continue;
        ++i;
        skipBlanks(i);
        const size_t value = i;
        const bool quoted = i < size && location[i] == '\'';
        if (quoted)
            ++i;
        while (i < size && (quoted ? location[i] != '\'' : !isBlank(location[i])))
            i += location[i] == '\\' && i + 1 < size ? 2 : 1;
        if (quoted && i < size)
            ++i;
        const size_t empty = quoted ? 2 : 0;  // '' is no password
        if (i - value > empty && isPasswordKey(name))
            secrets.emplace_back(value, i);
    }
}

std::vector<Span> spelledPasswords(std::string_view location) {
    std::vector<Span> secrets;
    userInformation(location, secrets);
    if (startsWithScheme(location))
        queryValues(location, secrets);
    else
        keywordValues(location, secrets);
    return secrets;
}

bool libpqReadsPassword([[maybe_unused]] const std::string& location) {
#ifdef QUANDREL_HAVE_POSTGRES
    try {
        return dbase::postgres::carriesPassword(location);
    } catch (const Failure&) {
        return false;  // unreadable to libpq: only a reader's spellings count
    }
#else
    return false;
#endif
}

}  // namespace

bool isServerLocation(std::string_view location) {
    if (location.starts_with("sqlite:"))
        return false;
    return startsWithScheme(location) || location.find('=') != std::string_view::npos;
}

bool spellsPassword(const std::string& location) {
    return isServerLocation(location) &&
           (!spelledPasswords(location).empty() || libpqReadsPassword(location));
}

std::string maskedLocation(const std::string& location) {
    if (!isServerLocation(location))
        return location;
    std::vector<Span> secrets = spelledPasswords(location);
    if (secrets.empty())
        return libpqReadsPassword(location) ? "***" : location;
    std::sort(secrets.begin(), secrets.end());
    std::string masked;
    size_t shown = 0;  // where the text not yet copied begins
    for (const auto& [first, second] : secrets) {
        if (first < shown) {  // within the one before it (a URI in a keyword's value)
            shown = std::max(shown, second);
            continue;
        }
        masked += location.substr(shown, first - shown) + "***";
        shown = second;
    }
    return masked + location.substr(shown);
}

}  // namespace quandrel::apps
