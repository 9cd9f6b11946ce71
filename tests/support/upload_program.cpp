/*
 * Builds one shell command line from quoted words, runs it to its end and returns the exit status
 * with what was written.
 */
#include "support/upload_program.h"

#include <sys/wait.h>

#include <cstdlib>

#include "support/files.h"

namespace quandrel::testing {

std::string shellQuoted(const std::string& word) {
    std::string q = "'";
    // A single quote cannot stand inside single quotes, so each closes them, adds an escaped one
    // and reopens: a'b becomes 'a'\''b'.
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

ProgramOutcome runUploadProgram(const std::vector<std::string>& arguments,
                                const std::filesystem::path& scratch,
                                const std::optional<std::string>& password) {
    std::string command = password ? "PGPASSWORD=" + shellQuoted(*password) + " " : std::string();
    command += shellQuoted(std::string(QUANDREL_BIN_DIR) + "/quandrel-upload");
    for (const auto& a : arguments)
        command += " " + shellQuoted(a);
    const std::filesystem::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    command += " </dev/null >" + shellQuoted(out.string()) + " 2>" + shellQuoted(err.string());
    const int raw = std::system(command.c_str());
    // WEXITSTATUS has a meaning only after a normal exit; the shell itself answers 127 when it
    // finds no program.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
}

}  // namespace quandrel::testing
