/*
 * Checks the list that maps conversion names to functions, separately from the functions' own
 * tests. One test compares the set of names, the other sends one call through each entry, with an
 * answer that a wrongly linked function would not give.
 */
#include "convert/conversions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "print_variant.h"
#include "support/fixture.h"

namespace quandrel::convert {
namespace {

const Conversion& byName(std::string_view name) {
    for (const auto& c : kConversions) {
        if (c.name == name)
            return c;
    }
    // ADD_FAILURE records the failure and carries on, so a reference must still be returned; the
    // first entry serves, and the list may not be empty.
    ADD_FAILURE() << name << " is not in the list";
    return kConversions.front();
}

Variant callByName(std::string_view name, std::vector<Variant> arguments) {
    return std::visit(
        [&](auto function) -> Variant {
            // The variant holds functions of one or two arguments. The branch is chosen at compile
            // time, because a call with the wrong number of arguments would not compile.
            if constexpr (std::is_same_v<decltype(function), OneArgument>) {
                EXPECT_EQ(arguments.size(), 1u) << name;
                // A wrong count does not stop at the EXPECT; at() then throws instead of reading
                // past the vector.
                return function(arguments.at(0));
            } else {
                EXPECT_EQ(arguments.size(), 2u) << name;
                return function(arguments.at(0), arguments.at(1));
            }
        },
        byName(name).function);
}

class Conversions : public testing::PlatformTest {};

TEST_F(Conversions, EveryConversionIsListedOnceUnderItsName) {
    std::set<std::string_view> names;
    for (const auto& c : kConversions)
        EXPECT_TRUE(names.insert(c.name).second) << c.name << " is listed twice";
    EXPECT_EQ(names,
              (std::set<std::string_view>{"FormatIbmBedrag", "ConvertIbmTeken", "Round", "MKI",
                                          "CVI", "MKL", "CVL", "TransCheckBoxValue"}));
}

TEST_F(Conversions, EachNameCallsItsOwnConversion) {
    EXPECT_EQ(callByName("FormatIbmBedrag", {-1234, "0000000+"}), Variant("0000123M"));
    EXPECT_EQ(callByName("ConvertIbmTeken", {"123", "-"}), Variant("12L"));
    EXPECT_EQ(callByName("Round", {12.345, int16_t(2)}), Variant(12.35));
    EXPECT_EQ(callByName("MKI", {int16_t(0x4241)}), Variant("AB"));
    EXPECT_EQ(callByName("CVI", {"AB"}), Variant(int16_t(0x4241)));
    EXPECT_EQ(callByName("MKL", {int32_t(0x44434241)}), Variant("ABCD"));
    EXPECT_EQ(callByName("CVL", {"ABCD"}), Variant(int32_t(0x44434241)));
    EXPECT_EQ(callByName("TransCheckBoxValue", {true}), Variant(int16_t(1)));
}

}  // namespace
}  // namespace quandrel::convert
