/*
 * Prepares a database's head tables, and runs the upload control over a directory without a
 * window. In a run, RunList stands in for the control's file list: InputDirectory() fills it,
 * selectAll() marks the names, and cmdQuandrelClick() takes them in, reporting through the two
 * callbacks. These update the counters and the progress line, from which the closing message and
 * exit status follow. The target, session and names must all be had before the first listing, or
 * the run ends early.
 */
#include "run_command.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "common/failure.h"
#include "console_session.h"
#include "control/upload_data.h"
#include "exit_status.h"
#include "hosting/database_location.h"
#include "intake_target.h"
#include "messages/alg.h"
#include "messages/failure_line.h"
#include "missing_directory.h"
#include "output_guard.h"
#include "run_list.h"

namespace quandrel::apps {

int runInit(const std::string& database) {
    try {
        const OpenedDatabase opened = openDatabase(database);
        warnAboutServer(opened, false);
        // Returns the names of the tables it had to make; an empty result means there was nothing
        // to do, which counts as success too.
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
    const std::optional<IntakeTarget> target =
        openIntakeTarget(options.input, options.database, WriterWait::Batch);
    if (!target)
        return kUsageOrDatabase;
    const std::string& directory = target->directory;
    const OpenedDatabase& opened = target->opened;
    warnAboutServer(opened, options.quiet);

    const auto session = ConsoleSession::open(options.answer, options.quiet, options.boxesFile);
    if (!session)
        return kUsageOrDatabase;

    RunList list(options.only);
    const std::optional<std::vector<std::string>> names =
        selectedNames(directory, options.only, options.input);
    if (!names)
        return kUsageOrDatabase;
    // Serves only as the total of the progress line. The closing tally uses list.taken() instead,
    // so the two can differ when the directory changes in between.
    const int wanted = static_cast<int>(names->size());

    control::UploadData upload(list);
    Variant workspace = std::static_pointer_cast<Object>(opened.workspace);
    Variant database = std::static_pointer_cast<Object>(opened.database);
    upload.SetWS(workspace);
    upload.SetDatabase(database);
    int stored = 0;
    int storedElsewhere = 0;  // taken by another importer on the same directory
    bool databaseLost = false;
    ProgressLine progress(wanted);
    session->boxes().setProgress(&progress);
    upload.onFileStarting = [&](const std::string& path) { progress.starting(path); };
    MissingDirectories missing;
    upload.onFileDone = [&](const std::string& path, const xmlimport::IntakeOutcome& outcome) {
        // Tested before done(), so that a file another importer took is never also counted as
        // stored here.
        if (outcome.kind == xmlimport::IntakeOutcome::Kind::StoredElsewhere)
            ++storedElsewhere;
        else if (outcome.done())
            ++stored;
        databaseLost = databaseLost || outcome.kind == xmlimport::IntakeOutcome::Kind::DatabaseLost;
        if (!outcome.done())
            messages::logFailureLine("Niet verwerkt", outcome.failure);
        // The note is asked for before quiet is looked at, so missing sees each outcome even when
        // nothing is printed.
        if (const std::optional<std::string> note = missing.note(path, outcome);
            note && !options.quiet) {
            progress.clear();
            std::cerr << "quandrel-upload: " << *note << "\n";
        }
        progress.done();
    };
    // The list holds 32,767 names; a directory with more is worked through a list at a time,
    // each round listing the names no earlier round took, until a listing is not full.
    for (bool firstRound = true;; firstRound = false) {
        list.startRound();
        try {
            Variant input = directory;
            upload.InputDirectory(input);
        } catch (const Failure& f) {
            // Running into the list's limit also arrives here as a Failure, thrown on by
            // appendEntry(). full() tells it apart: the names already listed are then worked
            // through and the next round fetches more. Another failure ends the run.
            if (!list.full()) {
                progress.clear();
                printFailure("kan de map " + options.input + " niet lezen", f);
                return kUsageOrDatabase;
            }
        }
        // Of 40,000 files the first round takes 32,767 and the second the other 7,233, which
        // leaves the list not full and ends the loop below. A later round can still come up empty,
        // when the remaining files have left the directory meanwhile.
        if (!firstRound && list.entryCount() == 0)
            break;
        list.selectAll();
        upload.cmdQuandrelClick();
        // The intake's box said that the rest is not started; no later list is.
        if (!list.full() || databaseLost)
            break;
    }
    progress.clear();
    session->boxes().setProgress(nullptr);

    if (!options.logFile.empty()) {
        std::ofstream log(options.logFile, std::ios::binary | std::ios::trunc);
        log << messages::alg().log().text();
        // Closed before the test, because buffered text may reach the disk only now and a failed
        // write would otherwise go unnoticed.
        log.close();
        if (!log)
            noteLostOutput("kan " + options.logFile + " niet schrijven");
    }
    const int selected = list.taken();
    if (!options.quiet) {
        std::cerr << stored << " van " << selected << " bestand(en) verwerkt";
        if (storedElsewhere > 0)
            std::cerr << ", " << storedElsewhere << " door een andere importeur";
        std::cerr << "\n";
    }
    // Names taken into the list but never started, as after a lost database, count as not stored:
    // 10 taken, 7 stored and 2 elsewhere gives kSomeNotStored. An empty selection gives
    // kAllStored.
    return stored + storedElsewhere == selected ? kAllStored : kSomeNotStored;
}

}  // namespace quandrel::apps
