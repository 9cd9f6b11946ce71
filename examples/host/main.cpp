// The smallest desktop host: a window with the UploadData widget, its database and input
// directory chosen on the command line.
//   example-host DATABASE [INPUT-DIRECTORY] [--list] [--buttons]
// DATABASE is an SQLite file (made when missing) or postgresql://user@host/dbname. With --list
// the host prints the listed files and ends, without showing its window; with --buttons it
// prints the words its questions' Yes and No buttons show ("Ja Nee" once Qt speaks Dutch).
#include <quandrel/common/failure.h>
#include <quandrel/hosting/database_location.h>  // openDatabase chooses the engine
#include <quandrel/platform/services.h>
#include <quandrel/qt/qt_event_pump.h>
#include <quandrel/qt/qt_file_dialog.h>
#include <quandrel/qt/qt_message_boxes.h>
#include <quandrel/qt/upload_data_widget.h>
#include <quandrel/qt/variant_conversion.h>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt's own texts, such as the buttons of the widget's questions, in the widget's language:
    // qtbase_nl from Qt's translations (on Debian the package qt6-translations-l10n).
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    QTranslator qtDutch;
    if (qtDutch.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtDutch);

    QStringList arguments = QApplication::arguments().mid(1);
    const bool list = arguments.removeAll(QStringLiteral("--list")) > 0;
    if (arguments.removeAll(QStringLiteral("--buttons")) > 0) {
        QMessageBox question(QMessageBox::Question, QString(), QString(),
                             QMessageBox::Yes | QMessageBox::No);
        std::printf("%s %s\n", qPrintable(question.button(QMessageBox::Yes)->text().remove('&')),
                    qPrintable(question.button(QMessageBox::No)->text().remove('&')));
        return 0;
    }
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "gebruik: example-host DATABASE [INVOERMAP] [--list]\n");
        return 2;
    }

    QMainWindow window;
    auto* control = new quandrel::qt::UploadData;
    window.setCentralWidget(control);

    // 1. The platform services: the component's boxes and dialogs as Qt windows.
    quandrel::platform::ScopedServices services(
        {std::make_shared<quandrel::qt::QtMessageBoxes>(&window),
         std::make_shared<quandrel::qt::QtFileDialog>(&window),
         std::make_shared<quandrel::qt::QtEventPump>(), nullptr, nullptr});

    // 2. The database, with the head tables the import needs; 3. handed to the control.
    quandrel::apps::OpenedDatabase opened;
    try {
        opened = quandrel::apps::openDatabase(arguments[0].toStdString());
        quandrel::apps::ensureHeadTables(opened);
    } catch (const quandrel::Failure& f) {
        std::fprintf(stderr, "%s\n", f.description().c_str());
        return 2;
    }
    control->SetWS(QVariant::fromValue(quandrel::qt::ObjectHandle{opened.workspace}));
    control->SetDatabase(QVariant::fromValue(quandrel::qt::ObjectHandle{opened.database}));

    // 4. The input directory: its *.XML files fill the list.
    if (arguments.size() > 1)
        control->InputDirectory(arguments[1]);

    if (list) {
        for (int i = 0; i < control->lstFilenames()->count(); ++i)
            std::printf("%s\n", qPrintable(control->lstFilenames()->item(i)->text()));
        return 0;
    }
    window.show();
    return QApplication::exec();
}
