// The line and column of a byte of the text, as an editor shows them.
#include "xmlimport/text_place.h"

#include <gtest/gtest.h>

#include <string>

#include "xmlimport/file_text.h"

namespace quandrel::xmlimport {
namespace {

// Counts what it is told, to see that a long count tells the pages.
struct CountedPages : TextPages {
    void passed(std::size_t bytes) noexcept override { told += bytes; }
    std::size_t told = 0;
};

TEST(TextPlace, LinesEndAtLineFeedCrLfOrLoneCrAndColumnsCountCharacters) {
    const struct {
        const char* what;
        std::string text;
        TextPlace place;  // of the first "<" in `text`
    } cases[] = {
        {"at the start", "<a>", {1, 1}},
        {"on line 1", "abc<a>", {1, 4}},
        {"after a line feed", "ab\ncd<a>", {2, 3}},
        {"after CR LF, one line end", "ab\r\n\r\ncd<a>", {3, 3}},
        {"after a lone CR", "ab\rcd<a>", {2, 3}},
        {"LF CR is two line ends", "ab\n\rcd<a>", {3, 3}},
        {"right after a line end", "ab\r\n<a>", {2, 1}},
        {"UTF-8 characters are one column each", "\xC3\xA9\xE2\x82\xAC x<a>", {1, 5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placeOf(c.text, c.text.find('<')), c.place) << c.what;
    }
}

TEST(TextPlace, AWindows1252ByteIsOneColumnAsInTheFile) {
    // "é" and "€" as Windows-1252 bytes, decoded to two and three bytes of UTF-8.
    const std::string bytes = "<B>\r\n  caf\xE9 \x80 <Polis>";
    const std::string text = decodeFileText(std::string(bytes));
    ASSERT_EQ(text.size(), bytes.size() + 3);
    // Line 2 holds "  café € " before it: nine characters.
    EXPECT_EQ(placeOf(text, text.find("<Polis>")), (TextPlace{2, 10}));
}

TEST(TextPlace, AnOffsetBeyondTheEndIsJustPastTheLastCharacter) {
    EXPECT_EQ(placeOf("ab\ncd", 99), (TextPlace{2, 3}));
    EXPECT_EQ(placeOf("", 0), (TextPlace{1, 1}));
}

TEST(TextPlace, ALongCountTellsThePagesEveryByteItPassed) {
    std::string text(3 << 20, 'x');
    text[(2 << 20) + 5] = '\n';
    CountedPages pages;
    const TextPlace place = placeOf(text, text.size() - 1, &pages);
    EXPECT_EQ(place, (TextPlace{2, static_cast<int64_t>(text.size() - 1 - (2 << 20) - 6 + 1)}));
    EXPECT_EQ(pages.told, text.size() - 1);
}

}  // namespace
}  // namespace quandrel::xmlimport
