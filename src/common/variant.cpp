#include "common/variant.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "common/text.h"

namespace quandrel {
namespace {

double roundHalfEven(double v) {
    return std::nearbyint(v);
}  // default rounding mode: to even

// Rounds before testing the range, halves to even: 2.5 gives 2 and 3.5 gives 4. For int16_t,
// 32767.4 still fits while 32767.5 becomes 32768 and overflows.
template <typename Int>
Int checkedInteger(double v) {
    const double r = roundHalfEven(v);
    // Written as a negated "inside the range", so that NaN, for which both comparisons are false,
    // is refused as well.
    if (!(r >= double(std::numeric_limits<Int>::min()) &&
          r <= double(std::numeric_limits<Int>::max()))) {
        raise(failures::kOverflow);
    }
    return static_cast<Int>(r);
}

std::string formatCurrency(Currency c) {
    const bool negative = c.tenThousandths < 0;
    const auto magnitude =
        static_cast<uint64_t>(negative ? -(c.tenThousandths + 1) + 1 : c.tenThousandths);
    std::string text = std::to_string(magnitude / 10000);
    uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        // Adding 10000 keeps the leading zeros: fraction 500 becomes "10500", then "0500", then
        // "05". An amount of 12500 ten-thousandths thus reads "1.25".
        std::string decimals = std::to_string(fraction + 10000).substr(1);
        while (decimals.back() == '0')
            decimals.pop_back();
        text += "." + decimals;
    }
    return negative ? "-" + text : text;
}

std::string formatDate(Date d) {
    // Civil date from the serial day number (day 0 is 30 December 1899).
    const double wholeDays = std::floor(d.serial);
    // Days since 1 March 0000 algorithm (H. Hinnant), from 1970-01-01 = serial 25569.
    long z = static_cast<long>(wholeDays) - 25569 + 719468;
    // An era is 400 years, 146097 days. The subtraction makes the division round down for days
    // before the first era, where C++ would round toward zero.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Years run from 1 March here, so a leap day comes last and shifts no month. Serial 25569
    // gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10: 1 January, and the year 1969
    // goes up to 1970 below.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long day = doy - (153 * mp + 2) / 5 + 1;
    const long month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2)
        ++y;
    const long seconds = std::lround((d.serial - wholeDays) * 86400.0);
    char buffer[128];
    if (seconds == 0) {
        std::snprintf(buffer, sizeof buffer, "%02ld-%02ld-%04ld", day, month, y);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02ld-%02ld-%04ld %02ld:%02ld:%02ld", day, month, y,
                      seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    return buffer;
}

}  // namespace

Variant Variant::null() {
    return Variant(Storage(NullTag{}));
}
Variant Variant::missing() {
    return Variant(Storage(MissingTag{}));
}

Variant::Kind Variant::kind() const {
    // The kind is the index of the stored alternative, so Kind and the names in typeName must keep
    // the order of Storage.
    return static_cast<Kind>(value_.index());
}

bool Variant::isNumeric() const {
    switch (kind()) {
        case Kind::Integer:
        case Kind::Long:
        case Kind::Single:
        case Kind::Double:
        case Kind::Currency:
        case Kind::Date:
        case Kind::Boolean:
            return true;
        default:
            return false;
    }
}

std::string Variant::typeName() const {
    static const char* const names[] = {"Empty",  "Null",    "Integer",  "Long",
                                        "Single", "Double",  "Currency", "Date",
                                        "String", "Boolean", "Object",   "Error"};
    return names[value_.index()];
}

std::string Variant::toText() const {
    switch (kind()) {
        case Kind::Empty:
            return {};
        case Kind::Null:
            raise(failures::kInvalidUseOfNull);
        case Kind::Integer:
            return std::to_string(std::get<int16_t>(value_));
        case Kind::Long:
            return std::to_string(std::get<int32_t>(value_));
        case Kind::Single:
            return formatNumber(std::get<float>(value_), 7);
        case Kind::Double:
            return formatNumber(std::get<double>(value_));
        case Kind::Currency:
            return formatCurrency(std::get<Currency>(value_));
        case Kind::Date:
            return formatDate(std::get<Date>(value_));
        case Kind::Text:
            return std::get<std::string>(value_);
        case Kind::Boolean:
            return std::get<bool>(value_) ? "True" : "False";
        case Kind::Object:
            raise(failures::kTypeMismatch);
        case Kind::Missing:
            raise(failures::kArgumentNotOptional);
    }
    raise(failures::kTypeMismatch);
}

