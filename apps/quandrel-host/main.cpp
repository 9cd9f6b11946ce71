// quandrel-host: a small desktop host for the UploadData control.
//   quandrel-host [DATABASE [INPUT-DIRECTORY]]
#include <QApplication>
#include <QStringList>

#include "host_window.h"
#include "platform/services.h"
#include "qt_event_pump.h"
#include "qt_file_dialog.h"
#include "qt_message_boxes.h"
#include "qt_printer.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuandrelOCX"));
    quandrel::apps::HostWindow window;
    quandrel::platform::ScopedServices services(
        {std::make_shared<quandrel::qt::QtMessageBoxes>(&window),
         std::make_shared<quandrel::qt::QtFileDialog>(&window),
         std::make_shared<quandrel::qt::QtEventPump>(), nullptr,
         std::make_shared<quandrel::qt::QtPrinter>()});

    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1 && window.openDatabaseAt(arguments[1]) && arguments.size() > 2) {
        window.chooseInputDirectory(arguments[2]);
    }
    window.show();
    return QApplication::exec();
}
