// The bytes of a file as the text that is stored: which encoding each file is read in, and the
// UTF-16 files that are refused rather than stored mangled.
#include "xmlimport/file_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "support/files.h"

namespace quandrel::xmlimport {
namespace {

using quandrel::testing::utf16File;

const std::u16string kUnicode = u"caf\u00E9 \u20AC \U0001F600";  // é, €, outside the BMP
const std::string kUnicodeUtf8 = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
const std::string kCafeUtf8 = "caf\xC3\xA9";

TEST(FileText, EachFileIsReadInItsEncoding) {
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"empty", "", ""},
        {"ASCII", "<B/>", "<B/>"},
        {"Windows-1252", "<?xml?><N>caf\xE9 \x80</N>",
         "<?xml?><N>" + kCafeUtf8 + " \xE2\x82\xAC</N>"},
        {"declared UTF-8", "<?xml encoding=\"UTF-8\"?>" + kCafeUtf8,
         "<?xml encoding=\"UTF-8\"?>" + kCafeUtf8},
        {"declared UTF8", "<?xml version=\"1.0\" encoding=\"UTF8\"?>" + kCafeUtf8,
         "<?xml version=\"1.0\" encoding=\"UTF8\"?>" + kCafeUtf8},
        {"declared utf8", "<?xml encoding='utf8'?>" + kCafeUtf8,
         "<?xml encoding='utf8'?>" + kCafeUtf8},
        {"declared Utf8", "<?xml encoding = \"Utf8\"?>" + kCafeUtf8,
         "<?xml encoding = \"Utf8\"?>" + kCafeUtf8},
        {"declared UTF8, not UTF-8", "<?xml encoding=\"UTF8\"?>caf\xE9",
         "<?xml encoding=\"UTF8\"?>" + kCafeUtf8},
        {"declared UTF-16 without a mark", "<?xml encoding=\"UTF-16\"?>caf\xE9",
         "<?xml encoding=\"UTF-16\"?>" + kCafeUtf8},
        {"declared UTF 8", "<?xml encoding=\"UTF 8\"?>\xC3\xA9",
         "<?xml encoding=\"UTF 8\"?>\xC3\x83\xC2\xA9"},
        {"blanks before the declaration", " \t\r\n<?xml encoding=\"UTF-8\"?>" + kCafeUtf8,
         " \t\r\n<?xml encoding=\"UTF-8\"?>" + kCafeUtf8},
        {"blanks before, UTF8", "\r\n<?xml encoding=\"utf8\"?>" + kCafeUtf8,
         "\r\n<?xml encoding=\"utf8\"?>" + kCafeUtf8},
        // Only blanks: anything else before it makes it no declaration.
        {"a form feed before the declaration", "\f<?xml encoding=\"UTF-8\"?>\xC3\xA9",
         "\f<?xml encoding=\"UTF-8\"?>\xC3\x83\xC2\xA9"},
        {"text before the declaration", "x<?xml encoding=\"UTF-8\"?>\xC3\xA9",
         "x<?xml encoding=\"UTF-8\"?>\xC3\x83\xC2\xA9"},
        {"UTF-8 mark", "\xEF\xBB\xBF<B>" + kCafeUtf8, "<B>" + kCafeUtf8},
        {"UTF-8 mark, not UTF-8", "\xEF\xBB\xBF\xE9", "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xA9"},
        {"UTF-16 LE", std::string("\xFF\xFE<\0B\0/\0>\0", 10), "<B/>"},
        {"UTF-16 BE", std::string("\xFE\xFF\0<\0B\0/\0>", 10), "<B/>"},
        {"UTF-16 LE, only the mark", "\xFF\xFE", ""},
        {"UTF-16 BE, only the mark", "\xFE\xFF", ""},
        {"UTF-16 LE, pair spelled out", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6),
         "\xF0\x9F\x98\x80"},
        {"UTF-16 BE, pair spelled out", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6),
         "\xF0\x9F\x98\x80"},
        {"UTF-16 LE, declared UTF-16",
         utf16File(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><N>" + kUnicode + u"</N>", false),
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?><N>" + kUnicodeUtf8 + "</N>"},
        {"UTF-16 BE, declared UTF-16",
         utf16File(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><N>" + kUnicode + u"</N>", true),
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?><N>" + kUnicodeUtf8 + "</N>"},
        // The mark decides, whatever the declaration says.
        {"UTF-16 LE, declared UTF-8", utf16File(u"<?xml encoding=\"UTF-8\"?>\u00E9", false),
         "<?xml encoding=\"UTF-8\"?>\xC3\xA9"},
        // Around the surrogates, and the last character there is.
        {"UTF-16 edges",
         utf16File(u"\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFD\uFFFF\U00010000\U0010FFFF", true),
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xEF\xBF\xBF"
         "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"UTF-16 NUL kept", utf16File(std::u16string(u"a\0b", 3), false), std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeFileText(std::string(c.bytes)), c.text) << c.what;
}

// The failure decodeFileText ends with, or nullopt when it answers a text.
std::optional<FailureRecord> refusalOf(std::string bytes) {
    try {
        decodeFileText(std::move(bytes));
    } catch (const Failure& f) {
        return f.record();
    }
    return std::nullopt;
}

// A half surrogate is also told by its line and column: the column counts characters, so a
// letter outside the basic plane (a whole pair) is one.
TEST(FileText, AHalfSurrogateIsToldByItsLineAndColumn) {
    // "<B>" LF, "é", U+1F600 as a pair, "x", then a lone high surrogate, little-endian.
    const std::string bytes("\xFF\xFE<\0B\0>\0\n\0\xE9\0\x3D\xD8\x00\xDEx\0\x3D\xD8", 20);
    const std::optional<FailureRecord> refusal = refusalOf(bytes);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->line, 2);
    EXPECT_EQ(refusal->column, 4);
    // An odd count has no place of its own.
    const std::optional<FailureRecord> odd = refusalOf(std::string("\xFF\xFE<\0B", 5));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->line, 0);
}

TEST(FileText, DamagedUtf16IsRefusedSayingWhere) {
    const std::string refused =
        "Het bestand begint met de bytevolgordemarkering (BOM) van UTF-16, maar ";
    const std::string saveAgain =
        ". Sla het opnieuw op als UTF-16 of UTF-8 en bied het opnieuw aan";
    const std::string odd =
        refused + "heeft een oneven aantal bytes: het is afgebroken of beschadigd" + saveAgain;
    const auto halfAt = [&](int byte) {
        return refused + "bevat op byte " + std::to_string(byte) +
               " (de eerste byte is 0) een halve surrogaat zonder zijn andere helft: het is "
               "beschadigd" +
               saveAgain;
    };
    const struct {
        const char* what;
        std::string bytes;
        std::string description;
    } cases[] = {
        {"LE, odd", std::string("\xFF\xFE<\0B", 5), odd},
        {"BE, odd", std::string("\xFE\xFF\0<\0", 5), odd},
        {"LE, a mark and one byte", "\xFF\xFE<", odd},
        // An odd count is told before a surrogate without its other half.
        {"LE, odd after a lone high surrogate", std::string("\xFF\xFE\x3D\xD8<", 5), odd},
        {"LE, high surrogate at the end", std::string("\xFF\xFE<\0\x3D\xD8", 6), halfAt(4)},
        {"BE, high surrogate at the end", std::string("\xFE\xFF\0<\xD8\x3D", 6), halfAt(4)},
        {"LE, high surrogate then a letter",
         std::string("\xFF\xFE\x3D\xD8"
                     "A\0",
                     6),
         halfAt(2)},
        {"BE, two high surrogates", std::string("\xFE\xFF\xD8\x3D\xD8\x3D\xDE\x00", 8), halfAt(2)},
        {"LE, a low surrogate alone", std::string("\xFF\xFE<\0B\0\x00\xDE>\0", 10), halfAt(6)},
        {"BE, the pair reversed", std::string("\xFE\xFF\xDE\x00\xD8\x3D", 6), halfAt(2)},
    };
    for (const auto& c : cases) {
        const std::optional<FailureRecord> failure = refusalOf(c.bytes);
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->number, failures::kInvalidProcedureCall) << c.what;
        EXPECT_EQ(failure->description, c.description) << c.what;
    }
}

}  // namespace
}  // namespace quandrel::xmlimport
