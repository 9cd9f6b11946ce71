/*
 * Converts values both ways between the component's Variant and Qt's QVariant. toQVariant goes by
 * the value's kind and uses the marker types where QVariant has no match. fromQVariant recognises
 * those markers first, then the built-in types, and throws kTypeMismatch for what it cannot carry.
 */
#include "variant_conversion.h"

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace quandrel::qt {

QVariant toQVariant(const Variant& value) {
    using Kind = Variant::Kind;
    switch (value.kind()) {
        case Kind::Empty:
            return {};
        case Kind::Null:
            return QVariant::fromValue(NullValue{});
        case Kind::Missing:
            return QVariant::fromValue(MissingValue{});
        case Kind::Integer:
            return QVariant::fromValue(value.toInteger());
        case Kind::Long:
            return QVariant::fromValue(value.toLong());
        case Kind::Single:
            return QVariant::fromValue(static_cast<float>(value.toDouble()));
        // All three travel as a plain double, so a Currency or Date does not get its kind back
        // from fromQVariant.
        case Kind::Double:
        case Kind::Currency:
        case Kind::Date:
            return QVariant::fromValue(value.toDouble());
        case Kind::Text:
            return QString::fromStdString(*value.text());
        case Kind::Boolean:
            return QVariant::fromValue(value.toBoolean());
        case Kind::Object:
            // The handle shares ownership, so the object stays alive as long as the QVariant holds
            // it.
            return QVariant::fromValue(ObjectHandle{value.toObject()});
    }
    return {};
}

Variant fromQVariant(const QVariant& value) {
    // An invalid QVariant is what toQVariant makes of Empty.
    if (!value.isValid())
        return {};
    // The component's own types get their ids at run time and cannot be case labels, so they are
    // compared before the switch.
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<NullValue>())
        return Variant::null();
    if (type == QMetaType::fromType<MissingValue>())
        return Variant::missing();
    if (type == QMetaType::fromType<ObjectHandle>())
        return value.value<ObjectHandle>().object;
    switch (type.id()) {
        case QMetaType::Bool:
            return value.toBool();
        // A char passes as its number, not as text: 'A' becomes 65.
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return static_cast<int16_t>(value.toInt());
        case QMetaType::Int:
            return static_cast<int32_t>(value.toInt());
        case QMetaType::Float:
            return value.toFloat();
        case QMetaType::Double:
            return value.toDouble();
        case QMetaType::QString:
            return value.toString().toStdString();
        // The bytes pass unchanged, whereas a QString is encoded as UTF-8.
        case QMetaType::QByteArray:
            return value.toByteArray().toStdString();
        // Numeric types without a case, such as qlonglong, go as double; a type Qt cannot convert
        // to one, such as a QVariantList, is refused by name.
        default:
            if (value.canConvert<double>())
                return value.toDouble();
            throw Failure(failures::kTypeMismatch,
                          std::string("Deze waarde kan niet worden doorgegeven: ") + type.name(),
                          "UploadData");
    }
}

}  // namespace quandrel::qt
