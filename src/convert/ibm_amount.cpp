/*
 * Writes amounts as digit texts whose last digit can carry the sign. FormatIbmBedrag chooses by
 * the picture's last character, leaves padding and rounding to formatWithPicture and overpunches
 * the result where the sign belongs in it; ConvertIbmTeken overpunches a text that already exists.
 * An unknown picture or sign ends in a message box and a returned value, not in a Failure.
 */
#include "convert/ibm_amount.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "convert/picture.h"
#include "platform/message_box.h"

namespace quandrel::convert {
namespace {

// Indexed by the digit's value, so both strings must keep ten letters in digit order.
constexpr std::string_view kPositiveLetters = "{ABCDEFGHI";
constexpr std::string_view kNegativeLetters = "}JKLMNOPQR";

enum class Sign { Positive, Negative };

std::optional<Sign> signOf(const std::string& teken) {
    if (teken == "+")
        return Sign::Positive;
    if (teken == "-")
        return Sign::Negative;
    return std::nullopt;
}

std::string overpunched(std::string digits, Sign sign) {
    // Needs a non-empty text: ConvertIbmTeken rejects an empty one first, and FormatIbmBedrag's
    // digit picture ends in "0", which yields at least one digit.
    char& last = digits.back();
    if (last >= '0' && last <= '9') {
        const auto& letters = sign == Sign::Negative ? kNegativeLetters : kPositiveLetters;
        last = letters[static_cast<size_t>(last - '0')];
    }
    return digits;
}

Variant unknownPicture() {
    platform::messageBox("Systeemfout: Dit IBM formaat is onbekend",
                         platform::box::kOk + platform::box::kCritical, std::nullopt);
    return {};
}

}  // namespace

Variant FormatIbmBedrag(Variant& bedrag, Variant& formaat) {
    const std::string picture = formaat.toText();
    const char kind = picture.empty() ? '\0' : picture.back();
    if (kind == '0') {
        const auto text = formatWithPicture(bedrag.toDouble(), picture);
        return text ? Variant(*text) : unknownPicture();
    }
    if (kind != '+' && kind != '-')
        return unknownPicture();

    // The sign character stands for the last digit position.
    const std::string digitPicture = picture.substr(0, picture.size() - 1) + "0";
    const double amount = bedrag.toDouble();
    // The magnitude is formatted, so no "-" takes up a position.
    const auto digits = formatWithPicture(std::fabs(amount), digitPicture);
    if (!digits)
        return unknownPicture();
    // -12 with "0000+" is formatted as "00012" and becomes "0001K".
    if (amount < 0)
        return Variant(overpunched(*digits, Sign::Negative));
    return Variant(kind == '-' ? overpunched(*digits, Sign::Positive) : *digits);
}

Variant ConvertIbmTeken(Variant& bedrag, Variant& teken) {
    std::string digits = bedrag.toText();
    if (digits.empty()) {
        throw Failure(failures::kInvalidProcedureCall,
                      "ConvertIbmTeken heeft een bedrag van minstens één cijfer nodig", "Alg");
    }
    const auto sign = signOf(teken.toText());
    if (!sign) {
        platform::messageBox("Systeemfout: Teken bij IBM conversie onbekend",
                             platform::box::kOk + platform::box::kCritical, std::nullopt);
        return Variant(std::move(digits));
    }
    return Variant(overpunched(std::move(digits), *sign));
}

}  // namespace quandrel::convert
