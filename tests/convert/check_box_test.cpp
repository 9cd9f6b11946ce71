/*
 * Checks that a boolean turns into the number of a check box state and a number back into a
 * boolean, with an empty Variant for numbers other than 0 and 1.
 */
#include "convert/check_box.h"

#include <gtest/gtest.h>

#include "common/failure_numbers.h"
#include "failure_of.h"
#include "support/print_variant.h"

namespace quandrel::convert {
namespace {

// Passes a copy, so that the comparison after the call shows whether the function changed its
// argument.
Variant translate(const Variant& value) {
    Variant waarde = value;
    Variant result = TransCheckBoxValue(waarde);
    EXPECT_EQ(waarde, value);
    return result;
}

TEST(CheckBoxValue, BooleansBecomeCheckBoxValuesAndBack) {
    const struct {
        Variant value;
        Variant expected;
    } cases[] = {
        {true, int16_t(1)},
        {false, int16_t(0)},
        {int16_t(1), true},
        {int16_t(0), false},
        {Variant(), false},       // empty counts as 0
        {int16_t(2), Variant()},  // the grey state
        {int16_t(-1), Variant()},
        {"1", true},
        {"0", false},
        {" 1 ", true},
        {int32_t(1), true},
        {1.0, true},
        {0.5, Variant()},
        {Currency{10000}, true},
        {Variant::null(), Variant()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translate(c.value), c.expected) << c.value.typeName();
}

TEST(CheckBoxValue, TextThatIsNotANumberFailsInTheComparison) {
    // An empty text fails, unlike an empty Variant, which counts as 0. "1,5" fails because the
    // comma does not make it a number.
    for (const char* text : {"ja", "", "1,5"}) {
        const auto failure = testing::failureOf([&] { (void)translate(text); });
        ASSERT_TRUE(failure) << text;
        EXPECT_EQ(failure->number, failures::kTypeMismatch);
    }
}

}  // namespace
}  // namespace quandrel::convert
