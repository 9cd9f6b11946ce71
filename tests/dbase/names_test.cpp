#include "dbase/names.h"

#include <gtest/gtest.h>

#include <string>

namespace quandrel::dbase {
namespace {

// Names differ only in the case of ASCII letters: the same key, of any length, wherever the
// letters fall in the eight-byte words the hash reads; other bytes keep them apart.
TEST(Names, AreTheSameWithoutRegardToAsciiCase) {
    const NameHash hash;
    const NameEqual equal;
    const std::string letters = "AbcDefGhiJklMnoPqrStuVwxYz";
    for (size_t length = 0; length <= letters.size(); ++length) {
        const std::string name = letters.substr(0, length);
        std::string other = name;
        for (char& c : other)
            c = c >= 'a' ? static_cast<char>(c - 32) : static_cast<char>(c + 32);
        EXPECT_TRUE(equal(name, other)) << name;
        EXPECT_EQ(hash(name), hash(other)) << name;
    }
    // Neighbours of the letters, and bytes above 0x7F whose low bits are a letter's.
    const struct {
        const char* a;
        const char* b;
    } different[] = {{"@", "`"}, {"[", "{"}, {"\xC1", "\xE1"}, {"\xC3\x89", "\xC3\xA9"}};
    for (const auto& pair : different) {
        EXPECT_FALSE(equal(pair.a, pair.b)) << pair.a;
        EXPECT_NE(hash(pair.a), hash(pair.b)) << pair.a;
    }
    NameMap<int> map;
    map["Polis"] = 1;
    EXPECT_EQ(map.count("POLIS"), 1u);
    EXPECT_EQ(map.count("Polissen"), 0u);
}

}  // namespace
}  // namespace quandrel::dbase
