// The desktop host: a window that embeds the UploadData control, opens or creates its
// database (Bestand), chooses and lists again the input directory, shows a batch's progress and
// summary, keeps every box in its log view, and shows the messages window as a view beside the
// log (the host's own feature: the component never shows its window itself). Its title names the
// input directory and the database; both, and the window's size and views, are kept in the
// settings ("QuandrelHost", section "Venster") for the next start.
//
// Views are docks with their switch in the Beeld menu (addView); menus are found by title
// (menu), so a further view or command is a few lines.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <memory>

#include "alg_window.h"
#include "database_view.h"
#include "host_log.h"
#include "host_message_boxes.h"
#include "hosting/database_location.h"
#include "upload_data_widget.h"

class QDockWidget;

namespace quandrel::apps {

class HostWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit HostWindow(QWidget* parent = nullptr);

    // What the File menu does, callable at start-up from the command line. A failure is told
    // in a box (through the installed service) and the open database stays.
    bool openDatabaseAt(const QString& location, MissingFile missing = MissingFile::Create);
    // Lists the folder's files (each once, in place of those listed). A folder the control
    // would not list (not there, no "ontvangen" in its path) is asked for again in the host's
    // own folder dialog; cancelling it changes nothing.
    void chooseInputDirectory(const QString& directory);
    // F5: the input directory listed again (its files as they are now).
    void listAgain();
    // The database and input directory of the last session opened again (at start-up, when
    // the command line names none). The window's size and views come back by themselves.
    void reopenLast();

    // The message boxes this host installs: `inner` shows them, the log records each.
    std::shared_ptr<platform::MessageBoxService> messageBoxesAround(
        std::shared_ptr<platform::MessageBoxService> inner);
    // Information-only boxes as log lines instead of windows (Opties; kept in the settings,
    // on until the user turns it off).
    void setInformationAsLogLines(bool on);
    bool informationAsLogLines() const;
    // Failure and warning boxes of the files the control handles as red log lines instead of
    // windows (Opties; kept, on until turned off). Questions stay windows.
    void setFailuresAsLogLines(bool on);
    bool failuresAsLogLines() const;

    // The menu of that title, made at the end of the menu bar when it is not there yet.
    QMenu* menu(const QString& title);
    // A view docked at `area`, switched on and off from the Beeld menu.
    QDockWidget* addView(const QString& title, QWidget* view,
                         Qt::DockWidgetArea area = Qt::BottomDockWidgetArea);

    QString aboutText() const;

    qt::UploadData* control() const { return control_; }
    HostLog* log() const { return log_; }
    DatabaseView* databaseView() const { return databaseView_; }
    QLabel* databaseField() const { return databaseField_; }
    QLabel* batchField() const { return batchField_; }
    QProgressBar* progress() const { return progress_; }
    qt::AlgWindow* messagesWindow() const { return messagesWindow_; }
    const OpenedDatabase& opened() const { return opened_; }

    // A folder the control lists without asking: there, and "ontvangen" in its path.
    static bool isReceivedDirectory(const QString& directory);

    // ".sqlite" added to a name that has no extension ("sqlite" after a final dot).
    static QString withDatabaseExtension(const QString& path);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Keeps the window's size, its views' places and the Database view's widths.
    void closeEvent(QCloseEvent* event) override;

  private slots:
    void openDatabaseDialog();
    void newDatabaseDialog();
    void inputDirectoryDialog();
    void showAbout();
    // The plan of the selected files, before the user stores them.
    void showPreview();

  private:
    void buildMenus();
    void buildStatusBar();
    void followBatches();
    // A checkable entry of Opties kept under `key` in the settings, on by default.
    QAction* addOption(const QString& text, const char* key, const QString& tip);
    void saveSetting(const char* section, const char* key, const QString& value);
    QString setting(const char* section, const char* key) const;
    void restoreLayout();
    void saveLayout();
    // The window's title names the input directory and the database.
    void showPlace();
    // "Invoermap kiezen", starting at `start`, else at the last folder; empty when cancelled.
    QString askInputDirectory(const QString& start = {});
    // True with a database open; else a box tells the user to open one first.
    bool databaseOpenFor(const char* command);
    // The button waits for a database, and says so.
    void showDatabaseNeed();
    // Tab goes from the control through the log to the Database view, and round.
    void orderTabs();
    // "[title] ", after "name: " while a file is handled.
    QString boxTitle(const platform::MessageBoxRequest& request) const;
    void recordBox(const platform::MessageBoxRequest& request);
    // A file that was not stored: its name and the reason, in red.
    void logOutcome(const QString& path, const xmlimport::IntakeOutcome& outcome);
    void showDatabaseField();

    qt::UploadData* control_;
    HostLog* log_;
    DatabaseView* databaseView_;
    QLabel* databaseField_;
    QLabel* batchField_;
    QProgressBar* progress_;
    QAction* listAgain_ = nullptr;
    QAction* informationAsLogLines_ = nullptr;
    QAction* failuresAsLogLines_ = nullptr;
    qt::AlgWindow* messagesWindow_;
    std::shared_ptr<HostMessageBoxes> boxes_;
    OpenedDatabase opened_;
    QString location_;
    QString inputDirectory_;
    QString currentFile_;  // the file the control is handling, between its start and end
    int batchFiles_ = 0;
    int batchDone_ = 0;
    int batchStored_ = 0;
};

}  // namespace quandrel::apps
