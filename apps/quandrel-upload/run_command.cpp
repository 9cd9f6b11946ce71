#include "run_command.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "common/database_location.h"
#include "common/failure.h"
#include "console_session.h"
#include "control/file_list_view.h"
#include "control/upload_data.h"
#include "messages/alg.h"

namespace quandrel::apps {
namespace {

void printFailure(const std::string& what, const Failure& f) {
    std::cerr << "quandrel-upload: " << what << ": " << f.description() << " (fout " << f.number()
              << ")\n";
}

}  // namespace

int runInit(const std::string& database) {
    try {
        const OpenedDatabase opened = openDatabase(database);
        const std::vector<std::string> made = ensureHeadTables(opened);
        if (made.empty()) {
            std::cout << "De kop-tabellen bestaan al in " << shownLocation(database) << "\n";
        } else {
            std::cout << "Aangemaakt in " << shownLocation(database) << ":";
            for (const auto& table : made)
                std::cout << " " << table;
            std::cout << "\n";
        }
        return kAllStored;
    } catch (const Failure& f) {
        printFailure("kan de database " + shownLocation(database) + " niet voorbereiden", f);
        return kUsageOrDatabase;
    }
}

int runUpload(const RunOptions& options) {
    const auto session = ConsoleSession::open(options.answer, options.quiet, options.boxesFile);
    if (!session)
        return kUsageOrDatabase;

    OpenedDatabase opened;
    try {
        opened = openDatabase(options.database);
    } catch (const Failure& f) {
        printFailure("kan de database " + shownLocation(options.database) + " niet openen", f);
        return kUsageOrDatabase;
    }

    control::FileListModel list;
    control::UploadData upload(list);
    try {
        Variant workspace = std::static_pointer_cast<Object>(opened.workspace);
        Variant database = std::static_pointer_cast<Object>(opened.database);
        upload.SetWS(workspace);
        upload.SetDatabase(database);
        Variant input = options.input;
        upload.InputDirectory(input);
    } catch (const Failure& f) {
        printFailure("kan de map " + options.input + " niet lezen", f);
        return kUsageOrDatabase;
    }

    for (int16_t i = 0; i < list.entryCount(); ++i) {
        const bool wanted =
            options.only.empty() || std::find(options.only.begin(), options.only.end(),
                                              list.entryText(i)) != options.only.end();
        list.select(i, wanted);
    }
    for (const std::string& name : options.only) {
        const auto& entries = list.entries();
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const auto& e) { return e.text == name; })) {
            std::cerr << "quandrel-upload: " << name << " staat niet in " << options.input << "\n";
            return kUsageOrDatabase;
        }
    }

    const int selected = static_cast<int>(std::count_if(
        list.entries().begin(), list.entries().end(), [](const auto& e) { return e.selected; }));
    int stored = 0;
    ProgressLine progress(selected);
    session->boxes().setProgress(&progress);
    upload.onFileStarting = [&](const std::string& path) { progress.starting(path); };
    upload.onFileDone = [&](const std::string&, bool ok) {
        stored += ok ? 1 : 0;
        progress.done();
    };
    upload.cmdQuandrelClick();
    progress.clear();
    session->boxes().setProgress(nullptr);

    if (!options.logFile.empty()) {
        std::ofstream log(options.logFile, std::ios::binary | std::ios::trunc);
        log << messages::alg().log().text();
        if (!log)
            std::cerr << "quandrel-upload: kan " << options.logFile << " niet schrijven\n";
    }
    if (!options.quiet) {
        std::cerr << stored << " van " << selected << " bestand(en) verwerkt\n";
    }
    return stored == selected ? kAllStored : kSomeNotStored;
}

}  // namespace quandrel::apps
