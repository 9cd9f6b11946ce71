/*
 * Pins down the value rules of Variant: how numbers print, which conversions fail and with which
 * number, and when two values of different kinds count as equal. Failing conversions go through
 * failureOf, which yields the failure number to compare. Loose equality converts between kinds,
 * whereas the plain comparison operators also tell the kinds apart.
 */
#include "common/variant.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "support/failure_of.h"

namespace quandrel {
namespace {

using quandrel::testing::failureOf;

// Doubles print with at most 15 significant digits, so 0.1 + 0.2 gives 0.3, and 1e15, which needs
// 16, turns to exponent form. Currency counts ten-thousandths: 123450 is 12.345.
TEST(Variant, NumbersPrintAsThePlatformPrintedThem) {
    const std::pair<Variant, std::string> cases[] = {
        {Variant(1.5), "1.5"},
        {Variant(0.1 + 0.2), "0.3"},
        {Variant(1e20), "1E+20"},
        {Variant(0.00001), "1E-05"},
        {Variant(0.0001), "0.0001"},
        {Variant(999999999999999.0), "999999999999999"},
        {Variant(1e15), "1E+15"},
        {Variant(-2.0), "-2"},
        {Variant(int16_t(-32768)), "-32768"},
        {Variant(int32_t(40)), "40"},
        {Variant(1.1f), "1.1"},
        {Variant(Currency{123450}), "12.345"},
        {Variant(Currency{-10000}), "-1"},
        {Variant(true), "True"},
        {Variant(), ""},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(value.toText(), text) << value.typeName();
}

TEST(Variant, ConversionsFailWithThePlatformsNumbers) {
    EXPECT_EQ(failureOf([] { (void)Variant("abc").toDouble(); }), failures::kTypeMismatch);
    EXPECT_EQ(failureOf([] { (void)Variant::null().toText(); }), failures::kInvalidUseOfNull);
    EXPECT_EQ(failureOf([] { (void)Variant(40000).toInteger(); }), failures::kOverflow);
    // Text beyond the range of a double is a type mismatch, not an overflow.
    EXPECT_EQ(failureOf([] { (void)Variant("1e400").toDouble(); }), failures::kTypeMismatch);
    EXPECT_EQ(Variant(" 12 ").toInteger(), 12);
    EXPECT_EQ(Variant(2.5).toInteger(), 2);  // half to even
    EXPECT_EQ(Variant(3.5).toInteger(), 4);
    // Four hexadecimal digits are read as a signed 16-bit pattern, so FFFF is -1 and not 65535.
    EXPECT_EQ(Variant("&HFFFF").toInteger(), -1);
    EXPECT_EQ(Variant().toLong(), 0);
    EXPECT_TRUE(Variant("True").toBoolean());
    EXPECT_FALSE(Variant("0").toBoolean());
}

TEST(Variant, LooseEquality) {
    EXPECT_TRUE(Variant("1").looseEquals(Variant(int16_t(1))));
    EXPECT_TRUE(Variant().looseEquals(Variant(int16_t(0))));
    EXPECT_TRUE(Variant().looseEquals(Variant("")));
    EXPECT_FALSE(Variant("a").looseEquals(Variant("A")));
    // True counts as -1 in a comparison with a number.
    EXPECT_TRUE(Variant(true).looseEquals(Variant(-1)));
    // Null equals nothing, itself included, and comparing it gives false instead of failing.
    EXPECT_FALSE(Variant::null().looseEquals(Variant::null()));
    EXPECT_EQ(failureOf([] { (void)Variant("x").looseEquals(Variant(1)); }),
              failures::kTypeMismatch);
}

TEST(Variant, KindsAreDistinct) {
    EXPECT_NE(Variant(), Variant(""));
    EXPECT_NE(Variant(), Variant::null());
    EXPECT_NE(Variant(int16_t(1)), Variant(int32_t(1)));
    EXPECT_EQ(Variant::missing().typeName(), "Error");
    EXPECT_EQ(Variant(true).typeName(), "Boolean");
}

// A number that is not negative gets a space where the minus sign would stand.
TEST(Failure, SignPosition) {
    EXPECT_EQ(withSignPosition(75), " 75");
    EXPECT_EQ(withSignPosition(-3), "-3");
}

}  // namespace
}  // namespace quandrel
