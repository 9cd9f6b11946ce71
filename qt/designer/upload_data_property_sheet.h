// The property sheet Qt Designer's property editor reads for an UploadData: Designer's own
// sheet, with the host's properties (ScaleWidth, ScaleHeight, DbMain) handed to the editor as
// the plain numbers it edits. The control keeps them as loosely typed values (a float, a short)
// that the editor would leave out; what the editor sets goes to the control's own properties.
#pragma once

#include <QObject>
#include <QtDesigner/QDesignerPropertySheetExtension>
#include <QtDesigner/QExtensionFactory>

namespace quandrel::qt {

class UploadDataPropertySheet : public QObject, public QDesignerPropertySheetExtension {
    Q_OBJECT
    Q_INTERFACES(QDesignerPropertySheetExtension)

  public:
    UploadDataPropertySheet(QDesignerPropertySheetExtension* designers, QObject* parent)
        : QObject(parent), designers_(designers) {}

    // The value as the editor can show it: a float as a double, a short as an int, a DbMain
    // not set yet as 0.
    QVariant property(int index) const override;

    int count() const override { return designers_->count(); }
    int indexOf(const QString& name) const override { return designers_->indexOf(name); }
    QString propertyName(int index) const override { return designers_->propertyName(index); }
    QString propertyGroup(int index) const override { return designers_->propertyGroup(index); }
    void setPropertyGroup(int index, const QString& group) override {
        designers_->setPropertyGroup(index, group);
    }
    bool hasReset(int index) const override { return designers_->hasReset(index); }
    bool reset(int index) override { return designers_->reset(index); }
    bool isVisible(int index) const override { return designers_->isVisible(index); }
    void setVisible(int index, bool visible) override { designers_->setVisible(index, visible); }
    bool isAttribute(int index) const override { return designers_->isAttribute(index); }
    void setAttribute(int index, bool attribute) override {
        designers_->setAttribute(index, attribute);
    }
    void setProperty(int index, const QVariant& value) override {
        designers_->setProperty(index, value);
    }
    bool isChanged(int index) const override { return designers_->isChanged(index); }
    void setChanged(int index, bool changed) override { designers_->setChanged(index, changed); }
    bool isEnabled(int index) const override { return designers_->isEnabled(index); }

  private:
    QDesignerPropertySheetExtension* designers_;
};

// Makes the sheet above for each UploadData, around the sheet Designer makes for it.
class UploadDataPropertySheetFactory : public QExtensionFactory {
    Q_OBJECT

  public:
    explicit UploadDataPropertySheetFactory(QExtensionManager* manager)
        : QExtensionFactory(manager) {}

  protected:
    QObject* createExtension(QObject* object, const QString& iid, QObject* parent) const override;

  private:
    mutable bool askingDesigner_ = false;
};

}  // namespace quandrel::qt
