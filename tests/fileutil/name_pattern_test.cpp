/*
 * Checks the matching of file names against patterns and the order in which names are listed. The
 * functions work on plain strings, so no files are needed.
 */
#include "fileutil/name_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quandrel::fileutil {
namespace {

TEST(NamePattern, MatchesWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // A star must be able to try again further on: in "abcb" the pattern "*b" has to pass over the
    // first b and end on the last. In "m*iss*ppi" the second star takes up "issi".
    const Case cases[] = {
        {"a.xml", "*.XML", true},
        {"B.XML", "*.xml", true},
        {"c.Xml", "*.xMl", true},
        {".XML", "*.XML", true},  // whether a dot file counts is the mask's business
        {"a.xmlx", "*.XML", false},
        {"xml", "*.XML", false},
        {"a.xml.bak", "*.XML", false},
        {"x.tar.gz", "*.gz", true},
        {"", "*", true},
        {"abc", "a*c", true},
        {"ac", "a*c", true},
        {"abcb", "*b", true},
        {"abc", "*b", false},
        {"mississippi", "*sip*", true},
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*x*", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abbc", "a?c", false},
        {"caf\xC3\xA9.xml", "caf?.xml", true},  // ? is one character, however many bytes
        {"caf\xC3\xA9.xml", "caf??.xml", false},
        {"caf\xC3\xA9.xml", "*\xC3\xA9.XML", true},
        {"\xC3\xA9", "?", true},
        {"\xC3\xA9\xC3\xA9", "*?", true},
        {"\xC3\xA9", "??", false},
        {"\xC3\xA9", "\xC3\x89", false},  // only ASCII letters fold
        {"[a]", "[a]", true},             // no character classes
        {"a", "[a]", false},
        {"README", "*.*", true},  // ".*" at the end may match nothing
        {"a", "a.*", true},
        {"a.b", "a.*", true},
        {"ab", "a.*", false},
        {"notes.txt", "NOTES.TXT", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST(NamePattern, WildcardsAreStarAndQuestionMark) {
    EXPECT_TRUE(hasWildcards("*.xml"));
    EXPECT_TRUE(hasWildcards("a?"));
    EXPECT_FALSE(hasWildcards("a.xml"));
    // Brackets are not wildcards, in step with the matching, which takes them literally.
    EXPECT_FALSE(hasWildcards("[a]"));
}

TEST(NamePattern, ListingOrderIgnoresCaseAndIsStable) {
    std::vector<std::string> names = {"b.xml", "a.xml", "_x", "Z", "..", "A.xml", "B.xml", "."};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return listsBefore(a, b); });
    // Names that differ only in case still have a fixed order, capitals first, which matters
    // because std::sort does not keep equal elements in place. "_x" comes after "Z" because
    // letters compare as capitals: "_" lies between "Z" and "a" in ASCII.
    const std::vector<std::string> expected = {".",     "..",    "A.xml", "a.xml",
                                               "B.xml", "b.xml", "Z",     "_x"};
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace quandrel::fileutil
