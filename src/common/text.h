// Small text helpers shared by every subsystem.
#pragma once

#include <string>
#include <string_view>

namespace quandrel {

inline constexpr std::string_view kCrLf = "\r\n";

// ASCII upper and lower case (the element names and keywords compared here are ASCII).
std::string toUpperAscii(std::string_view text);
std::string toLowerAscii(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Every occurrence of `from` replaced by `to`, scanning left to right.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace quandrel
