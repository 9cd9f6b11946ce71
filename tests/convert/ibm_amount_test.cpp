/*
 * Checks how an amount becomes text after a picture, and how a plus or minus sign is merged into
 * the last digit of such a text. FormatIbmBedrag is tested with pictures ending in a digit, a "+"
 * or a "-"; ConvertIbmTeken is tested on its own with the sign table. Unknown pictures and signs
 * show a message box, which a test must register before the call, while an unusable amount throws
 * a Failure instead.
 */
#include "convert/ibm_amount.h"

#include <gtest/gtest.h>

#include "common/failure_numbers.h"
#include "failure_of.h"
#include "platform/message_box.h"
#include "support/fixture.h"
#include "support/print_variant.h"

namespace quandrel::convert {
namespace {

constexpr int32_t kCriticalOk = platform::box::kOk + platform::box::kCritical;
constexpr const char* kUnknownPicture = "Systeemfout: Dit IBM formaat is onbekend";
constexpr const char* kUnknownSign = "Systeemfout: Teken bij IBM conversie onbekend";

class IbmAmount : public testing::PlatformTest {
  protected:
    // Calls with variables of the caller's and checks that they come back unchanged.
    Variant format(const Variant& amount, const Variant& picture) {
        // The functions get copies of the test's values, so a change they made to the caller's
        // variables would show in the comparisons below.
        Variant bedrag = amount, formaat = picture;
        Variant result = FormatIbmBedrag(bedrag, formaat);
        EXPECT_EQ(bedrag, amount);
        EXPECT_EQ(formaat, picture);
        return result;
    }
    Variant overpunch(const Variant& digits, const Variant& sign) {
        Variant bedrag = digits, teken = sign;
        Variant result = ConvertIbmTeken(bedrag, teken);
        EXPECT_EQ(bedrag, digits);
        EXPECT_EQ(teken, sign);
        return result;
    }
};

TEST_F(IbmAmount, OverpunchTableBothSigns) {
    const struct {
        char digit, positive, negative;
    } table[] = {{'0', '{', '}'}, {'1', 'A', 'J'}, {'2', 'B', 'K'}, {'3', 'C', 'L'},
                 {'4', 'D', 'M'}, {'5', 'E', 'N'}, {'6', 'F', 'O'}, {'7', 'G', 'P'},
                 {'8', 'H', 'Q'}, {'9', 'I', 'R'}};
    // Each digit is tried behind "90" to show that earlier digits stay as they are: "904" becomes
    // "90D" with a plus and "90M" with a minus. The single digit then shows that no earlier text
    // is needed.
    for (const auto& row : table) {
        const std::string digits = std::string("90") + row.digit;
        EXPECT_EQ(overpunch(digits, "+"), Variant(std::string("90") + row.positive)) << digits;
        EXPECT_EQ(overpunch(digits, "-"), Variant(std::string("90") + row.negative)) << digits;
        EXPECT_EQ(overpunch(std::string(1, row.digit), "-"), Variant(std::string(1, row.negative)));
    }
}

// Text whose last character is not one of the digits 0 to 9 comes back unchanged and without a
// box. The full-width three counts as another character, and "é" must not be cut in the middle of
// its UTF-8 bytes.
TEST_F(IbmAmount, OnlyALastDigitIsOverpunched) {
    const struct {
        const char* text;
        const char* sign;
        const char* expected;
    } cases[] = {
        {"12A", "+", "12A"}, {"12A", "-", "12A"}, {"12 ", "+", "12 "},
        {"1-", "-", "1-"},   {"5é", "+", "5é"},   {"12\xEF\xBC\x93", "+", "12\xEF\xBC\x93"},  // ３
    };
    for (const auto& c : cases)
        EXPECT_EQ(overpunch(c.text, c.sign), Variant(c.expected)) << c.text << " " << c.sign;
}

// "12A" has no last digit to change, yet the box is still expected, so the sign is judged whatever
// the text ends in. "+ " and "--" show that the whole sign text must match, not just its first
// character.
TEST_F(IbmAmount, UnknownSignShowsItsBoxAndLeavesTheText) {
    for (const char* sign : {"*", "", "+ ", "--", "plus"}) {
        boxes().expect(kUnknownSign, kCriticalOk, std::nullopt);
        EXPECT_EQ(overpunch("12A", sign), Variant("12A")) << sign;
        boxes().expect(kUnknownSign, kCriticalOk, std::nullopt);
        EXPECT_EQ(overpunch("123", sign), Variant("123")) << sign;
    }
}

TEST_F(IbmAmount, EmptyAmountHasNoLastCharacterAndFailsToTheCaller) {
    // No box is registered for "*", because on an empty amount the failure is expected instead of
    // the message about the sign.
    for (const Variant& sign : {Variant("+"), Variant("*")}) {
        const auto failure = testing::failureOf([&] { (void)overpunch(Variant(""), sign); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->number, failures::kInvalidProcedureCall);
        EXPECT_EQ(failure->source, "Alg");
    }
    // An amount that is an empty Variant fails as the empty text does.
    EXPECT_TRUE(testing::failureOf([&] { (void)overpunch(Variant(), "-"); }));
}

// A final "+" or "-" in the picture is itself a digit position: "0000000+" gives eight characters.
// For -1234 the digits are 00001234 and the last 4 becomes M, with no separate minus in front.
// With "+" a positive or zero amount keeps its plain digit; with "-" it is overpunched too, so 0
// ends in "{".
TEST_F(IbmAmount, EveryPictureKindWithPositiveNegativeAndZeroAmounts) {
    const struct {
        Variant amount;
        const char* picture;
        const char* expected;
    } cases[] = {
        // plain
        {1234, "00000000", "00001234"},
        {-1234, "00000000", "-00001234"},
        {0, "00000000", "00000000"},
        // sign only when negative
        {-1234, "0000000+", "0000123M"},
        {1234, "0000000+", "00001234"},
        {0, "0000000+", "00000000"},
        {-1230, "0000000+", "0000123}"},
        // sign always
        {1234, "0000000-", "0000123D"},
        {0, "0000000-", "0000000{"},
        {-1230, "0000000-", "0000123}"},
        {-1234, "0000000-", "0000123M"},
        // the sign character alone is one digit position
        {7, "-", "G"},
        {-7, "+", "P"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format(c.amount, c.picture), Variant(c.expected)) << c.picture;
}

// A picture sets the least number of digits and never cuts an amount off. 99.995 with "0.0-" has
// two decimals, counting the sign position, so it rounds to 100.00 and its last 0 becomes "{".
TEST_F(IbmAmount, AmountsLongerThanThePictureGetMoreDigits) {
    const struct {
        Variant amount;
        const char* picture;
        const char* expected;
    } cases[] = {
        {123456789, "0000", "123456789"},  {-123456789, "0000", "-123456789"},
        {-123456789, "000+", "12345678R"}, {123456789, "000+", "123456789"},
        {123456789, "000-", "12345678I"},  {99.995, "0.0-", "100.0{"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format(c.amount, c.picture), Variant(c.expected)) << c.picture;
}

// Rounding comes before the sign is merged in: 12.345 with "0000.0-" becomes 0012.35 and then
// "0012.3E". Currency counts in ten-thousandths, so 123450 is 12.345.
TEST_F(IbmAmount, PicturesWithADecimalPoint) {
    const struct {
        Variant amount;
        const char* picture;
        const char* expected;
    } cases[] = {
        {12.34, "00000.00", "00012.34"},
        {-12.34, "00000.00", "-00012.34"},
        {0, "0000.00", "0000.00"},
        {-12.34, "0000.0+", "0012.3M"},
        {12.34, "0000.0+", "0012.34"},
        {12.34, "0000.0-", "0012.3D"},
        {0, "00.0-", "00.0{"},
        {12.345, "0000.0-", "0012.3E"},  // rounded half away from zero
        {-1.005, "0.0+", "1.0J"},
        {Currency{123450}, "0.00", "12.35"},
        {"1234.5", "000000.00", "001234.50"},  // a text holding a number counts as that number
    };
    for (const auto& c : cases)
        EXPECT_EQ(format(c.amount, c.picture), Variant(c.expected)) << c.picture;
}

// The answer is an empty Variant, not an empty text. "0000." is refused here, although
// formatWithPicture itself accepts a picture that ends in its point.
TEST_F(IbmAmount, UnknownPictureShowsItsBoxAndAnswersEmpty) {
    for (const char* picture :
         {"000000X", "", "0000.", "0000 ", "#00", "0,000", "0.0.0+", "00X-"}) {
        boxes().expect(kUnknownPicture, kCriticalOk, std::nullopt);
        EXPECT_EQ(format(1234, picture), Variant()) << picture;
    }
}

TEST_F(IbmAmount, AmountThatIsNotANumberFailsToTheCaller) {
    const auto failure = testing::failureOf([&] { (void)format("twaalf", "0000"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number, failures::kTypeMismatch);
}

}  // namespace
}  // namespace quandrel::convert
