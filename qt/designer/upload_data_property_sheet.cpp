/*
 * Wraps the sheet Designer makes for an UploadData and converts values as they are read. The
 * factory obtains that inner sheet by asking the extension manager again while declining to answer
 * itself.
 */
#include "upload_data_property_sheet.h"

#include <QtDesigner/QExtensionManager>

#include "upload_data_widget.h"

namespace quandrel::qt {

QVariant UploadDataPropertySheet::property(int index) const {
    const QVariant value = designers_->property(index);
    // No database yet: the number a host sets is not set either.
    if (!value.isValid() && propertyName(index) == QLatin1String("DbMain"))
        return 0;
    switch (value.metaType().id()) {
        case QMetaType::Float:
            return value.toDouble();
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::UChar:
            return value.toInt();
        default:
            return value;
    }
}

QObject* UploadDataPropertySheetFactory::createExtension(QObject* object, const QString& iid,
                                                         QObject* parent) const {
    // The lookup below comes back to this method through the manager. The flag makes that inner
    // call return null, so another factory can answer; without it the two would recurse endlessly.
    if (askingDesigner_ || iid != Q_TYPEID(QDesignerPropertySheetExtension) ||
        !qobject_cast<UploadData*>(object)) {
        return nullptr;
    }
    // Designer's own sheet, from the factories registered before this one.
    askingDesigner_ = true;
    auto* designers = qt_extension<QDesignerPropertySheetExtension*>(extensionManager(), object);
    askingDesigner_ = false;
    // The parent owns the new wrapper, which only points to Designer's sheet and does not delete
    // it.
    return designers ? new UploadDataPropertySheet(designers, parent) : nullptr;
}

}  // namespace quandrel::qt
