// quandrel-host: a small desktop host for the UploadData control.
//   quandrel-host [--screenshot FILE.png] [DATABASE [INPUT-DIRECTORY]]
// With --screenshot the window is drawn once into FILE.png and the host ends (for docs and
// tests, also under the offscreen platform).
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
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

namespace {

// The options, described for --help in Dutch (Qt's own words from its translation).
struct HostArguments {
    QCommandLineParser parser;
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Tekent het venster in dit PNG-bestand en stopt."),
                                  QStringLiteral("bestand")};

    HostArguments() {
        parser.setApplicationDescription(
            QStringLiteral("Laadt XML-bestanden uit een ontvangen-map in een database."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(screenshot);
        parser.addPositionalArgument(QStringLiteral("database"),
                                     QStringLiteral("SQLite-bestand of postgresql://..."));
        parser.addPositionalArgument(QStringLiteral("invoermap"),
                                     QStringLiteral("de map met ontvangen bestanden"));
    }
};

void nameApplication(const QString& name) {
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(
        QString::fromLatin1(quandrel::control::identity::kControlVersion));
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version are answered before the window's application exists: they need no
    // display. Qt's own options (-platform ...) are the window's, so the rest waits for it.
    {
        QCoreApplication console(argc, argv);
        nameApplication(QStringLiteral("quandrel-host"));
        quandrel::apps::installQtTranslations(console);
        HostArguments arguments;
        arguments.parser.parse(QCoreApplication::arguments());
        if (arguments.parser.isSet(QStringLiteral("version")))
            arguments.parser.showVersion();
        if (arguments.parser.isSet(QStringLiteral("help")))
            arguments.parser.showHelp();
    }

    QApplication application(argc, argv);
    nameApplication(QStringLiteral("QuandrelOCX"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quandrel/quandrel.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("quandrel-host"));
    quandrel::apps::installQtTranslations(application);
    HostArguments arguments;
    QCommandLineParser& parser = arguments.parser;
    const QCommandLineOption& screenshot = arguments.screenshot;
    parser.process(application);

    quandrel::apps::HostWindow window;
    quandrel::platform::ScopedServices services(
        {window.messageBoxesAround(std::make_shared<quandrel::qt::QtMessageBoxes>(&window)),
         std::make_shared<quandrel::qt::QtFileDialog>(&window),
         std::make_shared<quandrel::qt::QtEventPump>(), nullptr,
         std::make_shared<quandrel::qt::QtPrinter>()});

    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty() && window.openDatabaseAt(positional[0]) && positional.size() > 1) {
        window.chooseInputDirectory(positional[1]);
    }
    window.show();
    if (parser.isSet(screenshot)) {
        QTimer::singleShot(0, [&] {
            const bool saved = window.grab().save(parser.value(screenshot), "PNG");
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
