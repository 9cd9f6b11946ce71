/*
 * Joins the upload control, the log, the Database view and the messages window in one main window
 * and passes between them what each needs to know. The place the user works in changes through
 * openDatabaseAt and chooseInputDirectory; menus, dialogs and reopenLast all end there, and those
 * two bring the control, title and stored settings up to date. The control's signals drive the
 * progress bar, the counters and the log lines. Message boxes reach the log through the wrapper
 * made in messageBoxesAround, and until that has been called boxes_ is null and is checked before
 * use.
 */
#include "host_window.h"

#include <quandrel/version.h>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include "browser_connection.h"
#include "common/failure.h"
#include "plan_preview.h"
#include "platform/file_dialog.h"
#include "platform/services.h"
#include "variant_conversion.h"

namespace quandrel::apps {
namespace {

constexpr const char* kSettingsApplication = "QuandrelHost";
// Room for the tables with their rows and a diagram's first columns.
constexpr int kDatabaseViewWidth = 380;
constexpr const char* kSettingsSection = "Opties";
// Serves as the stored key and as the object name of the menu option. Under another key the stored
// choice is not found and the option starts switched on.
constexpr const char* kInformationAsLogLinesKey = "InformatieAlsLogregel";
constexpr const char* kFailuresAsLogLinesKey = "FoutAlsLogregel";
// Where the user was: reopened at the next start.
constexpr const char* kPlaceSection = "Venster";
constexpr const char* kDatabaseKey = "Database";
constexpr const char* kInputDirectoryKey = "Invoermap";
// This state and the two below are binary and are stored as base64 text.
constexpr const char* kGeometryKey = "Geometrie";
constexpr const char* kLayoutKey = "Indeling";
constexpr const char* kDatabaseViewKey = "Databaseweergave";

// Turns "Be&eld" into "Beeld", so that menus can be compared and actions named regardless of where
// the accelerator stands.
QString withoutAccelerator(QString title) {
    return title.remove(QLatin1Char('&'));
}

// The location as the next start finds it from any working directory: a file's path made whole.
QString lastingLocation(const QString& location) {
    // A server location is no path; made absolute it would turn into a file name under the working
    // directory.
    if (isPostgresLocation(location))
        return location;
    const QString prefix = QStringLiteral("sqlite:");
    const bool prefixed = location.startsWith(prefix);
    // The prefix is taken off for the conversion and put back after it: from /home/data,
    // "sqlite:a.sqlite" becomes "sqlite:/home/data/a.sqlite".
    const QString path =
        QFileInfo(prefixed ? location.mid(prefix.size()) : location).absoluteFilePath();
    return prefixed ? prefix + path : path;
}

HostLog::Kind kindOfBox(int32_t code) {
    // Looks only at the icon bits. A question icon, or none at all, counts as information.
    switch (code & 0x70) {
        case platform::box::kCritical:
            return HostLog::Kind::Failure;
        case platform::box::kExclamation:
            return HostLog::Kind::Warning;
        default:
            return HostLog::Kind::Info;
    }
}

}  // namespace

// The order of the steps matters. buildMenus comes before the views, which enter its menu; all
// docks exist before restoreLayout, which finds them by object name; and the tab order is laid
// once every part is in place.
HostWindow::HostWindow(QWidget* parent)
    : QMainWindow(parent),
      control_(new qt::UploadData),
      log_(new HostLog),
      databaseView_(new DatabaseView),
      databaseField_(new QLabel),
      batchField_(new QLabel),
      progress_(new QProgressBar),
      messagesWindow_(new qt::AlgWindow) {
    setWindowTitle(QStringLiteral("Quandrel"));
    setWindowIcon(QIcon(QStringLiteral(":/quandrel/quandrel.svg")));

    // The control fills the window's centre; its file list grows with it.
    control_->setFileListGrows(true);
    auto* centre = new QWidget;
    auto* layout = new QVBoxLayout(centre);
    layout->addWidget(control_);
    setCentralWidget(centre);
    // Both are watched because key presses arrive at the list itself and mouse events at its
    // viewport.
    control_->lstFilenames()->installEventFilter(this);
    control_->lstFilenames()->viewport()->installEventFilter(this);
    // The list shows when it has the keyboard: item views draw no focus frame of their own.
    control_->lstFilenames()->setStyleSheet(
        QStringLiteral("QListWidget:focus { border: 2px solid palette(highlight); }"));
    control_->cmdQuandrel()->setShortcut(QKeySequence(Qt::ALT | Qt::Key_V));

    buildMenus();
    QDockWidget* logDock = addView(QStringLiteral("Logboek"), log_);
    // Beside the control where the screen has room for both, else beside the log below it
    // (a laptop at twice the scale has 960 logical pixels across).
    const QSize room = screen()->availableGeometry().size() * 0.9;
    // A control at least 700 wide asks for 700 + 380 + 60 = 1140. A screen of 1280 leaves 1152
    // after the tenth taken off above, so the view goes beside the control; a screen of 960 leaves
    // 864, and it goes below.
    const bool besideControl = room.width() >= control_->minimumWidth() + kDatabaseViewWidth + 60;
    QDockWidget* databaseDock =
        addView(QStringLiteral("Database"), databaseView_,
                besideControl ? Qt::RightDockWidgetArea : Qt::BottomDockWidgetArea);
    if (!besideControl) {
        splitDockWidget(logDock, databaseDock, Qt::Horizontal);
        databaseView_->setTablesBeside(true);  // below the control there is width, not height
    }
    // The messages window as a view of its own beside the log, shown when asked for, then
    // with half the log's room.
    QDockWidget* messagesDock = addView(QStringLiteral("Meldingen"), messagesWindow_);
    // Split while both docks are shown and hidden afterwards, so that the messages window has its
    // place beside the log when it is called up.
    splitDockWidget(logDock, messagesDock, Qt::Horizontal);
    messagesDock->hide();
    connect(messagesDock, &QDockWidget::visibilityChanged, this,
            [this, logDock, messagesDock](bool visible) {
                // Steps in only when the messages window appears with less than a third of the
                // shared width, so a wider one keeps its size. Of 900 pixels together, a width of
                // 250 becomes 450 for each, and 320 is left alone.
                const int room = logDock->width() + messagesDock->width();
                if (visible && messagesDock->width() < room / 3)
                    resizeDocks({logDock, messagesDock}, {room / 2, room / 2}, Qt::Horizontal);
            });
    // The menu exists already and is found by its title, so the command lands below the entries of
    // the views.
    QAction* preview =
        menu(QStringLiteral("Be&eld"))
            ->addAction(QStringLiteral("&Voorbeeld..."), this, &HostWindow::showPreview);
    preview->setObjectName(QStringLiteral("Voorbeeld"));
    preview->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    preview->setStatusTip(
        QStringLiteral("Toont wat verwerken van de geselecteerde bestanden zou "
                       "doen, zonder iets te veranderen"));
    // The view reads the database after each file, however the list handed it over.
    connect(control_, &qt::UploadData::fileDone, databaseView_, &DatabaseView::refresh);
    buildStatusBar();
    followBatches();
    orderTabs();
    // A first window within the screen, the Database view wide enough to read.
    resize(QSize(control_->sizeHint().width() + kDatabaseViewWidth + 60,
                 control_->sizeHint().height() + 300)
               .boundedTo(room));
    resizeDocks({databaseDock}, {besideControl ? kDatabaseViewWidth : width() / 2}, Qt::Horizontal);
    // After the default sizes, which a stored layout replaces. At a first start there is nothing
    // stored and the defaults stand.
    restoreLayout();
    showPlace();
    showDatabaseNeed();
}

void HostWindow::orderTabs() {
    // The control's children, then the log, then the Database view's parts; the tables let
    // Tab go on instead of moving from cell to cell.
    QList<QWidget*> order = {control_->lstFilenames(), control_->cmdQuandrel(),
                             control_->txtStatus(), log_, messagesWindow_->algText()};
    order += databaseView_->tabOrder();
    // Each call puts the second widget right after the first, so the pairs are linked from front
    // to back to form one chain.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

// A key that was never stored gives an empty string, which the callers take as nothing to restore.
QString HostWindow::setting(const char* section, const char* key) const {
    return QString::fromStdString(
        platform::settingsStore().get(kSettingsApplication, section, key, ""));
}

void HostWindow::restoreLayout() {
    const auto saved = [this](const char* key) {
        return QByteArray::fromBase64(setting(kPlaceSection, key).toLatin1());
    };
    // A missing value decodes to an empty array, which these calls reject without changing the
    // window.
    restoreGeometry(saved(kGeometryKey));
    restoreState(saved(kLayoutKey));
    databaseView_->restoreLayout(saved(kDatabaseViewKey));
}

void HostWindow::saveLayout() {
    const auto save = [this](const char* key, const QByteArray& state) {
        saveSetting(kPlaceSection, key, QString::fromLatin1(state.toBase64()));
    };
    save(kGeometryKey, saveGeometry());
    save(kLayoutKey, saveState());
    save(kDatabaseViewKey, databaseView_->saveLayout());
}

// The layout is taken while the window and its docks still stand. saveSetting turns a Failure into
// a log line, so a failing store does not keep the window from closing.
void HostWindow::closeEvent(QCloseEvent* event) {
    saveLayout();
    QMainWindow::closeEvent(event);
}

// The database comes first, and when it does not open, the folder is left alone as well. It is
// opened with Refuse, as in the open command; Create is used only for a new database.
void HostWindow::reopenLast() {
    const QString database = setting(kPlaceSection, kDatabaseKey);
    if (database.isEmpty() || !openDatabaseAt(database, MissingFile::Refuse))
        return;
    const QString directory = setting(kPlaceSection, kInputDirectoryKey);
    // May end in a question: a folder that has gone, or no longer qualifies, makes
    // chooseInputDirectory ask for another.
    if (!directory.isEmpty())
        chooseInputDirectory(directory);
}

// Called after each change of folder or database, and builds the whole title anew, such as
// "Quandrel - /data/ontvangen - /data/a.sqlite". The location passes through shownLocation, so a
// password in it does not reach the title bar.
void HostWindow::showPlace() {
    QString title = QStringLiteral("Quandrel");
    if (!inputDirectory_.isEmpty())
        title += QStringLiteral(" - ") + inputDirectory_;
    if (!location_.isEmpty())
        title +=
            QStringLiteral(" - ") + QString::fromStdString(shownLocation(location_.toStdString()));
    setWindowTitle(title);
}

void HostWindow::buildMenus() {
    QMenu* file = menu(QStringLiteral("&Bestand"));
    QAction* create = file->addAction(QStringLiteral("&Nieuwe database..."), this,
                                      &HostWindow::newDatabaseDialog);
    create->setShortcut(QKeySequence::New);
    create->setStatusTip(QStringLiteral("Maakt een nieuwe SQLite-database en opent die"));
    QAction* open = file->addAction(QStringLiteral("Database &openen..."), this,
                                    &HostWindow::openDatabaseDialog);
    open->setShortcut(QKeySequence::Open);
    open->setStatusTip(QStringLiteral("Opent een bestaande SQLite-database"));
    QAction* folder = file->addAction(QStringLiteral("&Invoermap kiezen..."), this,
                                      &HostWindow::inputDirectoryDialog);
    folder->setStatusTip(QStringLiteral("Kiest de map met ontvangen bestanden"));
    folder->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    listAgain_ =
        file->addAction(QStringLiteral("Map opnieuw &lezen"), this, &HostWindow::listAgain);
    listAgain_->setShortcut(QKeySequence(Qt::Key_F5));
    listAgain_->setStatusTip(QStringLiteral("Toont de bestanden van de invoermap opnieuw"));
    // There is no folder to read again yet; chooseInputDirectory switches this on.
    listAgain_->setEnabled(false);
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("&Afsluiten"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);
    // The object names follow from the menu texts: "&Nieuwe database..." gives "Nieuwe database".
    // Changing a text therefore changes the name by which the action can be found.
    for (QAction* action : {create, open, folder, listAgain_, quit})
        action->setObjectName(withoutAccelerator(action->text()).remove(QStringLiteral("...")));

    // Made now, still empty, so that it stands before the options menu.
    menu(QStringLiteral("Be&eld"));  // the views enter it as they are added

    // A day of batches asks no click per file: both options are on until the user says not.
    informationAsLogLines_ = addOption(
        QStringLiteral("&Informatieve meldingen in het logboek"), kInformationAsLogLinesKey,
        QStringLiteral("Meldingen die alleen iets melden komen als regel in het logboek, niet als "
                       "venster"));
    // Until messageBoxesAround has run there is no service to tell. Nothing is lost by that, since
    // it reads the state of both options when it makes one.
    connect(informationAsLogLines_, &QAction::toggled, this, [this](bool on) {
        if (boxes_)
            boxes_->setInformationAsLogLines(on);
    });
    failuresAsLogLines_ = addOption(
        QStringLiteral("&Foutmeldingen in het logboek"), kFailuresAsLogLinesKey,
        QStringLiteral("Fouten en waarschuwingen bij het verwerken van bestanden komen in het "
                       "logboek, niet als venster; vragen blijven vensters"));
    connect(failuresAsLogLines_, &QAction::toggled, this, [this](bool on) {
        if (boxes_)
            boxes_->setFailuresAsLogLines(on);
    });

    QMenu* help = menu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&Over Quandrel"), this, &HostWindow::showAbout);
}

// Finds a menu by its title without the accelerator, or makes it when there is none. Callers can
// therefore ask for the same title again and again and add to one menu.
QMenu* HostWindow::menu(const QString& title) {
    QAction* help = nullptr;
    for (QAction* action : menuBar()->actions()) {
        if (!action->menu())
            continue;
        const QString existing = withoutAccelerator(action->text());
        if (existing == withoutAccelerator(title))
            return action->menu();
        if (existing == QStringLiteral("Help"))
            help = action;
    }
    // Help stays the last menu.
    auto* made = new QMenu(title, menuBar());
    // With no help menu yet, `help` is null and the new menu is added at the end; later ones are
    // inserted in front of it.
    menuBar()->insertMenu(help, made);
    return made;
}

QDockWidget* HostWindow::addView(const QString& title, QWidget* view, Qt::DockWidgetArea area) {
    auto* dock = new QDockWidget(title, this);
    // The saved window state knows a dock by this name. Changing a title makes the stored position
    // of that view unusable.
    dock->setObjectName(title);
    dock->setWidget(view);
    addDockWidget(area, dock);
    menu(QStringLiteral("Be&eld"))->addAction(dock->toggleViewAction());
    return dock;
}

void HostWindow::buildStatusBar() {
    // Permanent fields: a menu's hints and other passing messages never hide them.
    databaseField_->setObjectName(QStringLiteral("databaseField"));
    batchField_->setObjectName(QStringLiteral("batchField"));
    progress_->setObjectName(QStringLiteral("batchProgress"));
    // Shows the value and the maximum, as in "3 van 12".
    progress_->setFormat(QStringLiteral("%v van %m"));
    progress_->setMaximumWidth(200);
    progress_->setVisible(false);
    // A long location gives way to the summary, not the other way round.
    databaseField_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addPermanentWidget(databaseField_, 1);
    statusBar()->addPermanentWidget(batchField_);
    statusBar()->addPermanentWidget(progress_);
    showDatabaseField();
}

// openDatabaseAt logs this same text, so the masking of a password here also covers that log line.
void HostWindow::showDatabaseField() {
    databaseField_->setText(
        location_.isEmpty()
            ? QStringLiteral("Geen database geopend (Bestand, Database openen of Nieuwe database)")
            : QStringLiteral("Database: ") +
                  QString::fromStdString(shownLocation(location_.toStdString())));
}

// The control announces a batch, then the start and end of its files, and then the end of the
// batch. The counters are reset at the first signal and summed up at the last. Between those two,
// handlingFiles is on, which is what allows failure boxes to become log lines.
void HostWindow::followBatches() {
    connect(control_, &qt::UploadData::batchStarting, this, [this](int files) {
        batchFiles_ = files;
        batchDone_ = 0;
        batchStored_ = 0;
        // A range of 0 to 0 would make Qt show a busy indicator without a count, so an empty batch
        // gets a maximum of 1.
        progress_->setRange(0, std::max(files, 1));
        progress_->setValue(0);
        progress_->setVisible(true);
        batchField_->clear();
        if (boxes_)
            boxes_->setHandlingFiles(true);
    });
    connect(control_, &qt::UploadData::fileStarting, this,
            [this](const QString& path) { currentFile_ = path; });
    connect(control_, &qt::UploadData::fileDone, this,
            [this](const QString& path, const xmlimport::IntakeOutcome& outcome) {
                // From here on boxes are no longer headed with this file's name. The outcome line
                // below takes the name from the signal's own path.
                currentFile_.clear();
                ++batchDone_;
                if (outcome.done())
                    ++batchStored_;
                progress_->setValue(batchDone_);
                logOutcome(path, outcome);
            });
    connect(control_, &qt::UploadData::batchFinished, this, [this] {
        if (boxes_)
            boxes_->setHandlingFiles(false);
        progress_->setVisible(false);
        // Taken from the number of files announced, not from the failures seen: with 10 announced
        // and 7 stored it is 3, even if one of them never came to fileDone.
        const int failed = batchFiles_ - batchStored_;
        const QString summary =
            QStringLiteral("%1 verwerkt, %2 niet verwerkt").arg(batchStored_).arg(failed);
        batchField_->setText(summary);
        log_->add(summary, failed > 0 ? HostLog::Kind::Failure : HostLog::Kind::Info);
    });
}

// Wraps the given service and keeps a share of the wrapper, so that the options and the batch
// signals can still change its behaviour. Both recorders use this window, so the returned service
// must not show a box after the window is gone.
std::shared_ptr<platform::MessageBoxService> HostWindow::messageBoxesAround(
    std::shared_ptr<platform::MessageBoxService> inner) {
    boxes_ = std::make_shared<HostMessageBoxes>(
        std::move(inner),
        [this](const platform::MessageBoxRequest& request, bool) { recordBox(request); },
        [this](const platform::MessageBoxRequest& request, int32_t answer) {
            log_->add(boxTitle(request) + QStringLiteral("Antwoord: ") +
                      QString::fromStdString(HostMessageBoxes::answerName(answer)));
        });
    // The options may have been read from the settings or toggled before the wrapper existed, so
    // their present state is handed over here.
    boxes_->setInformationAsLogLines(informationAsLogLines());
    boxes_->setFailuresAsLogLines(failuresAsLogLines());
    return boxes_;
}

// Makes the start of a log line, such as "a.xml: [Database] ". Without a file being handled or
// named by the failure, only the title in brackets remains.
QString HostWindow::boxTitle(const platform::MessageBoxRequest& request) const {
    const QString title =
        QString::fromStdString(request.title.value_or(platform::kDefaultBoxTitle));
    // The file the control works on, or else the one the failure names.
    QString path = currentFile_;
    if (path.isEmpty() && request.failure)
        path = QString::fromStdString(request.failure->file);
    const QString file =
        path.isEmpty() ? QString() : QFileInfo(path).fileName() + QStringLiteral(": ");
    return file + QStringLiteral("[") + title + QStringLiteral("] ");
}

void HostWindow::recordBox(const platform::MessageBoxRequest& request) {
    // While a file is being handled a critical box becomes a plain line; a warning keeps its
    // colour, and outside a file so does a failure.
    HostLog::Kind kind = kindOfBox(request.code);
    // A file's boxes tell its story; the line of its outcome, with the whole reason, carries the
    // failure's colour.
    if (!currentFile_.isEmpty() && kind == HostLog::Kind::Failure)
        kind = HostLog::Kind::Info;
    log_->add(boxTitle(request) + QString::fromStdString(request.prompt).trimmed(), kind);
}

void HostWindow::logOutcome(const QString& path, const xmlimport::IntakeOutcome& outcome) {
    // A stored file gets no line of its own here; it is counted in the batch's summary.
    if (outcome.done())
        return;
    // The whole reason: the number a box may show as 0, the element, table, field and place.
    log_->add(QFileInfo(path).fileName() + QStringLiteral(" niet verwerkt: ") +
                  QString::fromStdString(reasonText(outcome.failure, false)).simplified(),
              HostLog::Kind::Failure);
}

// The slot below keeps the key as a bare pointer for as long as the action lives, so it has to be
// a string that lasts, as the constants at the top do.
QAction* HostWindow::addOption(const QString& text, const char* key, const QString& tip) {
    QAction* option = menu(QStringLiteral("&Opties"))->addAction(text);
    option->setObjectName(QString::fromLatin1(key));
    option->setCheckable(true);
    option->setStatusTip(tip);
    // Set before the signal is connected, so reading the stored choice does not write it back. An
    // option that was never stored counts as "1", switched on.
    option->setChecked(
        platform::settingsStore().get(kSettingsApplication, kSettingsSection, key, "1") == "1");
    connect(option, &QAction::toggled, this, [this, key](bool on) {
        saveSetting(kSettingsSection, key, on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    return option;
}

// Failing to store a setting is not allowed to break off what the user was doing: the Failure
// stops here and becomes a warning in the log.
void HostWindow::saveSetting(const char* section, const char* key, const QString& value) {
    try {
        platform::settingsStore().save(kSettingsApplication, section, key, value.toStdString());
    } catch (const Failure& f) {
        log_->add(
            QStringLiteral("Instelling niet bewaard: ") + QString::fromStdString(f.description()),
            HostLog::Kind::Warning);
    }
}

void HostWindow::setInformationAsLogLines(bool on) {
    // Goes through the action, whose toggled signal stores the choice and tells the boxes. Setting
    // the value it already has sends no signal.
    informationAsLogLines_->setChecked(on);
}

bool HostWindow::informationAsLogLines() const {
    return informationAsLogLines_->isChecked();
}

void HostWindow::setFailuresAsLogLines(bool on) {
    failuresAsLogLines_->setChecked(on);
}

bool HostWindow::failuresAsLogLines() const {
    return failuresAsLogLines_->isChecked();
}

// "data" and "data." both become "data.sqlite"; "data.db" has an extension and stays as it is.
QString HostWindow::withDatabaseExtension(const QString& path) {
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    return path +
           (path.endsWith(QLatin1Char('.')) ? QStringLiteral("sqlite") : QStringLiteral(".sqlite"));
}

// Opening and making the head tables come before any change to the window, so a failure there
// leaves the database that was open in use. The location is stored only if shownLocation gives it
// back unchanged, which means there was nothing in it to mask. Answers whether the database is
// open, after a message box when it is not.
bool HostWindow::openDatabaseAt(const QString& location, MissingFile missing) {
    try {
        OpenedDatabase opened = openDatabase(location.toStdString(), missing);
        ensureHeadTables(opened);
        QVariant workspace = QVariant::fromValue(qt::ObjectHandle{opened.workspace});
        QVariant database = QVariant::fromValue(qt::ObjectHandle{opened.database});
        control_->SetWS(workspace);
        control_->SetDatabase(database);
        // Moved only now, as the two handles above are made from it; from here on opened_ is the
        // one to use.
        opened_ = std::move(opened);
        location_ = location;
        databaseView_->setDatabase(opened_, location);
        batchField_->clear();  // the last batch was on the other database
        showDatabaseField();
        showDatabaseNeed();
        showPlace();
        // Comes after showDatabaseField, which has just put the new location in this text.
        log_->add(databaseField_->text());
        // A location with a secret in it is never written down.
        if (QString::fromStdString(shownLocation(location.toStdString())) == location)
            saveSetting(kPlaceSection, kDatabaseKey, lastingLocation(location));
        return true;
    } catch (const Failure& f) {
        platform::messageBox(f.description(), platform::box::kCritical, "Database");
        return false;
    }
}

// The word may stand anywhere in the path, in lower case: "/data/ontvangen/mei" qualifies,
// "/data/Ontvangen" does not.
bool HostWindow::isReceivedDirectory(const QString& directory) {
    // The control lists such a folder at once; any other it would ask for with a dialog of its
    // own, in English and starting at the root.
    return QFileInfo(directory).isDir() && directory.contains(QStringLiteral("ontvangen"));
}

// Takes a folder the control can list at once as it is; for any other the user is asked one time,
// and a second unfit choice ends in a message with the old folder kept.
void HostWindow::chooseInputDirectory(const QString& directory) {
    QString chosen = directory;
    if (!isReceivedDirectory(chosen)) {
        // The dialog starts in the given folder if that exists; an empty start leaves the choice
        // to askInputDirectory.
        chosen = askInputDirectory(QFileInfo(directory).isDir() ? directory : QString());
        if (chosen.isEmpty())
            return;  // cancelled: the folder stays as it was
        if (!isReceivedDirectory(chosen)) {
            platform::messageBox("De map " + chosen.toStdString() +
                                     " is geen map met ontvangen bestanden. Kies een map met "
                                     "'ontvangen' in het pad.",
                                 platform::box::kExclamation, "Invoermap");
            return;
        }
    }
    try {
        // The control adds the folder's files to its list: they replace the ones listed.
        control_->lstFilenames()->clear();
        control_->InputDirectory(chosen);
        // Read back from the control, so that the title, the stored setting and the next reading
        // follow the folder it really holds.
        inputDirectory_ = QString::fromStdString(control_->core().inputDirectoryPath().toText());
        listAgain_->setEnabled(!inputDirectory_.isEmpty());
        showPlace();
        // Kept whole: the next start may begin in another working directory.
        saveSetting(kPlaceSection, kInputDirectoryKey,
                    QFileInfo(inputDirectory_).absoluteFilePath());
    } catch (const Failure& f) {
        platform::messageBox(f.description(), platform::box::kCritical, "Invoermap");
    }
}

// Starts in the given folder, else in the present input folder, else in the home directory. An
// empty answer means the dialog was cancelled.
QString HostWindow::askInputDirectory(const QString& start) {
    QString from = start;
    if (from.isEmpty())
        from = inputDirectory_.isEmpty() ? QDir::homePath() : inputDirectory_;
    // Qt's own dialog, in the host's language, whatever the desktop offers.
    QFileDialog dialog(this, QStringLiteral("Invoermap kiezen"), from);
    dialog.setObjectName(QStringLiteral("invoermapDialoog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// Takes the whole way through chooseInputDirectory again, so the folder is checked anew and the
// list is replaced, not added to.
void HostWindow::listAgain() {
    if (!inputDirectory_.isEmpty())
        chooseInputDirectory(inputDirectory_);
}

// Guards the commands that need a database: it tells the user what to do, with the command as the
// box's title, and answers false so that the caller stops.
bool HostWindow::databaseOpenFor(const char* command) {
    if (opened_.database)
        return true;
    platform::messageBox("Open eerst een database (Bestand, Database openen of Nieuwe database).",
                         platform::box::kExclamation, command);
    return false;
}

// Only the button is switched off here. Enter and a double click on the list do not pass through
// it, which is why eventFilter asks databaseOpenFor itself.
void HostWindow::showDatabaseNeed() {
    const bool open = opened_.database != nullptr;
    control_->cmdQuandrel()->setEnabled(open);
    control_->cmdQuandrel()->setToolTip(
        open ? QStringLiteral("Verwerkt de geselecteerde bestanden (Alt+V)")
             : QStringLiteral("Open eerst een database"));
}

// Answering true ends the event here. With a database open a double click is passed on to the
// control's own handling, while Enter is always taken over when there is a current entry; on a
// list without one it goes its normal way.
bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
    // Enter on an entry is the keyboard's double click.
    if (watched == control_->lstFilenames() && event->type() == QEvent::KeyPress) {
        // Return is the key of the main keyboard, Enter the one of the number pad.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            control_->lstFilenames()->currentItem()) {
            if (databaseOpenFor("Verwerken"))
                control_->processCurrentEntry();
            return true;
        }
    }
    // Without a database a double click would only fail: it is told what to do first.
    if (watched == control_->lstFilenames()->viewport() &&
        event->type() == QEvent::MouseButtonDblClick && !opened_.database) {
        databaseOpenFor("Verwerken");
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void HostWindow::openDatabaseDialog() {
    platform::FileDialogProperties properties;
    properties.dialogTitle = "Database openen";
    properties.filter = "SQLite-databases (*.sqlite *.db)|*.sqlite;*.db|Alle bestanden (*)|*";
    properties.flags = platform::dialogflags::kFileMustExist;
    const auto path =
        platform::fileDialogService().show(platform::FileDialogKind::Open, properties);
    // No path means the dialog was cancelled, and the open database stays.
    if (path)
        openDatabaseAt(QString::fromStdString(*path), MissingFile::Refuse);
}

void HostWindow::newDatabaseDialog() {
    platform::FileDialogProperties properties;
    properties.dialogTitle = "Nieuwe database";
    properties.filter = "SQLite-databases (*.sqlite)|*.sqlite";
    const auto chosen =
        platform::fileDialogService().show(platform::FileDialogKind::Save, properties);
    if (!chosen)
        return;
    // The extension is added before looking for an existing file, so the test is on the name that
    // will be made: "data" is refused when "data.sqlite" exists.
    const QString path = withDatabaseExtension(QString::fromStdString(*chosen));
    if (QFileInfo::exists(path)) {
        // A new database never takes over an existing file: opening one is its own command.
        platform::messageBox("Het bestand " + path.toStdString() +
                                 " bestaat al. Kies een andere naam, of open het met Database "
                                 "openen.",
                             platform::box::kExclamation, "Nieuwe database");
        return;
    }
    openDatabaseAt(path, MissingFile::Create);
}

void HostWindow::inputDirectoryDialog() {
    const QString directory = askInputDirectory();
    if (!directory.isEmpty())
        chooseInputDirectory(directory);
}

QString HostWindow::aboutText() const {
    // One call to arg fills all three places in a single pass, so a percent sign in a version text
    // is not taken for a place of its own.
    return QStringLiteral(
               "<p><b>Quandrel %1</b></p>"
               "<p>Laadt XML-bestanden uit een ontvangen-map in een database.</p>"
               "<p>Besturingselement UploadData %2, Qt %3.</p>")
        .arg(QStringLiteral(QUANDREL_VERSION_STRING), control_->version().toString(),
             QString::fromLatin1(qVersion()));
}

void HostWindow::showAbout() {
    QMessageBox::about(this, QStringLiteral("Over Quandrel"), aboutText());
}

void HostWindow::showPreview() {
    if (!databaseOpenFor("Voorbeeld"))
        return;
    // Nothing selected: what the whole list would become.
    QListWidget* list = control_->lstFilenames();
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        // The selection is asked for inside the loop but does not change during it, so either the
        // whole list is taken or just the selected entries, in list order.
        if (list->selectedItems().isEmpty() || list->item(i)->isSelected())
            names << list->item(i)->text();
    }
    try {
        // The plan is made from the control's own database and folder, the ones processing would
        // use. It is worked out before the window opens, so a Failure there shows a message box
        // and no empty preview.
        PlanPreview preview(
            planSelected(dbase::resolveSlot(control_->core().DbMain),
                         QString::fromStdString(control_->core().inputDirectoryPath().toText()),
                         names),
            this);
        preview.exec();
    } catch (const Failure& f) {
        platform::messageBox(f.description(), platform::box::kCritical, "Voorbeeld");
    }
}

}  // namespace quandrel::apps
