#include "dbase/field_values.h"

#include "common/failure.h"
#include "dbase/engine.h"
#include "dbase/engine_failures.h"

namespace quandrel::dbase {

Variant convertForField(int16_t type, const Variant& value, std::string_view fieldLabel) {
    if (value.isEmpty() || value.isNull())
        return Variant::null();
    if (value.isObject() || value.isMissing())
        failures::raise(failures::kDataTypeConversion, source::kField, fieldLabel);
    try {
        switch (type) {
            case field_type::kLong:
                return Variant(value.toLong());
            case field_type::kDouble:
                return Variant(value.toDouble());
            default: {
                // A NUL would end the text for the database's size check (and PostgreSQL
                // cannot hold one at all): refused, so every value is held to its field.
                std::string text = value.toText();
                if (text.find('\0') != std::string::npos)
                    break;
                return Variant(std::move(text));
            }
        }
    } catch (const Failure&) {
    }
    failures::raise(failures::kDataTypeConversion, source::kField, fieldLabel);
}

}  // namespace quandrel::dbase
