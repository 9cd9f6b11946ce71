// quandrel-upload run to its end by the CLI tests, through the shell, standard input from
// /dev/null and its two output streams caught in files of the scratch directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quandrel::testing {

struct ProgramOutcome {
    int status = -1;  // the exit status, -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

// The word quoted for the shell, whatever bytes it holds.
std::string shellQuoted(const std::string& word);

// Runs the program with these arguments; its output goes to stdout.txt and stderr.txt in
// `scratch`. With `password`, PGPASSWORD is set to it for the program alone.
ProgramOutcome runUploadProgram(const std::vector<std::string>& arguments,
                                const std::filesystem::path& scratch,
                                const std::optional<std::string>& password = std::nullopt);

}  // namespace quandrel::testing
