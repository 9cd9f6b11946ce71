// The path a "not found" leaves out. The intake's box for a file whose processed directory is
// missing says "76 - Pad niet gevonden" and the source's path; the command line adds the
// directory it looked for, once per directory.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "xmlimport/intake_outcome.h"

namespace quandrel::apps {

class MissingDirectories {
  public:
    // "de map DIR bestaat niet; ..." when the file at `sourcePath` failed because its processed
    // directory is missing and this directory was not told before; nullopt otherwise.
    std::optional<std::string> note(const std::string& sourcePath,
                                    const xmlimport::IntakeOutcome& outcome);

  private:
    std::set<std::string> told_;
};

// The text of that note for `directory`.
std::string missingDirectoryText(const std::string& directory);

// The processed directory of `sourcePath` when the outcome's failure is a path not found and the
// directory is not there; nullopt otherwise.
std::optional<std::string> missingProcessedDirectory(const std::string& sourcePath,
                                                     const xmlimport::IntakeOutcome& outcome);

}  // namespace quandrel::apps
