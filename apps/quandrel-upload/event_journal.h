// The --events stream of `watch`: one JSON object a line for every file the service tried,
// written as soon as the file's intake ended:
//
//   {"time":"2026-05-04T09:12:03.417Z","file":"/data/ontvangen/a.xml","outcome":"opgeslagen",
//    "failure":0,"text":"","element":"","table":"","field":"","line":0,"column":0,
//    "rows":{"Main":1,"CONTRACT":1,"Polis":2},"ms":12,"retry":false}
//
// time: when the intake ended (UTC, milliseconds); file: the full path; outcome: one word of
// FileEvent's list; failure and text: the failure's number and description (0 and "" when
// none; the number also where the boxes show "0 - "); element, table, field, line and column:
// the failure's subject (failure_json.h; "" and 0 when not known); rows: the rows written per
// table, in the order first written; ms: how long the intake took; retry: whether the service
// will try the file again by itself.
// Every line is valid JSON whatever bytes a file name holds: bytes that are not UTF-8 come out
// as U+FFFD, as in the boxes file.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.h"

namespace quandrel::apps {

struct FileEvent {
    // The outcomes, as the field holds them.
    static constexpr const char* kStored = "opgeslagen";
    static constexpr const char* kFinished = "afgemaakt";          // stored before, finished now
    static constexpr const char* kNotDeleted = "niet verwijderd";  // stored, source stays
    static constexpr const char* kElsewhere = "elders verwerkt";   // another importer's
    static constexpr const char* kRefused = "geweigerd";           // the file's fault
    static constexpr const char* kPostponed = "uitgesteld";        // the surroundings' fault
    static constexpr const char* kPassedOver = "overgeslagen";     // no regular file

    std::chrono::system_clock::time_point time;
    std::string file;
    std::string outcome;
    int32_t failure = 0;
    std::string text;
    FailureRecord subject;  // of it only the subject is written (element to column)
    std::vector<std::pair<std::string, int64_t>> rows;
    int64_t milliseconds = 0;
    bool retry = false;
};

// One line of the stream, without its line end.
std::string eventLine(const FileEvent& event);

class EventJournal {
  public:
    // "-": standard output; another path: that file, appended to (a restarted service adds
    // to what it wrote before). Throws std::runtime_error when it cannot be written.
    explicit EventJournal(const std::string& path);
    // Writes and flushes the line; a stream that fails is said once (output_guard.h).
    void record(const FileEvent& event);
    // Opens the file by its path again (appending), for a file moved aside by logrotate; a
    // file that cannot be opened is said once, as a failed write.
    void reopen();

  private:
    std::string path_;
    std::ofstream file_;
    std::ostream* out_;
    bool failed_ = false;
};

}  // namespace quandrel::apps
