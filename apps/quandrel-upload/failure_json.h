// A failure record as the JSON of the command's outputs hold it (the --boxes lines, plan's
// JSON): {"number": N, "description": ..., "file": ..., "element": ..., "table": ...,
// "field": ..., "line": N, "column": N}. Every key is always there; a part of the subject that
// is not known is "" or 0. `element` is the path of elements from the head element down
// ("CONTRACT/Polis"); `line` and `column` count from 1, the column in characters of the file.
#pragma once

#include <nlohmann/json.hpp>

#include "common/failure.h"

namespace quandrel::apps {

nlohmann::ordered_json failureJson(const FailureRecord& failure);

// Adds the subject's keys ("element" to "column", as above) to `object`, for a line that
// holds the number and the file under keys of its own.
void addSubject(nlohmann::ordered_json& object, const FailureRecord& failure);

}  // namespace quandrel::apps
