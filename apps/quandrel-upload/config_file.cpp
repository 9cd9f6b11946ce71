/*
 * Reads settings from a file, keeps those a subcommand can use and writes them as arguments for
 * CLI11. readConfigFile checks lines against the known keys without regard to the subcommand.
 * settingsFor then drops keys the subcommand lacks or the command line already gave, and
 * argumentOf turns one remaining setting into a word. Each setting carries its file and line in
 * `where`, so a later error can still point to its source.
 */
#include "config_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace quandrel::apps {
namespace {

// The size must match the list: a name removed without lowering the 9 leaves a null pointer, which
// keyList would turn into a std::string.
constexpr std::array<const char*, 9> kKeys = {"database", "input",  "answer", "events", "log",
                                              "settle",   "rescan", "boxes",  "quiet"};

// "\r" is trimmed too, because the file is read in binary mode and lines ending in CRLF keep it.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string keyList() {
    std::string text;
    for (const char* key : kKeys)
        text += (text.empty() ? "" : ", ") + std::string(key);
    return text;
}

const CLI::Option* optionOf(const CLI::App& subcommand, const std::string& key) {
    return subcommand.get_option_no_throw("--" + key);
}

bool isFlag(const CLI::Option& option) {
    return option.get_items_expected_max() == 0;
}

}  // namespace

std::vector<ConfigSetting> readConfigFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw ConfigError("kan het configuratiebestand " + path +
                          " niet lezen: " + std::strerror(errno));
    }
    std::vector<ConfigSetting> settings;
    int number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        // Drops a UTF-8 byte order mark, which would otherwise become part of the first key.
        if (number == 1 && line.starts_with("\xEF\xBB\xBF"))
            line.erase(0, 3);
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#' || text[0] == ';')
            continue;
        const std::string where = path + ", regel " + std::to_string(number);
        // Splitting at the first equals sign lets a value contain others: "input = a=b" gives the
        // value "a=b".
        const size_t equals = text.find('=');
        if (equals == std::string::npos)
            throw ConfigError(where + ": geen sleutel = waarde: " + text);
        ConfigSetting setting{trimmed(text.substr(0, equals)), trimmed(text.substr(equals + 1)),
                              where};
        if (std::find(kKeys.begin(), kKeys.end(), setting.key) == kKeys.end()) {
            throw ConfigError(where + ": onbekende sleutel " + setting.key +
                              "; geldig zijn: " + keyList());
        }
        if (setting.value.empty())
            throw ConfigError(where + ": " + setting.key + " heeft geen waarde");
        // A repeated key is refused rather than overridden, and the message names both lines.
        for (const ConfigSetting& earlier : settings) {
            if (earlier.key == setting.key)
                throw ConfigError(where + ": " + setting.key + " staat er al (" + earlier.where +
                                  ")");
        }
        settings.push_back(std::move(setting));
    }
    // getline also stops at the normal end of the file; bad() singles out a read error, so a
    // partly read file is not taken as complete.
    if (file.bad())
        throw ConfigError("kan het configuratiebestand " + path + " niet lezen");
    return settings;
}

std::vector<ConfigSetting> settingsFor(const CLI::App& subcommand,
                                       const std::vector<ConfigSetting>& settings,
                                       const std::vector<std::string>& given) {
    std::vector<ConfigSetting> taken;
    for (const ConfigSetting& setting : settings) {
        const CLI::Option* option = optionOf(subcommand, setting.key);
        if (!option)
            continue;
        // Checked before looking at `given`, so a wrong flag value is refused even when the
        // command line overrides it.
        if (isFlag(*option) && setting.value != "true" && setting.value != "false") {
            throw ConfigError(setting.where + ": " + setting.key + " = " + setting.value +
                              ": kies true of false");
        }
        if (std::find(given.begin(), given.end(), "--" + setting.key) == given.end())
            taken.push_back(setting);
    }
    return taken;
}

// The option is dereferenced unchecked, so `setting` must come from settingsFor for the same
// subcommand. Joining with "=" keeps a value that starts with a dash from being read as another
// option.
std::string argumentOf(const CLI::App& subcommand, const ConfigSetting& setting) {
    if (isFlag(*optionOf(subcommand, setting.key)))
        return setting.value == "true" ? "--" + setting.key : std::string();
    return "--" + setting.key + "=" + setting.value;
}

}  // namespace quandrel::apps
