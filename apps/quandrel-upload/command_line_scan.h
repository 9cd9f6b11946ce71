// A look at the arguments before CLI11 parses them: which subcommand they choose, which of its
// options they give, and the first word that is no subcommand or option at its place, with
// the valid one closest to it. CLI11 itself names none of these ("A subcommand is required"
// for an unknown subcommand, "--database is required" for --databse).
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace quandrel::apps {

struct CommandLineScan {
    CLI::App* subcommand = nullptr;    // nullptr: none chosen
    size_t subcommandAt = 0;           // its place among the arguments
    std::vector<std::string> given;    // the chosen subcommand's options given, as "--name"
    std::optional<std::string> value;  // of the option asked for, when given
    std::string unknown;               // the Dutch refusal of the first unknown word, or empty
};

// Scans `arguments` (without the program's name) against `app`; `valueOf` names an option
// ("--config") whose value the scan returns.
CommandLineScan scanCommandLine(CLI::App& app, const std::vector<std::string>& arguments,
                                const std::string& valueOf);

// The word of `candidates` closest to `word` in edits (a swap of two neighbours is one), when
// it is close enough to be what was meant; empty otherwise.
std::string closestOf(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace quandrel::apps
