/*
 * Checks rounding to zero up to four decimals in binary floating point, where a half goes towards
 * positive infinity. Other numbers of decimals show a message box and give the amount back as it
 * was. An amount that is no number, or that outgrows a double on the way, throws a Failure.
 */
#include "convert/rounding.h"

#include <gtest/gtest.h>

#include "common/failure_numbers.h"
#include "failure_of.h"
#include "platform/message_box.h"
#include "support/fixture.h"
#include "support/print_variant.h"

namespace quandrel::convert {
namespace {

class Rounding : public testing::PlatformTest {
  protected:
    // Calls with variables of the caller's and checks that they come back unchanged.
    Variant round(const Variant& amount, const Variant& decimals) {
        Variant bedrag = amount, decimalen = decimals;
        Variant result = Round(bedrag, decimalen);
        EXPECT_EQ(bedrag, amount);
        EXPECT_EQ(decimalen, decimals);
        return result;
    }
};

// The results match adding half a unit and rounding down: -2.5 + 0.5 is -2 and stays -2, while
// -2.6 + 0.5 is -2.1 and goes down to -3. Formatting with a picture differs, as it rounds halves
// away from zero.
TEST_F(Rounding, HalvesGoUpwardsInBinaryArithmetic) {
    const struct {
        double amount;
        int16_t decimals;
        double expected;
    } cases[] = {
        {2.5, 0, 3},           {-2.5, 0, -2},
        {-2.6, 0, -3},         {2.4, 0, 2},
        {-0.5, 0, 0},          {12.345, 2, 12.35},
        {1.005, 2, 1},  // 1.005 + 0.005 lies just below 1.01
        {-12.345, 2, -12.34},  {1.25, 1, 1.3},
        {-1.25, 1, -1.2},      {123.4565, 3, 123.457},
        {0.00005, 4, 0.0001},  {-0.00005, 4, 0},
        {7.123456, 4, 7.1235}, {1234567.891, 1, 1234567.9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(round(c.amount, c.decimals), Variant(c.expected))
            << c.amount << " with " << c.decimals;
    }
}

// The expected values are doubles even for an integer, Currency or text amount. The number of
// decimals may be a double or a text too, as long as it holds a whole number.
TEST_F(Rounding, AnyNumberIsRoundedAsADouble) {
    EXPECT_EQ(round(int16_t(7), int16_t(2)), Variant(7.0));
    EXPECT_EQ(round(Currency{123450}, int16_t(2)), Variant(12.35));
    EXPECT_EQ(round("2.5", int16_t(0)), Variant(3.0));
    EXPECT_EQ(round(Variant(), int16_t(0)), Variant(0.0));
    EXPECT_EQ(round(2.25, 1.0), Variant(2.3));
    EXPECT_EQ(round(2.25, "1"), Variant(2.3));
    EXPECT_EQ(round(2.5, Variant()), Variant(3.0));  // empty counts as 0 decimals
}

// Here the amount comes back in its own kind: the text "1.5" stays a text and is not turned into a
// double. 2.5 decimals are refused, not rounded to 2 or 3.
TEST_F(Rounding, OtherDecimalsShowTheirBoxAndAnswerTheAmountUnchanged) {
    const Variant amounts[] = {Variant(12.345), Variant(int16_t(7)), Variant(Currency{123450}),
                               Variant("1.5")};
    for (const Variant& decimals : {Variant(int16_t(5)), Variant(int16_t(-1)), Variant(2.5),
                                    Variant(int32_t(10)), Variant(true)}) {
        for (const Variant& amount : amounts) {
            boxes().expect("Afronden niet mogelijk", platform::box::kOk, std::nullopt);
            EXPECT_EQ(round(amount, decimals), amount) << decimals.toText();
        }
    }
}

TEST_F(Rounding, AmountBeyondTheDoubleRangeOverflows) {
    // 1.7e308 itself still fits in a double; the overflow arises in the arithmetic for four
    // decimals.
    const auto failure = testing::failureOf([&] { (void)round(1.7e308, int16_t(4)); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number, failures::kOverflow);
}

TEST_F(Rounding, AmountThatIsNotANumberFailsToTheCaller) {
    const auto failure = testing::failureOf([&] { (void)round("twaalf", int16_t(2)); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number, failures::kTypeMismatch);
}

}  // namespace
}  // namespace quandrel::convert
