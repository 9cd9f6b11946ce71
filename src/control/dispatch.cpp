/*
 * Lets a host call the upload control's members by name or number instead of through the C++
 * class. A fixed table says which kinds of call a member takes; findMember looks up a row there,
 * and invoke checks the kind and the argument count before it touches the control. The value
 * properties are then read and written directly in the UploadData object, while the other members
 * go through its methods.
 */
#include "control/dispatch.h"

#include <array>

#include "common/failure.h"
#include "common/text.h"
#include "control/identity.h"

namespace quandrel::control {
namespace {

namespace id = identity::dispid;

// The four flags are get, let, set and method, in that order: Online has only let, so it can be
// assigned but not read. A member added here also needs a case in memberValue or invoke, or an
// otherwise valid call to it ends in the "Onbekend lid" failure.
constexpr std::array<DispatchMember, 8> kMembers = {{
    {"ScaleWidth", id::kScaleWidth, true, true, true, false},
    {"ScaleHeight", id::kScaleHeight, true, true, true, false},
    {"Version", id::kVersion, true, true, true, false},
    {"DbMain", id::kDbMain, true, true, true, false},
    {"Online", id::kOnline, false, true, false, false},
    {"SetWS", id::kSetWS, false, false, false, true},
    {"SetDatabase", id::kSetDatabase, false, false, false, true},
    {"InputDirectory", id::kInputDirectory, false, false, false, true},
}};

constexpr int32_t kNoSuchMember = 438;
constexpr int32_t kWrongArgumentCount = 450;

// Returns nullptr for a member that is not a plain field, which sends invoke on to its switch of
// methods.
Variant* memberValue(UploadData& control, int32_t dispid) {
    switch (dispid) {
        case id::kScaleWidth:
            return &control.ScaleWidth;
        case id::kScaleHeight:
            return &control.ScaleHeight;
        case id::kVersion:
            return &control.Version;
        case id::kDbMain:
            return &control.DbMain;
        default:
            return nullptr;
    }
}

bool accepts(const DispatchMember& m, InvokeKind kind) {
    switch (kind) {
        case InvokeKind::PropertyGet:
            return m.get;
        case InvokeKind::PropertyLet:
            return m.let;
        case InvokeKind::PropertySet:
            return m.set;
        case InvokeKind::Method:
            return m.method;
    }
    return false;
}

}  // namespace

std::span<const DispatchMember> dispatchMembers() {
    return kMembers;
}

const DispatchMember* findMember(std::string_view name) {
    for (const auto& m : kMembers) {
        if (equalsIgnoreCase(m.name, name))
            return &m;
    }
    return nullptr;
}

const DispatchMember* findMember(int32_t dispid) {
    for (const auto& m : kMembers) {
        if (m.dispid == dispid)
            return &m;
    }
    return nullptr;
}

Variant invoke(UploadData& control, const DispatchMember& member, InvokeKind kind,
               std::span<Variant> arguments) {
    // The kind is tested before the count, so reading Online fails with 438 however many arguments
    // come along.
    if (!accepts(member, kind)) {
        throw Failure(kNoSuchMember,
                      "Het lid " + std::string(member.name) + " ondersteunt deze aanroep niet",
                      "_UploadData");
    }
    const size_t wanted = kind == InvokeKind::PropertyGet ? 0 : 1;
    // Past this check arguments[0] exists for every kind but PropertyGet, which the code below
    // relies on.
    if (arguments.size() != wanted) {
        throw Failure(
            kWrongArgumentCount,
            std::string(member.name) + " verwacht " + std::to_string(wanted) + " argument(en)",
            "_UploadData");
    }
    if (Variant* value = memberValue(control, member.dispid)) {
        if (kind == InvokeKind::PropertyGet)
            return *value;
        *value = arguments[0];
        return {};
    }
    switch (member.dispid) {
        case id::kOnline:
            control.setOnline(arguments[0]);
            return {};
        case id::kSetWS:
            return control.SetWS(arguments[0]);
        case id::kSetDatabase:
            return control.SetDatabase(arguments[0]);
        case id::kInputDirectory:
            control.InputDirectory(arguments[0]);
            return {};
    }
    throw Failure(kNoSuchMember, "Onbekend lid", "_UploadData");
}

}  // namespace quandrel::control
