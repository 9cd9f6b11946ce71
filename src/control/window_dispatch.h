// The public members of the messages window `Alg` and the module functions of `AlgFunc`, by
// name: what a host (or `quandrel-upload call`) that calls them late-bound uses.
//
// Every member takes its arguments as loosely typed values by reference; the optional ones may
// be left out (Variant::missing()), and a member that writes back into the caller's variable
// does so into the argument given. Failures the member passes on reach the caller as Failure.
#pragma once

#include <span>
#include <string_view>

#include "common/variant.h"

namespace quandrel::control {

struct WindowMember {
    std::string_view name;
    std::string_view unit;                          // "Alg" or "AlgFunc"
    int required;                                   // arguments that must be given
    int optional;                                   // arguments that may follow
    Variant (*call)(std::span<Variant> arguments);  // exactly required + optional arguments
};

std::span<const WindowMember> windowMembers();

// The member of that name, compared without regard to case as late binding does; nullptr when
// there is none.
const WindowMember* findWindowMember(std::string_view name);

// Calls the member with the arguments given, the missing optional ones left out. Fails with
// 450 for too few or too many arguments.
Variant invokeWindowMember(const WindowMember& member, std::span<Variant> arguments);

}  // namespace quandrel::control
