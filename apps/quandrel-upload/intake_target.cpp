/*
 * Checks and opens what an intake run works on: the received directory, a prepared database and
 * the names of the files to take. Problems are told in Dutch on standard error at the place where
 * they are found, and the function then returns nullopt, so a caller has only to stop.
 * openIntakeTarget settles the directory before it opens the database, so a wrong input folder
 * costs no connection. Server warnings do not stop a run.
 */
#include "intake_target.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <vector>

#include "fileutil/directory_search.h"
#include "hosting/server_warnings.h"
#include "messages/alg.h"

namespace quandrel::apps {
namespace {

// The intake takes files only from a directory with this in its path (compared with case).
constexpr const char* kReceived = "ontvangen";

}  // namespace

void printFailure(const std::string& what, const Failure& f) {
    std::cerr << "quandrel-upload: " << what << ": " << f.description() << " (fout " << f.number()
              << ")\n";
}

std::optional<std::string> receivedDirectory(const std::string& input) {
    // The control itself would ask for another folder, and the intake refuses every file
    // outside a received directory: both are settled here, before anything is touched.
    const std::string directory = input.empty() ? std::filesystem::current_path().string() : input;
    // The word may stand anywhere in the path: "/data/ontvangen/mei" passes and "/data/Ontvangen"
    // does not. An empty input was replaced by the full current path above, so there are directory
    // names to search.
    if (directory.find(kReceived) == std::string::npos) {
        std::cerr << "quandrel-upload: de invoermap " << directory
                  << " is geen ontvangen-map: alleen bestanden uit een map met \"" << kReceived
                  << "\" in het pad worden verwerkt; geef die map op met --input\n";
        return std::nullopt;
    }
    std::error_code ignored;
    // The overload with an error code does not throw; a path that cannot be examined counts as no
    // directory and gets the same message.
    if (!std::filesystem::is_directory(directory, ignored)) {
        std::cerr << "quandrel-upload: de invoermap " << directory
                  << " bestaat niet of is geen map; geef een bestaande map op met --input\n";
        return std::nullopt;
    }
    return directory;
}

namespace {

// Without them every file would fail on its first row, each with its own boxes.
void printMissingHeads(const std::string& location, const std::vector<std::string>& missing) {
    std::cerr << "quandrel-upload: de database " << shownLocation(location)
              << " is niet voorbereid: "
              << (missing.size() == 1 ? "de kop-tabel " : "de kop-tabellen ");
    // The last name is joined with " en " and those between with a comma: three tables read "A, B
    // en C", two read "A en B", and a single one has no separator.
    for (size_t i = 0; i < missing.size(); ++i)
        std::cerr << (i == 0 ? "" : i + 1 == missing.size() ? " en " : ", ") << missing[i];
    std::cerr << (missing.size() == 1 ? " ontbreekt" : " ontbreken")
              << "; maak hem eerst klaar met: quandrel-upload init --database "
              << shownLocation(location) << "\n";
}

}  // namespace

std::optional<IntakeTarget> openIntakeTarget(const std::string& input, const std::string& location,
                                             WriterWait wait) {
    std::optional<std::string> directory = receivedDirectory(input);
    if (!directory)
        return std::nullopt;
    std::optional<OpenedDatabase> opened = openExistingDatabase(location, wait);
    if (!opened)
        return std::nullopt;
    // Both optionals are known to be filled here, so their contents can be moved out.
    return IntakeTarget{std::move(*directory), std::move(*opened)};
}

std::optional<OpenedDatabase> openExistingDatabase(const std::string& location, WriterWait wait) {
    try {
        OpenedDatabase opened = openDatabase(location, MissingFile::Refuse, wait);
        // Checked right after opening, so that an unprepared database is refused as a whole before
        // a file is tried. On refusal the opened database goes out of scope with the return.
        const std::vector<std::string> missing = missingHeadTables(opened);
        if (!missing.empty()) {
            printMissingHeads(location, missing);
            return std::nullopt;
        }
        return opened;
    } catch (const Failure& f) {
        // A missing database is told apart by its number because it has its own remedy, the init
        // command. Other failures are shown with their description and number.
        if (f.number() == kMissingDatabase) {
            std::cerr << "quandrel-upload: de database " << shownLocation(location)
                      << " bestaat niet; maak hem eerst met: quandrel-upload init --database "
                      << shownLocation(location) << "\n";
        } else {
            printFailure("kan de database " + shownLocation(location) + " niet openen", f);
        }
        return std::nullopt;
    }
}

void warnAboutServer(const OpenedDatabase& opened, bool quiet) {
    for (const std::string& warning : serverWarnings(opened)) {
        // Quiet affects only standard error; the warning is passed to AddMelding in either case.
        if (!quiet)
            std::cerr << "quandrel-upload: " << warning << "\n";
        messages::alg().AddMelding(Variant(warning), Variant(int16_t(0)), false, messages::kRed);
    }
}

std::optional<std::vector<std::string>> selectedNames(const std::string& directory,
                                                      const std::vector<std::string>& only,
                                                      const std::string& shownInput) {
    try {
        const fileutil::Entries found =
            fileutil::findEntries(directory + "/*.XML", fileutil::attribute::kNormal);
        for (const std::string& name : only) {
            // Every requested name is checked before any is selected, so one unknown name refuses
            // the whole selection instead of letting the rest run. Names are compared exactly,
            // with case: "a.xml" does not match a listed "A.xml".
            if (std::find(found.names.begin(), found.names.end(), name) == found.names.end()) {
                std::cerr << "quandrel-upload: " << name << " staat niet in " << shownInput << "\n";
                return std::nullopt;
            }
        }
        std::vector<std::string> names;
        // Walking the listing rather than the request keeps the listing's order and takes a name
        // given twice only once: with a, b and c found, a request for c, a, c gives a, c. An empty
        // request selects everything found.
        for (const std::string& name : found.names) {
            if (only.empty() || std::find(only.begin(), only.end(), name) != only.end())
                names.push_back(name);
        }
        // The list may be empty when the directory holds no matching files; nullopt is kept for a
        // failed listing or an unknown name.
        return names;
    } catch (const Failure& f) {
        printFailure("kan de map " + shownInput + " niet lezen", f);
        return std::nullopt;
    }
}

}  // namespace quandrel::apps
