/*
 * Formats a double by working on its decimal digits as text. shapeOf validates and measures the
 * picture, shortestDigits splits the magnitude into whole and fraction, roundHalfAwayFromZero cuts
 * or pads the fraction, and formatWithPicture pads the whole part and puts the sign in front. The
 * sign stays out until the end, which is why rounding up the magnitude is rounding away from zero.
 */
#include "convert/picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace quandrel::convert {
namespace {

struct PictureShape {
    size_t wholeDigits = 0;
    size_t decimals = 0;
    bool hasPoint = false;
};

std::optional<PictureShape> shapeOf(std::string_view picture) {
    PictureShape shape;
    for (char c : picture) {
        if (c == '0') {
            ++(shape.hasPoint ? shape.decimals : shape.wholeDigits);
        } else if (c == '.' && !shape.hasPoint) {
            shape.hasPoint = true;
        } else {
            return std::nullopt;
        }
    }
    return shape;
}

struct DecimalDigits {
    std::string whole;  // may carry leading zeros; empty means zero
    std::string fraction;
};

// The digits of a finite, non-negative double in its shortest round-trip form.
DecimalDigits shortestDigits(double magnitude) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
    const std::string_view text(buffer, end - buffer);  // "d.ddde+XX"
    const size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.')
            digits.push_back(c);
    }
    std::string_view exponentText = text.substr(e + 1);
    // from_chars accepts a minus sign but no plus.
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    DecimalDigits out;
    if (exponent >= 0) {
        // 1234.5 is "1.2345e+03": exponent 3 gives four whole digits, "1234", and leaves "5". Too
        // few digits, as in 5e20, are filled up with zeros.
        const size_t wholeCount = static_cast<size_t>(exponent) + 1;
        out.whole = digits.substr(0, std::min(wholeCount, digits.size()));
        out.whole.append(wholeCount - out.whole.size(), '0');
        if (digits.size() > wholeCount)
            out.fraction = digits.substr(wholeCount);
    } else {
        // 0.05 is "5e-02", so one zero goes before the digit: "05".
        out.fraction = std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    return out;
}

// Adds one unit in the last place of whole + fraction.
void addOneInLastPlace(DecimalDigits& d) {
    std::string all = d.whole + d.fraction;
    size_t i = all.size();
    while (i > 0 && all[i - 1] == '9')
        all[--i] = '0';
    if (i == 0) {
        all.insert(all.begin(), '1');
    } else {
        ++all[i - 1];
    }
    // The carry can lengthen the text, so the split is counted from the right: "9" and "99" become
    // "10" and "00".
    d.whole = all.substr(0, all.size() - d.fraction.size());
    d.fraction = all.substr(d.whole.size());
}

void roundHalfAwayFromZero(DecimalDigits& d, size_t decimals) {
    if (d.fraction.size() > decimals) {
        // The first dropped digit alone decides; it must be read before resize removes it.
        const bool up = d.fraction[decimals] >= '5';
        d.fraction.resize(decimals);
        if (up)
            addOneInLastPlace(d);
    }
    d.fraction.append(decimals - d.fraction.size(), '0');
}

}  // namespace

std::optional<std::string> formatWithPicture(double amount, std::string_view picture) {
    const auto shape = shapeOf(picture);
    if (!shape)
        return std::nullopt;
    // Must precede shortestDigits: the text of an infinity or NaN has no exponent to parse.
    if (!std::isfinite(amount))
        raise(failures::kOverflow);

    DecimalDigits digits = shortestDigits(std::fabs(amount));
    roundHalfAwayFromZero(digits, shape->decimals);
    // A zero whole part becomes empty, so 0.5 with ".00" gives ".50".
    const size_t firstSignificant = digits.whole.find_first_not_of('0');
    std::string whole = firstSignificant == std::string::npos
                            ? std::string()
                            : digits.whole.substr(firstSignificant);
    if (whole.size() < shape->wholeDigits)
        whole.insert(0, shape->wholeDigits - whole.size(), '0');

    std::string text = amount < 0 ? "-" + whole : whole;
    if (shape->hasPoint)
        text += "." + digits.fraction;
    return text;
}

}  // namespace quandrel::convert
