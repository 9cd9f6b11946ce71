#include "host_window.h"

#include <QDockWidget>
#include <QFileDialog>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include "common/failure.h"
#include "plan_preview.h"
#include "qt_message_boxes.h"
#include "variant_conversion.h"

namespace quandrel::apps {

HostWindow::HostWindow(QWidget* parent)
    : QMainWindow(parent), control_(new qt::UploadData(this)), databaseView_(new DatabaseView) {
    setWindowTitle(QStringLiteral("Quandrel"));
    setCentralWidget(control_);
    auto* databaseDock = new QDockWidget(QStringLiteral("Database"), this);
    databaseDock->setWidget(databaseView_);
    addDockWidget(Qt::RightDockWidgetArea, databaseDock);
    // Connected after the control's own slots: the view reads the database once a batch ended.
    connect(control_->cmdQuandrel(), &QPushButton::clicked, databaseView_, &DatabaseView::refresh);
    connect(control_->lstFilenames(), &QListWidget::itemDoubleClicked, databaseView_,
            &DatabaseView::refresh);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&Bestand"));
    file->addAction(QStringLiteral("&Nieuwe database..."), this, &HostWindow::newDatabaseDialog);
    file->addAction(QStringLiteral("Database &openen..."), this, &HostWindow::openDatabaseDialog);
    file->addAction(QStringLiteral("&Invoermap kiezen..."), this,
                    &HostWindow::inputDirectoryDialog);
    file->addSeparator();
    file->addAction(QStringLiteral("&Afsluiten"), this, &QWidget::close);
    QMenu* view = menuBar()->addMenu(QStringLiteral("Be&eld"));
    view->addAction(QStringLiteral("&Meldingen"), this, &HostWindow::showMessages);
    view->addAction(QStringLiteral("&Voorbeeld..."), this, &HostWindow::showPreview);
    view->addAction(databaseDock->toggleViewAction());
    statusBar()->showMessage(QStringLiteral("Open of maak een database (menu Bestand)"));
}

bool HostWindow::openDatabaseAt(const QString& location) {
    try {
        opened_ = openDatabase(location.toStdString());
        ensureHeadTables(opened_);
        QVariant workspace = QVariant::fromValue(qt::ObjectHandle{opened_.workspace});
        QVariant database = QVariant::fromValue(qt::ObjectHandle{opened_.database});
        control_->SetWS(workspace);
        control_->SetDatabase(database);
        databaseView_->setDatabase(opened_, location);
        statusBar()->showMessage(QStringLiteral("Database: ") + location);
        return true;
    } catch (const Failure& f) {
        QMessageBox::critical(this, QStringLiteral("Database"),
                              QString::fromStdString(f.description()));
        return false;
    }
}

void HostWindow::chooseInputDirectory(const QString& directory) {
    try {
        control_->InputDirectory(directory);
    } catch (const Failure& f) {
        QMessageBox::critical(this, QStringLiteral("Invoermap"),
                              QString::fromStdString(f.description()));
    }
}

void HostWindow::openDatabaseDialog() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Database openen"), {},
                                     QStringLiteral("SQLite (*.sqlite *.db);;Alle bestanden (*)"));
    if (!path.isEmpty())
        openDatabaseAt(path);
}

void HostWindow::newDatabaseDialog() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Nieuwe database"), {},
                                                      QStringLiteral("SQLite (*.sqlite)"));
    if (!path.isEmpty())
        openDatabaseAt(path);
}

void HostWindow::inputDirectoryDialog() {
    const QString directory = QFileDialog::getExistingDirectory(this, QStringLiteral("Invoermap"));
    if (!directory.isEmpty())
        chooseInputDirectory(directory);
}

void HostWindow::showMessages() {
    if (!messagesWindow_)
        messagesWindow_ = new qt::AlgWindow(this);
    messagesWindow_->setWindowFlag(Qt::Window);
    messagesWindow_->show();
    messagesWindow_->raise();
}

void HostWindow::showPreview() {
    QStringList names;
    for (const QListWidgetItem* item : control_->lstFilenames()->selectedItems())
        names << item->text();
    try {
        PlanPreview preview(
            planSelected(control_->core().DbMain,
                         QString::fromStdString(control_->core().inputDirectoryPath().toText()),
                         names),
            this);
        preview.exec();
    } catch (const Failure& f) {
        QMessageBox::critical(this, QStringLiteral("Voorbeeld"),
                              QString::fromStdString(f.description()));
    }
}

}  // namespace quandrel::apps
