/*
 * Checks the packing of 16-bit and 32-bit integers into texts of two and four characters, and the
 * way back. Each character stands for one byte through Windows-1252, lowest byte first, while the
 * Variant holds the text as UTF-8. The tests therefore convert to the code page before they
 * compare bytes, and lengths count characters. Values that do not fit and texts of the wrong
 * length must throw a Failure.
 */
#include "convert/packed_integer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/failure_numbers.h"
#include "failure_of.h"
#include "support/print_variant.h"

namespace quandrel::convert {
namespace {

// Takes ints because values above 127 would be narrowing errors in a braced list of char where
// char is signed.
std::string bytesOf(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

// Calls with a variable of the caller's and checks that it comes back unchanged.
template <typename Function>
Variant call(Function function, const Variant& argument) {
    // Binding the const argument to a local variable gives the function the non-const Variant it
    // takes.
    Variant variable = argument;
    Variant result = function(variable);
    EXPECT_EQ(variable, argument);
    return result;
}

// The low byte comes first: 256 is 0x0100 and packs as 0, 1. Negative numbers use their two's
// complement bytes, so -2 is 0xFFFE and packs as 254, 255.
TEST(PackedInteger, TwoBytesLowFirst) {
    const struct {
        int16_t value;
        std::string bytes;
    } cases[] = {
        {1, bytesOf({1, 0})},      {256, bytesOf({0, 1})},       {-1, bytesOf({255, 255})},
        {-2, bytesOf({254, 255})}, {32767, bytesOf({255, 127})}, {-32768, bytesOf({0, 128})},
        {0, bytesOf({0, 0})},      {128, bytesOf({128, 0})},
    };
    for (const auto& c : cases) {
        const Variant packed = call(MKI, Variant(c.value));
        ASSERT_TRUE(packed.isText());
        // The stored text can be longer than the packed bytes: byte 128 is the euro sign, three
        // bytes in UTF-8. Only the converted text can be compared with the expected bytes.
        EXPECT_EQ(codepage::utf8ToCp1252(*packed.text()), c.bytes) << c.value;
        EXPECT_EQ(call(CVI, packed), Variant(c.value));
    }
}

// -32768 here fills its upper two bytes with 255, where the two-byte form has just 0, 128.
TEST(PackedInteger, FourBytesLowFirst) {
    const struct {
        int32_t value;
        std::string bytes;
    } cases[] = {
        {1, bytesOf({1, 0, 0, 0})},
        {256, bytesOf({0, 1, 0, 0})},
        {65536, bytesOf({0, 0, 1, 0})},
        {-1, bytesOf({255, 255, 255, 255})},
        {-2, bytesOf({254, 255, 255, 255})},
        {32767, bytesOf({255, 127, 0, 0})},
        {-32768, bytesOf({0, 128, 255, 255})},
        {std::numeric_limits<int32_t>::max(), bytesOf({255, 255, 255, 127})},
        {std::numeric_limits<int32_t>::min(), bytesOf({0, 0, 0, 128})},
    };
    for (const auto& c : cases) {
        const Variant packed = call(MKL, Variant(c.value));
        ASSERT_TRUE(packed.isText());
        EXPECT_EQ(codepage::utf8ToCp1252(*packed.text()), c.bytes) << c.value;
        EXPECT_EQ(call(CVL, packed), Variant(c.value));
    }
}

TEST(PackedInteger, TextsAreWindows1252Characters) {
    EXPECT_EQ(call(MKI, Variant(int16_t(0x4180))), Variant("\xE2\x82\xAC"
                                                           "A"));                           // € A
    // The explicit length 3 keeps the zero byte; a plain literal would end at it and lose the
    // second character.
    EXPECT_EQ(call(MKI, Variant(int16_t(0x00E9))), Variant(std::string("\xC3\xA9\0", 3)));  // é
    // Two characters are two bytes, whatever their length in UTF-8.
    EXPECT_EQ(call(CVI, Variant("\xC3\xA9\xC3\xA9")), Variant(static_cast<int16_t>(0xE9E9)));
    // A character outside the code page reads as "?", and the caller's text stays as it was.
    EXPECT_EQ(call(CVI, Variant("\xC4\x80"
                                "a")),
              Variant(int16_t(0x613F)));
}

// All 16-bit values are tried, so every byte value passes through both positions, including those
// that Windows-1252 leaves unassigned.
TEST(PackedInteger, EveryIntegerRoundTrips) {
    // The counter is wider than the tested type, so that stepping past the maximum ends the loop
    // instead of overflowing.
    for (int32_t v = std::numeric_limits<int16_t>::min(); v <= std::numeric_limits<int16_t>::max();
         ++v) {
        Variant value = int16_t(v);
        Variant packed = MKI(value);
        ASSERT_EQ(CVI(packed), value);
    }
    // A step of 65537 changes the low and the high half together. The range is 65535 such steps
    // long, so the loop meets both the minimum and the maximum.
    for (int64_t v = std::numeric_limits<int32_t>::min(); v <= std::numeric_limits<int32_t>::max();
         v += 65537) {
        Variant value = int32_t(v);
        Variant packed = MKL(value);
        ASSERT_EQ(CVL(packed), value);
    }
}

TEST(PackedInteger, NumbersOfOtherKindsAreTakenAsTheirInteger) {
    EXPECT_EQ(call(MKI, Variant(int32_t(256))), call(MKI, Variant(int16_t(256))));
    EXPECT_EQ(call(MKL, Variant(int16_t(-2))), call(MKL, Variant(int32_t(-2))));
    EXPECT_EQ(call(MKL, Variant("65536")), call(MKL, Variant(int32_t(65536))));
    // 40000 does not fit in 16 signed bits, and must overflow rather than wrap to a negative
    // number.
    const auto failure = testing::failureOf([] { (void)call(MKI, Variant(int32_t(40000))); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number, failures::kOverflow);
}

// The failure number is a type mismatch for both functions; the description is what tells the
// caller which of them refused the text.
TEST(PackedInteger, WrongLengthsFailWithTheirDescriptions) {
    const struct {
        Variant (*function)(Variant&);
        const char* text;
        const char* description;
    } cases[] = {
        {CVI, "", "Illegal function call (CVI)"},
        {CVI, "a", "Illegal function call (CVI)"},
        {CVI, "abc", "Illegal function call (CVI)"},
        {CVI, "\xE2\x82\xAC", "Illegal function call (CVI)"},  // one character of 3 bytes
        {CVL, "", "Illegal function call (CVL)"},
        {CVL, "ab", "Illegal function call (CVL)"},
        {CVL, "abcde", "Illegal function call (CVL)"},
        {CVL, "\xC3\xA9\xC3\xA9", "Illegal function call (CVL)"},  // two characters of 2 bytes
    };
    for (const auto& c : cases) {
        const auto failure = testing::failureOf([&] { (void)call(c.function, Variant(c.text)); });
        ASSERT_TRUE(failure) << c.text;
        EXPECT_EQ(failure->number, failures::kTypeMismatch);
        EXPECT_EQ(failure->description, c.description);
        EXPECT_EQ(failure->source, "Alg");
    }
}

}  // namespace
}  // namespace quandrel::convert
