// The frame of the command line's help and refusals in Dutch, around the Dutch texts of its
// options: "Gebruik", "Opties", "VERPLICHT" instead of CLI11's English words.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace quandrel::apps {

class DutchFormatter : public CLI::Formatter {
  public:
    DutchFormatter();
    std::string make_group(std::string group, bool isPositional,
                           std::vector<const CLI::Option*> options) const override;
};

// Gives `app` the Dutch formatter, help flag and group names; call it before adding the
// subcommands, which take them over.
void speakDutch(CLI::App& app);

// Validators that refuse in Dutch: one of `words`; a number of at least zero; above zero.
CLI::Validator oneOf(std::vector<std::string> words);
CLI::Validator atLeastZero();
CLI::Validator aboveZero();

}  // namespace quandrel::apps
