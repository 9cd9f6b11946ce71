/*
 * Checks the formatting of a double after a picture of zeros with at most one decimal point. The
 * digits after the point fix the decimals, those before it only the least width. A picture with
 * other characters gives no value, while an amount that is not finite throws a Failure.
 */
#include "convert/picture.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/failure_numbers.h"
#include "failure_of.h"

namespace quandrel::convert {
namespace {

struct PictureCase {
    double amount;
    const char* picture;
    const char* expected;
};

// Negative zero gets no minus sign. 1e20 lies beyond 64-bit integers, so the digits cannot come
// from a cast to one.
TEST(Picture, DigitPositionsKeepLeadingZerosAndGrowForLargerAmounts) {
    const PictureCase cases[] = {
        {1234, "00000000", "00001234"},
        {-1234, "00000000", "-00001234"},
        {0, "00000000", "00000000"},
        {-0.0, "00", "00"},
        {123456789, "0000", "123456789"},
        {-123456789, "0000", "-123456789"},
        {7, "0", "7"},
        {1e20, "0", "100000000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatWithPicture(c.amount, c.picture), c.expected)
            << c.amount << " " << c.picture;
}

// Without a zero before the point, 0.5 shows as ".50", but 12.5 keeps its whole part. A final
// point is shown even with no decimals behind it.
TEST(Picture, DecimalPointShowsItsDecimals) {
    const PictureCase cases[] = {
        {12.34, "00000.00", "00012.34"},
        {-12.34, "00000.00", "-00012.34"},
        {0, "0.00", "0.00"},
        {1.5, "0.000", "1.500"},
        {12.5, ".00", "12.50"},
        {0.5, ".00", ".50"},
        {5, "0.", "5."},
        {1234.5, "00.0", "1234.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatWithPicture(c.amount, c.picture), c.expected)
            << c.amount << " " << c.picture;
}

// Rounding works on the decimal digits of the amount, so 1.005 gives "1.01"; Round, which works in
// binary, answers 1 for the same amount. A carry may widen the result: 999.5 with "000" becomes
// "1000".
TEST(Picture, MoreDecimalsThanShownRoundHalfAwayFromZeroOnTheWrittenDigits) {
    const PictureCase cases[] = {
        {0.5, "0", "1"},
        {-2.5, "0", "-3"},
        {0.4, "0", "0"},
        {2.4999, "0", "2"},
        {999.5, "000", "1000"},
        {9.995, "0.00", "10.00"},
        // Their binary values lie just below the half; the written digits are a half.
        {1.005, "0.00", "1.01"},
        {2.675, "0.00", "2.68"},
        {-1.005, "0.00", "-1.01"},
        {0.125, "0.00", "0.13"},
        {1.0049999, "0.00", "1.00"},
        {0.000000125, "0.0000000", "0.0000001"},
        {0.00000005, "0.0000000", "0.0000001"},
        {0.00000004, "0.0000000", "0.0000000"},
        // The sign belongs to the amount, even where its shown digits are zero.
        {-0.004, "0.00", "-0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatWithPicture(c.amount, c.picture), c.expected)
            << c.amount << " " << c.picture;
}

// The answer is nullopt rather than a Failure, which leaves it to the caller how to report the
// picture.
TEST(Picture, OtherPlaceholdersAreNotSupported) {
    for (const char* picture : {"#0", "0,000", "0.0.0", "00 00", "000X", "-0"})
        EXPECT_EQ(formatWithPicture(1, picture), std::nullopt) << picture;
}

TEST(Picture, AmountThatIsNotFiniteOverflows) {
    for (double amount :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        const auto failure = testing::failureOf([&] { (void)formatWithPicture(amount, "0"); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->number, failures::kOverflow);
    }
}

}  // namespace
}  // namespace quandrel::convert
