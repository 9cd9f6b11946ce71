// quandrel-host: a small desktop host for the UploadData control.
//   quandrel-host [--screenshot FILE.png] [DATABASE [INPUT-DIRECTORY]]
// Without a database it opens the last session's database and input directory again.
// With --screenshot the window is drawn once into FILE.png and the host ends (for docs and
// tests, also under the offscreen platform).
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTimer>

#include "control/identity.h"
#include "host_translations.h"
#include "host_window.h"
#include "platform/services.h"
#include "qt_event_pump.h"
#include "qt_file_dialog.h"
#include "qt_message_boxes.h"
#include "qt_printer.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuandrelOCX"));
    QApplication::setApplicationVersion(
        QString::fromLatin1(quandrel::control::identity::kControlVersion));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quandrel/quandrel.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("quandrel-host"));
    quandrel::apps::installQtTranslations(application);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Laadt XML-bestanden uit een ontvangen-map in een database."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Tekent het venster in dit PNG-bestand "
                                                       "en stopt."),
                                        QStringLiteral("bestand"));
    parser.addOption(screenshot);
    parser.addPositionalArgument(QStringLiteral("database"),
                                 QStringLiteral("SQLite-bestand of postgresql://..."));
    parser.addPositionalArgument(QStringLiteral("invoermap"),
                                 QStringLiteral("de map met ontvangen bestanden"));
    parser.process(application);

    quandrel::apps::HostWindow window;
    quandrel::platform::ScopedServices services(
        {window.messageBoxesAround(std::make_shared<quandrel::qt::QtMessageBoxes>(&window)),
         std::make_shared<quandrel::qt::QtFileDialog>(&window),
         std::make_shared<quandrel::qt::QtEventPump>(), nullptr,
         std::make_shared<quandrel::qt::QtPrinter>()});

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        window.reopenLast();
    else if (window.openDatabaseAt(positional[0]) && positional.size() > 1)
        window.chooseInputDirectory(positional[1]);
    window.show();
    if (parser.isSet(screenshot)) {
        QTimer::singleShot(0, [&] {
            const bool saved = window.grab().save(parser.value(screenshot), "PNG");
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
