#include "common/codepage.h"

#include <gtest/gtest.h>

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
    for (const std::string& bytes :
         {all, std::string("caf\xE9 \x80"), std::string("ascii"), std::string()}) {
        std::string text = bytes;
        cp1252ToUtf8InPlace(text);
        EXPECT_EQ(text, cp1252ToUtf8(bytes));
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