double Variant::toDouble() const {
    switch (kind()) {
        case Kind::Empty:
            return 0;
        case Kind::Null:
            raise(failures::kInvalidUseOfNull);
        case Kind::Integer:
            return std::get<int16_t>(value_);
        case Kind::Long:
            return std::get<int32_t>(value_);
        case Kind::Single:
            return std::get<float>(value_);
        case Kind::Double:
            return std::get<double>(value_);
        case Kind::Currency:
            return double(std::get<Currency>(value_).tenThousandths) / 10000.0;
        case Kind::Date:
            return std::get<Date>(value_).serial;
        case Kind::Text: {
            double out;
            if (!parseNumber(std::get<std::string>(value_), out))
                raise(failures::kTypeMismatch);
            return out;
        }
        case Kind::Boolean:
            // True is -1 as a number, so toInteger and toLong give -1 for it too.
            return std::get<bool>(value_) ? -1 : 0;
        case Kind::Object:
            raise(failures::kTypeMismatch);
        case Kind::Missing:
            raise(failures::kArgumentNotOptional);
    }
    raise(failures::kTypeMismatch);
}

int16_t Variant::toInteger() const {
    if (auto* v = std::get_if<int16_t>(&value_))
        return *v;
    return checkedInteger<int16_t>(toDouble());
}

int32_t Variant::toLong() const {
    if (auto* v = std::get_if<int32_t>(&value_))
        return *v;
    if (auto* v = std::get_if<int16_t>(&value_))
        return *v;
    return checkedInteger<int32_t>(toDouble());
}

bool Variant::toBoolean() const {
    if (auto* v = std::get_if<bool>(&value_))
        return *v;
    if (auto* s = std::get_if<std::string>(&value_)) {
        // The words are tried before the number, since parseNumber would refuse them. Other text
        // must be numeric: "0" is false, "2" is true, "ja" raises kTypeMismatch.
        if (equalsIgnoreCase(*s, "True"))
            return true;
        if (equalsIgnoreCase(*s, "False"))
            return false;
    }
    return toDouble() != 0;
}

std::shared_ptr<Object> Variant::toObject() const {
    if (auto* v = std::get_if<std::shared_ptr<Object>>(&value_))
        return *v;
    raise(failures::kObjectRequired);
}

bool Variant::looseEquals(const Variant& other) const {
    // Null equals nothing, not even Null. Tested first, so Null against an object is false and
    // raises nothing.
    if (isNull() || other.isNull())
        return false;
    if (isObject() || other.isObject())
        raise(failures::kTypeMismatch);
    if (isEmpty() && other.isEmpty())
        return true;
    if (isText() && other.isText())
        return *text() == *other.text();
    if (isText() && other.isEmpty())
        return text()->empty();
    if (isEmpty() && other.isText())
        return other.text()->empty();
    return toDouble() == other.toDouble();
}

bool operator==(const Variant& a, const Variant& b) {
    // Stricter than looseEquals: the kinds must match too, so Integer 1 and Long 1 differ. Objects
    // are equal when they are the same instance.
    return a.value_ == b.value_;
}

std::string formatNumber(double value, int significantDigits) {
    // Negative zero also stops here; the format would print it as "-0".
    if (value == 0)
        return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*G", significantDigits, value);
    return buffer;
}

bool parseNumber(std::string_view text, double& out) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    std::string trimmed(text.substr(begin, end - begin));
    if (trimmed.empty())
        return false;
    if (trimmed.size() > 2 && trimmed[0] == '&' && (trimmed[1] == 'H' || trimmed[1] == 'h')) {
        char* stop = nullptr;
        errno = 0;
        const unsigned long long v = std::strtoull(trimmed.c_str() + 2, &stop, 16);
        if (errno != 0 || *stop != '\0' || trimmed.size() > 2 + 8)
            return false;
        // The number of digits written chooses the width, and the top bit is the sign: "&HFFFF" is
        // -1, but "&H0FFFF" is 65535.
        out = trimmed.size() <= 2 + 4 ? double(int16_t(uint16_t(v))) : double(int32_t(uint32_t(v)));
        return true;
    }
    // Only decimal forms: digits, one ".", an exponent; no "inf", "nan" or hex floats.
    size_t i = 0;
    if (trimmed[i] == '+' || trimmed[i] == '-')
        ++i;
    bool digits = false;
    while (i < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[i])))
        ++i, digits = true;
    if (i < trimmed.size() && trimmed[i] == '.') {
        ++i;
        while (i < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[i])))
            ++i, digits = true;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "-" and "." do not.
    if (!digits)
        return false;
    if (i < trimmed.size() && (trimmed[i] == 'E' || trimmed[i] == 'e')) {
        ++i;
        if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-'))
            ++i;
        bool expDigits = false;
        while (i < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[i])))
            ++i, expDigits = true;
        if (!expDigits)
            return false;
    }
    if (i != trimmed.size())
        return false;
    out = std::strtod(trimmed.c_str(), nullptr);
    // "1E999" has a valid form but becomes infinite, so it is refused; `out` has been overwritten
    // by then.
    return std::isfinite(out);
}

}  // namespace quandrel
