/*
 * Takes a snapshot of an inbox and prints it as text or JSON. runStatus() opens the directory and
 * the database, lists the waiting files, matches them with the outcomes in the events file and
 * asks the database what the machines stored; both printers then render these same values. The
 * listing has to come before the events, because failedFiles() reports only on names in that
 * listing. When a step returns nullopt or the database query throws a Failure, the command ends
 * with kUsageOrDatabase before either printer runs.
 */
#include "status_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "common/utc_text.h"
#include "event_journal.h"
#include "exit_status.h"
#include "fileutil/directory_search.h"
#include "intake_target.h"

namespace quandrel::apps {
namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::system_clock;

struct WaitingFile {
    std::string name;
    Clock::time_point modified;
};

// Filled from one event line; a key the line does not have leaves the default shown here.
struct FailedFile {
    std::string name;
    std::string time;
    int32_t failure = 0;
    std::string text;
    bool retry = false;
};

struct MachineStatus {
    std::string machine;
    long lastHour = 0;
    std::string lastFile;
    std::string lastEnded;
};

// The files the intake would take, oldest first; nullopt after saying why.
std::optional<std::vector<WaitingFile>> waitingFiles(const std::string& directory) {
    try {
        const fileutil::Entries found =
            fileutil::findEntries(directory + "/*.XML", fileutil::attribute::kNormal);
        std::vector<WaitingFile> files;
        for (const std::string& name : found.names) {
            struct stat info {};
            if (::stat((directory + "/" + name).c_str(), &info) != 0)
                continue;  // taken since the listing
            // Both parts of st_mtim are needed: with the whole seconds alone, two files written
            // within one second would compare equal.
            files.push_back({name, Clock::from_time_t(info.st_mtim.tv_sec) +
                                       std::chrono::nanoseconds(info.st_mtim.tv_nsec)});
        }
        // Both printers take waiting.front() as the oldest file, so this order must hold. Files
        // with equal times keep the order of the listing.
        std::stable_sort(files.begin(), files.end(),
                         [](const auto& a, const auto& b) { return a.modified < b.modified; });
        return files;
    } catch (const Failure& f) {
        printFailure("kan de map " + directory + " niet lezen", f);
        return std::nullopt;
    }
}

// The events hold whole paths and the waiting list holds bare names, so a path is cut down before
// the two are compared: "/data/in/a.xml" gives "a.xml", and a name without a slash comes back
// unchanged.
std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The last try of each waiting file, when it failed; nullopt after saying why.
std::optional<std::vector<FailedFile>> failedFiles(const std::string& eventsFile,
                                                   const std::vector<WaitingFile>& waiting) {
    std::error_code ignored;
    if (!std::filesystem::exists(eventsFile, ignored))
        return std::vector<FailedFile>{};  // the service has not tried a file yet
    std::ifstream events(eventsFile, std::ios::binary);
    if (!events) {
        std::cerr << "quandrel-upload: kan het gebeurtenissenbestand " << eventsFile
                  << " niet lezen\n";
        return std::nullopt;
    }
    // Lines are read from the top, so a later line for a name overrules an earlier one: refused,
    // stored, refused leaves the second refusal, while refused, stored leaves nothing.
    std::map<std::string, FailedFile> last;  // by name: the last failure since the last store
    for (std::string line; std::getline(events, line);) {
        // With false as the last argument a broken line gives a discarded value instead of an
        // exception. That value is not an object, so the test below skips it.
        const Json event = Json::parse(line, nullptr, false);
        if (!event.is_object() || !event.contains("file") || !event.contains("outcome"))
            continue;  // a line cut short by a crash
        const std::string name = nameOf(event["file"].get<std::string>());
        const std::string outcome = event["outcome"].get<std::string>();
        if (outcome == FileEvent::kRefused || outcome == FileEvent::kPostponed) {
            last[name] = {name, event.value("time", ""), event.value("failure", 0),
                          event.value("text", ""), event.value("retry", false)};
        } else {
            // Every outcome but the two above clears the name; for a name without an entry this
            // does nothing.
            last.erase(name);
        }
    }
    // Goes through the waiting list and not through the map, so that the failures come out oldest
    // file first and a failed file that has left the directory since is not reported.
    std::vector<FailedFile> failed;
    for (const WaitingFile& file : waiting) {
        if (const auto found = last.find(file.name); found != last.end())
            failed.push_back(found->second);
    }
    return failed;
}

// Joins two queries by machine name. The map also sorts the result by that name.
std::vector<MachineStatus> machines(dbase::Database& database, Clock::time_point now) {
    std::map<std::string, MachineStatus> byMachine;
    // This loop assigns whole records with a count of 0, so it must run before the counting below.
    // A machine whose last file is older than an hour stays in the list with that 0.
    for (const dbase::StoredFile& file : database.LastStoredFiles())
        byMachine[file.machine] = {file.machine, 0, file.name, file.ended};
    for (const dbase::StoredFile& file :
         database.StoredFilesSince(utcText(now - std::chrono::hours(1))))
        ++byMachine[file.machine].lastHour;
    std::vector<MachineStatus> all;
    for (auto& [machine, status] : byMachine)
        all.push_back(std::move(status));
    return all;
}

// "3 min", "2 u 5 min", "4 d 1 u".
std::string ageText(Clock::duration age) {
    // A modification time later than now would give a negative age; it counts as 0. Parts of a
    // minute are dropped, so 59 min 50 s shows as "59 min".
    const long minutes =
        std::max<long>(0, std::chrono::duration_cast<std::chrono::minutes>(age).count());
    if (minutes < 60)
        return std::to_string(minutes) + " min";
    if (minutes < 24 * 60)
        return std::to_string(minutes / 60) + " u " + std::to_string(minutes % 60) + " min";
    // Minutes are left out from a day on. 5820 minutes: 5820 / 1440 is 4 days, and 5820 / 60 is 97
    // hours, of which 97 % 24 leaves 1, so "4 d 1 u".
    return std::to_string(minutes / (24 * 60)) + " d " + std::to_string(minutes / 60 % 24) + " u";
}

// Never negative, for the same reason as in ageText().
long seconds(Clock::duration age) {
    return std::max<long>(0, std::chrono::duration_cast<std::chrono::seconds>(age).count());
}

// A failed without a value means that the failures are unknown; an empty list means that there are
// none. The two are printed differently.
void printText(const std::string& directory, const std::vector<WaitingFile>& waiting,
               const std::optional<std::vector<FailedFile>>& failed,
               const std::vector<MachineStatus>& perMachine, Clock::time_point now) {
    std::cout << "Wachtend in " << directory << ": " << waiting.size() << " bestand(en)";
    if (!waiting.empty()) {
        const WaitingFile& oldest = waiting.front();
        std::cout << "; het oudste: " << oldest.name << ", sinds " << utcText(oldest.modified)
                  << " (" << ageText(now - oldest.modified) << ")";
    }
    std::cout << "\n";
    if (!failed) {
        std::cout << "Mislukt: onbekend zonder --events (het gebeurtenissenbestand van watch)\n";
    } else {
        std::cout << "Mislukt: " << failed->size() << " bestand(en)\n";
        for (const FailedFile& file : *failed) {
            std::cout << "  " << file.name << ": fout " << file.failure << " - " << file.text
                      << " (" << file.time << (file.retry ? ", wordt opnieuw geprobeerd" : "")
                      << ")\n";
        }
    }
    std::cout << "Opgeslagen per machine:";
    if (perMachine.empty())
        std::cout << " nog geen";
    std::cout << "\n";
    for (const MachineStatus& machine : perMachine) {
        std::cout << "  " << machine.machine << ": " << machine.lastHour
                  << " in het laatste uur; laatste " << machine.lastFile << " om "
                  << machine.lastEnded << "\n";
    }
}

Json statusJson(const StatusOptions& options, const std::string& directory,
                const std::vector<WaitingFile>& waiting,
                const std::optional<std::vector<FailedFile>>& failed,
                const std::vector<MachineStatus>& perMachine, Clock::time_point now) {
    // Stays null in the output when no file waits.
    Json oldest = nullptr;
    if (!waiting.empty()) {
        oldest = {{"file", waiting.front().name},
                  {"since", utcText(waiting.front().modified)},
                  {"ageSeconds", seconds(now - waiting.front().modified)}};
    }
    // null says that no events file was given, an empty array that no waiting file failed; a
    // reader of the JSON needs the difference.
    Json failedJson = nullptr;
    if (failed) {
        failedJson = Json::array();
        for (const FailedFile& file : *failed) {
            failedJson.push_back({{"file", file.name},
                                  {"time", file.time},
                                  {"failure", file.failure},
                                  {"text", file.text},
                                  {"retry", file.retry}});
        }
    }
    Json machinesJson = Json::array();
    for (const MachineStatus& machine : perMachine) {
        machinesJson.push_back({{"machine", machine.machine},
                                {"storedLastHour", machine.lastHour},
                                {"lastFile", machine.lastFile},
                                {"lastStored", machine.lastEnded}});
    }
    // The ordered JSON type writes the keys in the order given here.
    return {{"time", utcText(now)}, {"database", shownLocation(options.database)},
            {"input", directory},   {"waiting", {{"count", waiting.size()}, {"oldest", oldest}}},
            {"failed", failedJson}, {"machines", machinesJson}};
}

}  // namespace

