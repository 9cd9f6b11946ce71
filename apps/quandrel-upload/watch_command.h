// `quandrel-upload watch`: a service that loads the files of a received directory as they
// arrive, until SIGTERM or SIGINT.
//
// At start it takes every file already waiting, then every file that arrives, each through the
// same intake as `run` (one transaction, exactly once, the same boxes, printed and journalled
// as `run` does). Only finished files are taken (settle_queue.h, inbox_watcher.h). A file
// refused for what it holds waits until it changes; one whose surroundings failed is tried
// again after a growing pause, its failure reported once; a lost database is opened anew with a
// growing pause, each attempt logged (retry_rule.h). Questions take the --answer policy,
// never a person's answer.
//
// On a stop the file in flight is finished (the signals wait while a file is taken), the
// journal's batch is ended, STOPPING goes to systemd, and the status is 0 (4 when output was
// lost). A database or directory that is not usable at start gives 2.
#pragma once

#include <string>

#include "console_services.h"

namespace CLI {
class App;
}

namespace quandrel::apps {

struct WatchOptions {
    std::string database;
    std::string input;
    apps::AnswerPolicy answer = apps::AnswerPolicy::No;
    std::string eventsFile;  // "-": standard output; empty: none
    std::string boxesFile;
    std::string logFile;  // appended to as the messages come
    double settleSeconds = 2.0;
    double rescanSeconds = 30.0;
    bool quiet = false;
};

// The subcommand with its options, filling `options` when parsed.
CLI::App* addWatchCommand(CLI::App& app, WatchOptions& options);
int runWatch(const WatchOptions& options);

}  // namespace quandrel::apps
