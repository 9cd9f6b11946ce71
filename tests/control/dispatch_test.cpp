/*
 * Checks the control's late-bound interface: the member table with its order and identifiers, the
 * lookup by name or identifier, and invoke, which reads, assigns or calls the member found. The
 * call tests run against a real UploadData, so an assignment through invoke shows up in the
 * control's own fields and message boxes.
 */
#include "control/dispatch.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "support/fixture.h"

namespace quandrel::control {
namespace {

TEST(Dispatch, MembersInTheInterfacesOrderWithTheirIdentifiers) {
    const std::pair<std::string_view, int32_t> expected[] = {
        {"ScaleWidth", 0x40030000},  {"ScaleHeight", 0x40030001},    {"Version", 0x40030002},
        {"DbMain", 0x40030004},      {"Online", 0x68030000},         {"SetWS", 0x60030002},
        {"SetDatabase", 0x60030003}, {"InputDirectory", 0x60030004},
    };
    const auto members = dispatchMembers();
    ASSERT_EQ(members.size(), std::size(expected));
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].name, expected[i].first);
        EXPECT_EQ(members[i].dispid, expected[i].second);
        // Addresses are compared, so findMember must return the entry of the table itself and not
        // an equal copy.
        EXPECT_EQ(findMember(expected[i].second), &members[i]);
    }
    // Names are matched without regard to case, and an unknown name gives a null pointer, which
    // callers must check before they dereference it.
    EXPECT_EQ(findMember("dbmain"), &members[3]);
    EXPECT_EQ(findMember("Bestaat niet"), nullptr);
}

using DispatchCalls = testing::PlatformTest;

TEST_F(DispatchCalls, PropertiesAndMethodsByName) {
    FileListModel list;
    UploadData control(list);
    std::vector<Variant> none;
    EXPECT_EQ(invoke(control, *findMember("Version"), InvokeKind::PropertyGet, none),
              Variant("0.3.3"));
    std::vector<Variant> twelve{Variant(int16_t(12))};
    // This identifier is DbMain's, so the assignment must arrive in control.DbMain with its 16-bit
    // kind kept.
    invoke(control, *findMember(0x40030004), InvokeKind::PropertyLet, twelve);
    EXPECT_EQ(control.DbMain, Variant(int16_t(12)));

    // Assigning Online shows its value in a box, so the box has to be announced before the call.
    boxes().expect("aan", 0, std::nullopt);
    std::vector<Variant> on{Variant("aan")};
    invoke(control, *findMember("Online"), InvokeKind::PropertyLet, on);

    // Online has no getter, and the methods want their one argument.
    EXPECT_THROW(invoke(control, *findMember("Online"), InvokeKind::PropertyGet, none), Failure);
    EXPECT_THROW(invoke(control, *findMember("SetWS"), InvokeKind::Method, none), Failure);
    // A value that is not a workspace is refused by the registry.
    std::vector<Variant> text{Variant("geen werkruimte")};
    EXPECT_THROW(invoke(control, *findMember("SetWS"), InvokeKind::Method, text), Failure);
}

}  // namespace
}  // namespace quandrel::control
