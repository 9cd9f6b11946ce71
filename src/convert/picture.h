// The number formatting behind the IBM amount pictures.
//
// A picture is made of "0" placeholders, each one digit position with its leading zero kept,
// and at most one decimal point ".". The amount is rounded half away from zero to the decimals
// the picture shows, on the decimal digits of the amount as it is written (the shortest form
// that reads back as the same double), so a binary representation error never turns a half:
// 1.005 with "0.00" gives "1.01". An amount with more whole digits than the picture simply gets
// more digits; a negative amount gets a leading "-".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quandrel::convert {

// `amount` written with `picture`; nullopt when the picture holds any other character or more
// than one decimal point. Throws Failure 6 (overflow) for an amount that is not finite.
std::optional<std::string> formatWithPicture(double amount, std::string_view picture);

}  // namespace quandrel::convert
