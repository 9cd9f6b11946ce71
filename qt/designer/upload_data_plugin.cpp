/*
 * Makes the widgets Qt Designer places, supplies the XML a new one starts from, and registers the
 * property sheet factory on the first initialize.
 */
#include "upload_data_plugin.h"

#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QExtensionManager>

#include "upload_data_property_sheet.h"
#include "upload_data_widget.h"

namespace quandrel::qt {

QWidget* UploadDataPlugin::createWidget(QWidget* parent) {
    return new UploadData(parent);
}

void UploadDataPlugin::initialize(QDesignerFormEditorInterface* core) {
    // A repeated call would register another factory beside the first.
    if (initialized_)
        return;
    QExtensionManager* manager = core->extensionManager();
    // The manager is also the factory's Qt parent and deletes it in the end.
    manager->registerExtensions(new UploadDataPropertySheetFactory(manager),
                                Q_TYPEID(QDesignerPropertySheetExtension));
    initialized_ = true;
}

QString UploadDataPlugin::domXml() const {
    // The designed size at Designer's 96 dpi: 9720 twips across, to the status box's lower edge.
    const QSize designed(twipsToPixels(9720), twipsToPixels(2850 + 345));
    // At 15 twips to a pixel (1440 to the inch, 96 dpi) the size comes to 648 by 213.
    return QStringLiteral(
               "<ui language=\"c++\">"
               "<widget class=\"%1\" name=\"uploadData\">"
               "<property name=\"geometry\"><rect><x>0</x><y>0</y>"
               "<width>%2</width><height>%3</height></rect></property>"
               "</widget></ui>")
        .arg(name())
        .arg(designed.width())
        .arg(designed.height());
}

}  // namespace quandrel::qt
