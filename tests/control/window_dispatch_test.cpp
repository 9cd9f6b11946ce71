// The messages window's members by name, as a late-bound host calls them.
#include "control/window_dispatch.h"

#include <gtest/gtest.h>

#include <set>

#include "common/failure.h"
#include "messages/alg.h"
#include "support/fixture.h"
#include "support/print_variant.h"

namespace quandrel::control {
namespace {

using WindowDispatch = testing::PlatformTest;

// Looks the member up by name before invoking it. An unknown name throws std::runtime_error, which
// is not a Failure, so a misspelt name cannot satisfy WrongArgumentCountsFail.
Variant call(std::string_view name, std::vector<Variant> arguments) {
    const WindowMember* member = findWindowMember(name);
    if (!member)
        throw std::runtime_error("no member " + std::string(name));
    return invokeWindowMember(*member, arguments);
}

TEST_F(WindowDispatch, EveryMemberIsListedOnce) {
    std::set<std::string_view> names;
    for (const auto& m : windowMembers())
        EXPECT_TRUE(names.insert(m.name).second) << m.name;
    // The set catches duplicates only; the count also catches a member that was added or dropped.
    EXPECT_EQ(names.size(), 34u);
    // Comparing the pointers shows that a lookup in another letter case reaches the same entry.
    EXPECT_EQ(findWindowMember("addmelding"), findWindowMember("AddMelding"));
    EXPECT_EQ(findWindowMember("Bestaat niet"), nullptr);
}

TEST_F(WindowDispatch, EachNameCallsItsOwnMember) {
    EXPECT_EQ(call("FormatIbmBedrag", {-1234, "0000000+"}), Variant("0000123M"));
    EXPECT_EQ(call("ConvertIbmTeken", {"123", "-"}), Variant("12L"));
    EXPECT_EQ(call("Round", {12.345, int16_t(2)}), Variant(12.35));
    EXPECT_EQ(call("MKI", {int16_t(0x4241)}), Variant("AB"));
    EXPECT_EQ(call("CVI", {"AB"}), Variant(int16_t(0x4241)));
    EXPECT_EQ(call("MKL", {int32_t(0x44434241)}), Variant("ABCD"));
    EXPECT_EQ(call("CVL", {"ABCD"}), Variant(int32_t(0x44434241)));
    EXPECT_EQ(call("TransCheckBoxValue", {true}), Variant(int16_t(1)));
    EXPECT_EQ(call("FileFromFullFilename", {"/a/b.txt"}), Variant("b.txt"));
    EXPECT_EQ(call("StripRightTo", {"/a/b/", "/", true}), Variant("/a/"));

    call("AddMelding", {"een", int16_t(8)});
    call("AddMelding", {"twee", int16_t(0), false, messages::kRed});
    EXPECT_EQ(messages::alg().log().text(), "eentwee\r\n");
    // A left-out phase adds nothing to the log.
    call("AddMelding", {"drie"});
    EXPECT_EQ(messages::alg().log().text(), "eentwee\r\n");
    // The expected box must be registered before the call that shows it. The caller passes 32 and
    // the box gets 36, so the member adds 4; the answer 6 comes back as an int32_t.
    boxes().expect("vraag", 36, "titel", 6);
    EXPECT_EQ(call("AddMsgBoxMeldingJN", {"vraag", "titel", int16_t(32)}), Variant(int32_t(6)));
}

// AddMelding is called with one to four arguments above, so five is the first count beyond them;
// MKI is tried on both sides of its single argument.
TEST_F(WindowDispatch, WrongArgumentCountsFail) {
    EXPECT_THROW(call("MKI", {}), Failure);
    EXPECT_THROW(call("MKI", {1, 2}), Failure);
    EXPECT_THROW(call("AddMelding", {1, 2, 3, 4, 5}), Failure);
}

}  // namespace
}  // namespace quandrel::control
