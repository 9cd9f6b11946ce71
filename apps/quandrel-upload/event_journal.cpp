/*
 * Turns file events into JSON lines and writes them to a file or to standard output. out_ points
 * at the stream in use, so record works alike for both, and reopen recognises standard output by
 * comparing that pointer. failed_ is shared by record and reopen, so a lasting failure is reported
 * once until a reopen succeeds.
 */
#include "event_journal.h"

#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "common/utc_text.h"
#include "failure_json.h"
#include "output_guard.h"

namespace quandrel::apps {

std::string eventLine(const FileEvent& event) {
    // The ordered type keeps keys in the order they are assigned, so moving a line here changes
    // the output.
    nlohmann::ordered_json line;
    line["time"] = utcText(event.time);
    line["file"] = event.file;
    line["outcome"] = event.outcome;
    line["failure"] = event.failure;
    line["text"] = event.text;
    addSubject(line, event.subject);
    // Set before the loop so that an event without rows still gets an empty object.
    line["rows"] = nlohmann::ordered_json::object();
    for (const auto& [table, count] : event.rows)
        line["rows"][table] = count;
    line["ms"] = event.milliseconds;
    line["retry"] = event.retry;
    // An indent of -1 keeps the object on one line. Without the replace handler, dump would throw
    // on bytes that are not UTF-8.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

EventJournal::EventJournal(const std::string& path) : path_(path), out_(&std::cout) {
    if (path != "-") {
        file_.open(path, std::ios::app);
        if (!file_)
            throw std::runtime_error("kan het gebeurtenissenbestand " + path + " niet schrijven");
        out_ = &file_;
    }
}

void EventJournal::reopen() {
    if (out_ != &file_)
        return;
    file_.close();
    // Drops error bits left by an earlier failed write or close, so that the test below judges the
    // new open alone.
    file_.clear();
    file_.open(path_, std::ios::app);
    if (file_) {
        failed_ = false;
    } else if (!failed_) {
        failed_ = true;
        noteLostOutput("kan het gebeurtenissenbestand " + path_ + " niet opnieuw openen");
    }
}

void EventJournal::record(const FileEvent& event) {
    *out_ << eventLine(event) << '\n';
    out_->flush();
    if (!*out_ && !failed_) {
        failed_ = true;
        noteLostOutput("kan niet verder schrijven in de gebeurtenissen " + path_);
    }
}

}  // namespace quandrel::apps
