#include "upload_data_plugin.h"

#include "upload_data_widget.h"

namespace quandrel::qt {

QWidget* UploadDataPlugin::createWidget(QWidget* parent) {
    return new UploadData(parent);
}

}  // namespace quandrel::qt
