// The configuration file of `run`, `plan` and `watch` (--config FILE), one per watched inbox:
//
//     # a comment
//     database = /var/lib/quandrel/quandrel.sqlite
//     input = /srv/quandrel/ontvangen
//
// One `key = value` a line; blank lines and lines starting with # or ; are passed over. The
// value is the rest of the line after the first =, trimmed, never quoted. Keys are the long
// option names without dashes. A key of another subcommand (events, settle and rescan are
// watch's) is passed over, so one file serves all three; options on the command line win.
#pragma once

#include <CLI/CLI.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace quandrel::apps {

// What is wrong with the file, its text naming the file and, for a line, its number.
struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ConfigSetting {
    std::string key;
    std::string value;
    std::string where;  // "FILE, regel N"
};

// The settings of the file; throws ConfigError when it cannot be read, a line has no `=` or
// value, a key is unknown or repeated.
std::vector<ConfigSetting> readConfigFile(const std::string& path);

// The settings `subcommand` has an option for and `given` (its options on the command line,
// as "--name") does not hold. Throws ConfigError for a flag whose value is not true or false.
std::vector<ConfigSetting> settingsFor(const CLI::App& subcommand,
                                       const std::vector<ConfigSetting>& settings,
                                       const std::vector<std::string>& given);

// The setting as an argument for the parser: "--key=value", "--key" for a flag set true, empty
// for a flag set false.
std::string argumentOf(const CLI::App& subcommand, const ConfigSetting& setting);

}  // namespace quandrel::apps
