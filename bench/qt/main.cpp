// quandrel-qt-run: the import through the Qt widget, for comparing with the command line.
//
//   quandrel-qt-run init --database DB
//   quandrel-qt-run run --database DB --input DIR [--no-messages-window]
//
// `run` shows the UploadData widget and the messages window (rendering the log as it grows)
// on the Qt platform in use (bench/run sets offscreen), lets the Qt event pump run whenever the
// component lets pending events run, selects every listed file and presses the button. Boxes
// are answered Yes without being shown: a modal box would wait for a person, and what is
// measured is the log, its window and the event pump.
#include <QApplication>
#include <iostream>
#include <memory>
#include <string>

#include "alg_window.h"
#include "bench_command.h"
#include "common/failure.h"
#include "console_services.h"
#include "hosting/database_location.h"
#include "platform/services.h"
#include "qt_event_pump.h"
#include "upload_data_widget.h"

namespace {

int usage() {
    std::cerr << "usage: quandrel-qt-run init --database DB\n"
                 "       quandrel-qt-run run --database DB --input DIR [--no-messages-window]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quandrel;
    const auto parsed = bench::parseBenchCommand(argc, argv, "--no-messages-window");
    if (!parsed)
        return usage();
    const std::string& command = parsed->command;
    const std::string& database = parsed->database;
    const std::string& input = parsed->input;
    const bool messagesWindow = !parsed->flag;

    try {
        const apps::OpenedDatabase opened = apps::openDatabase(database);
        if (command == "init") {
            apps::ensureHeadTables(opened);
            return 0;
        }
        int qtArgc = 1;
        QApplication application(qtArgc, argv);
        platform::ScopedServices services({std::make_shared<apps::ConsoleMessageBoxes>(
                                               apps::AnswerPolicy::Yes, std::cerr, std::cin, true),
                                           nullptr, std::make_shared<qt::QtEventPump>(), nullptr,
                                           nullptr});

        std::unique_ptr<qt::AlgWindow> log;
        if (messagesWindow) {
            log = std::make_unique<qt::AlgWindow>();
            log->show();
        }
        qt::UploadData widget;
        widget.show();
        Variant workspace = std::static_pointer_cast<Object>(opened.workspace);
        Variant db = std::static_pointer_cast<Object>(opened.database);
        widget.core().SetWS(workspace);
        widget.core().SetDatabase(db);
        Variant directory = input;
        widget.core().InputDirectory(directory);
        const int listed = widget.lstFilenames()->count();
        widget.lstFilenames()->selectAll();
        widget.cmdQuandrel()->click();
        QApplication::processEvents();
        const int left = widget.lstFilenames()->count();
        if (left != 0) {
            std::cerr << "quandrel-qt-run: " << left << " of " << listed << " file(s) not stored\n";
            return 1;
        }
        return 0;
    } catch (const Failure& f) {
        std::cerr << "quandrel-qt-run: " << f.description() << " (fout " << f.number() << ")\n";
        return 1;
    }
}
