// The desktop host: a window that embeds the UploadData control, opens or creates its
// database from the File menu, chooses the input directory, and shows the messages log on
// request (the host's own feature: the component never shows its window itself).
#pragma once

#include <QMainWindow>
#include <optional>

#include "alg_window.h"
#include "common/database_location.h"
#include "database_view.h"
#include "upload_data_widget.h"

namespace quandrel::apps {

class HostWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit HostWindow(QWidget* parent = nullptr);

    // What the File menu does, callable at start-up from the command line.
    bool openDatabaseAt(const QString& location);
    void chooseInputDirectory(const QString& directory);

    qt::UploadData* control() const { return control_; }
    DatabaseView* databaseView() const { return databaseView_; }

  private slots:
    void openDatabaseDialog();
    void newDatabaseDialog();
    void inputDirectoryDialog();
    void showMessages();
    void showPreview();

  private:
    qt::UploadData* control_;
    qt::AlgWindow* messagesWindow_ = nullptr;
    DatabaseView* databaseView_;
    OpenedDatabase opened_;
};

}  // namespace quandrel::apps
