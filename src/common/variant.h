// The loosely typed value of the component's public surface.
//
// A Variant is one of: empty, null, 16-bit integer, 32-bit integer, single, double, currency,
// date, text, Boolean, object reference, or the marker of a left-out optional argument.
// It is used where behaviour depends on the kind of value (null versus empty versus text,
// left-out arguments, loose comparison, members called by name); inside, plain C++ types are
// used. Text is UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "common/export.h"

namespace quandrel {

// Base of every engine or host object a Variant can refer to (workspaces, databases, ...).
class QUANDREL_EXPORT Object {
  public:
    virtual ~Object() = default;
};

// Currency: a fixed-point number with four decimals, stored as ten-thousandths.
struct Currency {
    int64_t tenThousandths = 0;
    friend bool operator==(Currency, Currency) = default;
};

// Date: days since 30 December 1899, the time as the fraction of a day.
struct Date {
    double serial = 0;
    friend bool operator==(Date, Date) = default;
};

class QUANDREL_EXPORT Variant {
  public:
    enum class Kind {
        Empty,
        Null,
        Integer,  // 16-bit
        Long,     // 32-bit
        Single,
        Double,
        Currency,
        Date,
        Text,
        Boolean,
        Object,
        Missing,  // a left-out optional argument
    };

    Variant() = default;
    static Variant null();
    static Variant missing();
    Variant(int16_t v) : value_(v) {}
    Variant(int32_t v) : value_(v) {}
    Variant(float v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(Currency v) : value_(v) {}
    Variant(Date v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(std::string_view v) : value_(std::string(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    Variant(bool v) : value_(v) {}
    Variant(std::shared_ptr<Object> v) : value_(std::move(v)) {}

    Kind kind() const;
    bool isEmpty() const { return kind() == Kind::Empty; }
    bool isNull() const { return kind() == Kind::Null; }
    bool isMissing() const { return kind() == Kind::Missing; }
    bool isText() const { return kind() == Kind::Text; }
    bool isBoolean() const { return kind() == Kind::Boolean; }
    bool isObject() const { return kind() == Kind::Object; }
    bool isNumeric() const;  // integer, long, single, double, currency, date, Boolean

    // The type name hosts know the kind by: "Empty", "Null", "Integer", "Long", "Single",
    // "Double", "Currency", "Date", "String", "Boolean", "Object", "Error" (a missing argument).
    std::string typeName() const;

    // Conversions between kinds. Each throws Failure 13 (type mismatch) for a value that does
    // not convert, 94 (invalid use of null) for null where a value is needed, and 6 (overflow)
    // for a number out of range. Empty converts to 0, "" and false.
    std::string toText() const;
    double toDouble() const;
    int16_t toInteger() const;  // rounds half to even
    int32_t toLong() const;
    bool toBoolean() const;
    std::shared_ptr<Object> toObject() const;

    // The held text, for a value of kind Text; nullptr otherwise.
    const std::string* text() const { return std::get_if<std::string>(&value_); }
    // Becomes the text `v`, in the buffer of the text it held: a value filled row after row
    // allocates only when a row's text outgrows it.
    void assignText(std::string_view v) {
        if (std::string* held = std::get_if<std::string>(&value_))
            held->assign(v);
        else
            value_.emplace<std::string>(v);
    }

    // Loose equality (the '=' of loosely typed callers): numbers compare as numbers, a text
    // that holds a number equals that number, empty equals 0 and "". Throws Failure 13 when a text
    // that is not a number meets a number. Null equals nothing (the result is false).
    bool looseEquals(const Variant& other) const;

    // Exact equality of kind and value (for tests and containers).
    friend bool operator==(const Variant& a, const Variant& b);

  private:
    struct NullTag {
        friend bool operator==(NullTag, NullTag) = default;
    };
    struct MissingTag {
        friend bool operator==(MissingTag, MissingTag) = default;
    };
    using Storage = std::variant<std::monostate, NullTag, int16_t, int32_t, float, double, Currency,
                                 Date, std::string, bool, std::shared_ptr<Object>, MissingTag>;
    explicit Variant(Storage s) : value_(std::move(s)) {}
    Storage value_;
};

// Number to text as messages and text fields show it: at most 15 significant digits for a double
// (7 for a single), no trailing zeros, exponent form "1E+20" / "1E-05" outside the plain range.
QUANDREL_EXPORT std::string formatNumber(double value, int significantDigits = 15);

// Parse a text as a number for the loose conversions: leading and trailing
// blanks allowed, an optional sign, digits with an optional "." and exponent, "&H" hex.
// Returns false when the text is not a number.
QUANDREL_EXPORT bool parseNumber(std::string_view text, double& out);

}  // namespace quandrel
