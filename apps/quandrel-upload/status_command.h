// `quandrel-upload status`: how an inbox is doing, for an operator.
//
// - waiting: the files in the received directory the intake would take (*.xml, whatever the
//   case), their count and the oldest of them with its age (by its modification time);
// - failed: the files still waiting whose last try failed, with the failure, from the events
//   file of `watch` (--events);
// - machines: per importer's machine, the files it stored in the last hour and the last one it
//   stored, from the database's table of stored files (MSysStoredFiles).
// An events file that does not exist yet holds no failures: the service has tried no file.
//
// Text, or one JSON object with --format json. Changes nothing. Exit status 0, or 2 when the
// directory, the database or the events file cannot be read.
#pragma once

#include <string>

namespace quandrel::apps {

struct StatusOptions {
    std::string database;
    std::string input;
    std::string eventsFile;  // empty: failures are not known
    std::string format = "text";
};

int runStatus(const StatusOptions& options);

}  // namespace quandrel::apps
