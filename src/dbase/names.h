// Names of tables, fields and relations as the engines take them.
//
// A name is any UTF-8 text of at least one character without control characters: engines
// always quote it, so blanks, quotes, brackets and the like are part of the name. Names are
// found without regard to the case of ASCII letters, as SQL identifiers are. A table name that
// starts with one of an engine's reserved prefixes names the engine's own catalog and is not
// a table of the component.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quandrel::dbase {

// Fails with 3125, naming the object, when `name` cannot be a name.
void checkName(std::string_view name, const char* source);

// The key under which a name is found: its ASCII letters in lower case.
std::string nameKey(std::string_view name);

// Hashing and comparing names without regard to ASCII case, so that a map keyed by name is
// searched with the name as given, without making a key first.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const;
};
struct NameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
template <typename T>
using NameMap = std::unordered_map<std::string, T, NameHash, NameEqual>;

// `name` as an SQL identifier: in double quotes, a double quote in it doubled.
std::string quoteIdentifier(std::string_view name);
// The names as identifiers, separated by ", ".
std::string quoteIdentifiers(const std::vector<std::string_view>& names);

// True when `name` starts with one of `prefixes`, without regard to ASCII case.
bool hasReservedPrefix(std::string_view name, std::initializer_list<std::string_view> prefixes);

}  // namespace quandrel::dbase
