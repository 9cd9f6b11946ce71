// `quandrel-upload init` and `run`: the upload control driven in batch.
#pragma once

#include <string>
#include <vector>

#include "console_services.h"

namespace quandrel::apps {

struct RunOptions {
    std::string database;
    std::string input;
    std::vector<std::string> only;  // empty: every listed file
    apps::AnswerPolicy answer = apps::defaultAnswerPolicy();
    std::string boxesFile;
    std::string logFile;
    bool quiet = false;
};

int runInit(const std::string& database);
int runUpload(const RunOptions& options);

}  // namespace quandrel::apps
