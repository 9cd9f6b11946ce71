// The members of _UploadData callable by name and by dispatch identifier, in the interface's
// order, with loosely typed arguments: what a host that drives the control late-bound uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/variant.h"
#include "control/upload_data.h"

namespace quandrel::control {

enum class InvokeKind { PropertyGet, PropertyLet, PropertySet, Method };

struct DispatchMember {
    std::string_view name;
    int32_t dispid;
    bool get, let, set, method;  // the kinds of call the member accepts
};

// The members in the order of the interface's function table.
std::span<const DispatchMember> dispatchMembers();

// The member with this name (compared without regard to case, as late binding does) or id.
const DispatchMember* findMember(std::string_view name);
const DispatchMember* findMember(int32_t dispid);

// Calls a member. Property let and set take the new value as their one argument; methods
// take their parameters by reference (the control may write back into them). Fails with
// 438 (no such member or kind of call) or 449/450 (wrong number of arguments).
Variant invoke(UploadData& control, const DispatchMember& member, InvokeKind kind,
               std::span<Variant> arguments);

}  // namespace quandrel::control
