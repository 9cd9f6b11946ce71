// The toolbox entry of Qt Designer: offers UploadData in the widget box, with Quandrel's icon,
// named "uploadData" when placed (a name uic keeps as it is), at its designed size, its host's
// properties in the property editor (upload_data_property_sheet.h).
#pragma once

#include <QIcon>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

namespace quandrel::qt {

class UploadDataPlugin : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetInterface")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

  public:
    explicit UploadDataPlugin(QObject* parent = nullptr) : QObject(parent) {}

    QString name() const override { return QStringLiteral("quandrel::qt::UploadData"); }
    QString group() const override { return QStringLiteral("QuandrelOCX"); }
    QString toolTip() const override { return QStringLiteral("UploadData"); }
    QString whatsThis() const override {
        return QStringLiteral("Laadt XML-bestanden uit een ontvangen-map in de database");
    }
    QString includeFile() const override { return QStringLiteral("upload_data_widget.h"); }
    QIcon icon() const override { return QIcon(QStringLiteral(":/quandrel/quandrel.svg")); }
    bool isContainer() const override { return false; }
    QWidget* createWidget(QWidget* parent) override;
    QString domXml() const override;
    bool isInitialized() const override { return initialized_; }
    // Registers the property sheet of UploadData with Designer's extension manager.
    void initialize(QDesignerFormEditorInterface* core) override;

  private:
    bool initialized_ = false;
};

}  // namespace quandrel::qt
