/*
 * Writes answered message boxes to a text file, one JSON line for each record() call. boxLine
 * builds the text without touching the file; BoxJournal owns the stream and reports trouble with
 * it.
 */
#include "box_journal.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "failure_json.h"
#include "output_guard.h"

namespace quandrel::apps {
namespace {

// An indent of -1 gives the compact form. With the default error handler dump() would throw on
// invalid UTF-8.
std::string dumped(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string boxLine(const platform::MessageBoxRequest& request, int32_t answer) {
    nlohmann::ordered_json line;
    // A missing title is written as null, not as "".
    line["title"] = request.title ? nlohmann::ordered_json(*request.title) : nullptr;
    line["prompt"] = request.prompt;
    line["code"] = request.code;
    line["answer"] = answer;
    if (request.failure)
        line["failure"] = failureJson(*request.failure);
    // The library writes every key and value; the members are joined with a space after each
    // separator, which its compact form leaves out.
    std::string text = "{";
    for (const auto& [key, value] : line.items()) {
        if (text.size() > 1)
            text += ", ";
        text += dumped(key) + ": " + dumped(value);
    }
    return text + "}";
}

BoxJournal::BoxJournal(const std::string& path) : path_(path), out_(path, std::ios::trunc) {
    if (!out_)
        throw std::runtime_error("kan het meldingenbestand " + path + " niet schrijven");
}

void BoxJournal::record(const platform::MessageBoxRequest& request, int32_t answer) {
    out_ << boxLine(request, answer) << '\n';
    // Flushed per line, so a write error shows at this record and earlier lines do not wait in the
    // buffer.
    out_.flush();
    // failed_ keeps the loss from being noted again for later boxes.
    if (!out_ && !failed_) {
        failed_ = true;
        noteLostOutput("kan niet verder schrijven in het meldingenbestand " + path_);
    }
}

}  // namespace quandrel::apps