int runStatus(const StatusOptions& options) {
    const std::optional<IntakeTarget> target = openIntakeTarget(options.input, options.database);
    if (!target)
        return kUsageOrDatabase;
    // These two refer into target, which therefore has to live as long as they are used.
    const std::string& directory = target->directory;
    const OpenedDatabase& opened = target->opened;
    const std::optional<std::vector<WaitingFile>> waiting = waitingFiles(directory);
    if (!waiting)
        return kUsageOrDatabase;
    std::optional<std::vector<FailedFile>> failed;
    if (!options.eventsFile.empty()) {
        failed = failedFiles(options.eventsFile, *waiting);
        if (!failed)
            return kUsageOrDatabase;
    }
    // Taken once, so that the ages, the one-hour window and the reported time all refer to the
    // same moment.
    const Clock::time_point now = Clock::now();
    std::vector<MachineStatus> perMachine;
    try {
        perMachine = machines(*opened.database, now);
    } catch (const Failure& f) {
        printFailure(
            "kan de opgeslagen bestanden van " + shownLocation(options.database) + " niet lezen",
            f);
        return kUsageOrDatabase;
    }
    if (options.format == "json") {
        // A file name on Linux may hold bytes that are not UTF-8. dump() throws on those by
        // default; with replace it writes the replacement character instead, so one odd name does
        // not cost the whole report.
        std::cout << statusJson(options, directory, *waiting, failed, perMachine, now)
                         .dump(2, ' ', false, Json::error_handler_t::replace)
                  << "\n";
    } else {
        printText(directory, *waiting, failed, perMachine, now);
    }
    return kAllStored;
}

}  // namespace quandrel::apps
