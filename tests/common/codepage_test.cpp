#include "common/codepage.h"

#include <gtest/gtest.h>

#include <vector>

namespace quandrel::codepage {
namespace {

TEST(Codepage, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string utf8 = cp1252ToUtf8(all);
    EXPECT_TRUE(isValidUtf8(utf8));
    EXPECT_EQ(characterCount(utf8), 256u);
    bool lossless = false;
    EXPECT_EQ(utf8ToCp1252(utf8, &lossless), all);
    EXPECT_TRUE(lossless);
}

TEST(Codepage, InPlaceConversionGivesTheSameText) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::vector<std::string> texts = {all, "caf\xE9 \x80", "ascii", "", std::string(20, '\x80')};
    // ASCII is passed over eight bytes at a time: a high byte at every place in those words.
    for (size_t at = 0; at < 20; ++at) {
        std::string text(20, 'a');
        text[at] = '\xE9';
        texts.push_back(text);
        texts.push_back("\x93" + text + "\x94");
    }
    for (const std::string& bytes : texts) {
        std::string text = bytes;
        cp1252ToUtf8InPlace(text);
        EXPECT_EQ(text, cp1252ToUtf8(bytes)) << bytes;
    }
}

TEST(Codepage, WindowsMapping) {
    EXPECT_EQ(cp1252ToUtf8("\xE9"), "\xC3\xA9");      // é
    EXPECT_EQ(cp1252ToUtf8("\x80"), "\xE2\x82\xAC");  // €
    EXPECT_EQ(cp1252ToUtf8("\x81"), "\xC2\x81");      // unassigned: the control character
    bool lossless = true;
    EXPECT_EQ(utf8ToCp1252("\xE4\xB8\x80", &lossless), "?");  // a CJK character
    EXPECT_FALSE(lossless);
    EXPECT_FALSE(isValidUtf8("\xC3"));
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // a surrogate
}

}  // namespace
}  // namespace quandrel::codepage
