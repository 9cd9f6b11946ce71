#include "event_journal.h"

#include <cstdio>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "output_guard.h"

namespace quandrel::apps {
namespace {

std::string utcText(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

}  // namespace

std::string eventLine(const FileEvent& event) {
    nlohmann::ordered_json line;
    line["time"] = utcText(event.time);
    line["file"] = event.file;
    line["outcome"] = event.outcome;
    line["failure"] = event.failure;
    line["text"] = event.text;
    line["rows"] = nlohmann::ordered_json::object();
    for (const auto& [table, count] : event.rows)
        line["rows"][table] = count;
    line["ms"] = event.milliseconds;
    line["retry"] = event.retry;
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
