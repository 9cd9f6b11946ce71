// What `run`, `plan` and `watch` check before they touch anything: the input directory (it exists
// and has "ontvangen" in its path, or the intake would refuse every file) and the database (it
// exists: only init makes one). Each says what is wrong on standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "hosting/database_location.h"

namespace quandrel::apps {

// The directory the intake takes files from: `input`, or the working directory when empty;
// nullopt, after saying why, when it is no received directory or does not exist.
std::optional<std::string> receivedDirectory(const std::string& input);

// The existing database at `location`; nullopt, after saying why, when it does not exist or
// cannot be opened.
std::optional<OpenedDatabase> openExistingDatabase(const std::string& location,
                                                   WriterWait wait = WriterWait::Engine);

// The received directory and the existing database a command works on.
struct IntakeTarget {
    std::string directory;
    OpenedDatabase opened;
};
// Both, checked as receivedDirectory and openExistingDatabase check them, the directory first;
// nullopt, after saying why, when either will not do.
std::optional<IntakeTarget> openIntakeTarget(const std::string& input, const std::string& location,
                                             WriterWait wait = WriterWait::Engine);

// Tells what serverWarnings (common/server_warnings.h) finds, each a line on standard error
// (unless `quiet`) and in the messages log, never a box: init, run and watch do, once.
void warnAboutServer(const OpenedDatabase& opened, bool quiet);

// The names of the *.XML files in `directory` that `only` selects (all when it is empty), in
// the listing's order; nullopt, after saying why, when a name of `only` is not there or the
// directory cannot be read. `shownInput` is the directory as the user gave it.
std::optional<std::vector<std::string>> selectedNames(const std::string& directory,
                                                      const std::vector<std::string>& only,
                                                      const std::string& shownInput);

// "quandrel-upload: WHAT: DESCRIPTION (fout N)" on standard error.
void printFailure(const std::string& what, const Failure& f);

}  // namespace quandrel::apps
