// The Dutch refusal of a command line that CLI11 refused, for "quandrel-upload: TEXT".
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace quandrel::apps {

std::string usageErrorText(const CLI::App& app, const CLI::ParseError& error);

// The option the refusal is about ("--answer"), empty when it names none.
std::string optionOfError(const CLI::ParseError& error);

}  // namespace quandrel::apps
