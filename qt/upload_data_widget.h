// UploadData as a Qt widget: the upload control with its three children at their designed
// places, for any Qt host and for Qt Designer.
//
// The logic is control::UploadData; this face only shows it. The children stand at their
// designed positions in twips (1440 to the logical inch: 15 to a pixel at 96 dpi) and do not
// move when the host resizes the control (unless the host lets the file list grow: then the list
// reaches to the control's right and lower edges); the text is in the application's font (the
// button's caption a little smaller where it would not fit its designed width). The members of
// _UploadData are callable by name through Qt's meta-object system (properties and invokables),
// with loosely typed QVariant arguments.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVariant>
#include <QWidget>
#include <memory>

#include "common/export.h"
#include "control/file_list_view.h"
#include "control/identity.h"
#include "control/upload_data.h"
#include "xmlimport/intake_outcome.h"

namespace quandrel::qt {

class QUANDREL_EXPORT UploadData : public QWidget, private control::FileListView {
    Q_OBJECT
    Q_CLASSINFO("ClassID", "{5EEB959D-A31E-4713-A425-AE5A3F19E2E0}")
    Q_CLASSINFO("InterfaceID", "{9C37AEFE-302E-49C4-838A-F40243898E93}")
    Q_CLASSINFO("EventsID", "{034DBA0A-AF5D-484D-9912-A21171AD4E4C}")
    Q_CLASSINFO("TypeLibID", "{D79C3A2A-409F-40F6-AB5B-712FCB5BC68C}")
    Q_CLASSINFO("Version", "40.0")
    Q_CLASSINFO("ProgID", "QuandrelOCX.UploadData")
    Q_CLASSINFO("MiscStatus", "0x20191")
    Q_CLASSINFO("ToSuperClass", "quandrel::qt::UploadData")
    Q_CLASSINFO("RegisterObject", "yes")
    Q_PROPERTY(QVariant ScaleWidth READ scaleWidth WRITE setScaleWidth)
    Q_PROPERTY(QVariant ScaleHeight READ scaleHeight WRITE setScaleHeight)
    Q_PROPERTY(QVariant Version READ version WRITE setVersion)
    Q_PROPERTY(QVariant DbMain READ dbMain WRITE setDbMain)
    Q_PROPERTY(bool fileListGrows READ fileListGrows WRITE setFileListGrows)

  public:
    explicit UploadData(QWidget* parent = nullptr);
    ~UploadData() override;

    QVariant scaleWidth() const;
    void setScaleWidth(const QVariant& value);
    QVariant scaleHeight() const;
    void setScaleHeight(const QVariant& value);
    QVariant version() const;
    void setVersion(const QVariant& value);
    QVariant dbMain() const;
    void setDbMain(const QVariant& value);

    // Online has no getter: it is a write-only property.
    Q_INVOKABLE void Online(const QVariant& vData);
    Q_INVOKABLE QVariant SetWS(const QVariant& Ws);
    Q_INVOKABLE QVariant SetDatabase(const QVariant& Database);
    Q_INVOKABLE void InputDirectory(const QVariant& InputDir);

    // The designed inner area, 9720 by 3120 twips, reaching to the children's lower edge.
    QSize sizeHint() const override;

    // Off (the designed fixed layout) by default. On, the control takes the room a layout
    // gives it and the file list grows with it, from its designed place to the control's
    // right and lower edges; at the designed size everything stands where it was designed.
    bool fileListGrows() const { return fileListGrows_; }
    void setFileListGrows(bool on);

    // An optional background picture (none by default).
    void setBackgroundPicture(const QPixmap& picture);

    // What a double click on the current entry does (for hosts that offer it on a key too).
    void processCurrentEntry();

    control::UploadData& core() { return *core_; }
    QPushButton* cmdQuandrel() const { return cmdQuandrel_; }
    QListWidget* lstFilenames() const { return lstFilenames_; }
    QLineEdit* txtStatus() const { return txtStatus_; }

  signals:
    // The container's notification that a property changed (Online).
    void propertyChangedByName(const QString& name);

    // A command's walk, for hosts that show progress: the files it is about to hand to the
    // intake (the selected entries, or the current one), then each file before and after,
    // then its end (also when it stopped early).
    void batchStarting(int files);
    void fileStarting(const QString& path);
    void fileDone(const QString& path, const quandrel::xmlimport::IntakeOutcome& outcome);
    void batchFinished();

  private slots:
    void onCmdQuandrelClicked();
    void onLstFilenamesDoubleClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // The list and status box the control logic works on.
    void appendEntry(const std::string& text) override;
    int16_t entryCount() const override;
    std::string entryText(int16_t index) const override;
    bool isSelected(int16_t index) const override;
    int16_t currentIndex() const override;
    void removeEntry(int16_t index) override;
    void setStatusText(const std::string& text) override;
    void propertyChanged(const std::string& name) override;
    float innerWidth() const override;
    float innerHeight() const override;

    QListWidgetItem* itemAt(int16_t index) const;
    // Puts the children at their designed places for the widget's logical dpi.
    void placeChildren();
    void fitButtonCaption();
    // The list at its designed place, grown to the control's edges when the host lets it.
    void placeFileList();
    QRect twipsRect(int left, int top, int width, int height) const;

    QPushButton* cmdQuandrel_;
    QListWidget* lstFilenames_;
    QLineEdit* txtStatus_;
    QPixmap background_;
    bool fileListGrows_ = false;
    std::unique_ptr<control::UploadData> core_;
};

// Twips to pixels at `dpi` pixels to the inch (96 by default).
constexpr int twipsToPixels(int twips, int dpi = 96) {
    return twips * dpi / 1440;
}

}  // namespace quandrel::qt
