// The conversions by name, for hosts that call members by name: each entry's function takes
// its arguments as loosely typed values by reference and answers a loosely typed value.
#pragma once

#include <array>
#include <string_view>
#include <variant>

#include "common/variant.h"
#include "convert/check_box.h"
#include "convert/ibm_amount.h"
#include "convert/packed_integer.h"
#include "convert/rounding.h"

namespace quandrel::convert {

using OneArgument = Variant (*)(Variant&);
using TwoArguments = Variant (*)(Variant&, Variant&);

struct Conversion {
    std::string_view name;
    std::variant<OneArgument, TwoArguments> function;
};

inline constexpr std::array<Conversion, 8> kConversions{{
    {"FormatIbmBedrag", &FormatIbmBedrag},
    {"ConvertIbmTeken", &ConvertIbmTeken},
    {"Round", &Round},
    {"MKI", &MKI},
    {"CVI", &CVI},
    {"MKL", &MKL},
    {"CVL", &CVL},
    {"TransCheckBoxValue", &TransCheckBoxValue},
}};

}  // namespace quandrel::convert
