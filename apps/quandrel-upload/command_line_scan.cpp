/*
 * Walks the argument words once, in step with how CLI11 would assign them, and stops at the first
 * word that fits nowhere. scanCommandLine starts with the options of the program itself and
 * switches to those of a subcommand once one is named. Values of options are skipped so that they
 * are not taken for subcommands or stray arguments. For an unknown word the helpers gather the
 * valid names, and closestOf or longOptionOf picks the one to suggest in the Dutch message.
 */
#include "command_line_scan.h"

#include <algorithm>
#include <cctype>

namespace quandrel::apps {
namespace {

// Edits between `a` and `b`: insertions, deletions, changes and swaps of neighbours.
size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of `a` and the first j of `b`. Row
    // and column 0 compare with an empty text, which costs one edit a character.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Two neighbours in swapped order count as one edit: "rnu" to "run" costs 1 here,
            // where two changes would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The one long option starting with the letter of a short one, in either case (-V, --version).
std::string longOptionOf(char letter, const std::vector<std::string>& names) {
    std::string found;
    for (const std::string& name : names) {
        // name[2] is the first letter after the dashes, so `names` must hold names in the "--name"
        // form that longNames gives.
        if (std::tolower(static_cast<unsigned char>(name[2])) ==
            std::tolower(static_cast<unsigned char>(letter))) {
            // Two options with the same first letter make the guess ambiguous, so none is
            // suggested.
            if (!found.empty())
                return {};
            found = name;
        }
    }
    return found;
}

std::string suggestion(const std::string& closest) {
    return closest.empty() ? std::string() : "; bedoelt u " + closest + "?";
}

std::vector<std::string> subcommandNames(CLI::App& app) {
    std::vector<std::string> names;
    // With a filter CLI11 returns the defined subcommands that pass it; without one it returns
    // those already parsed, and nothing has been parsed at this point.
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
        names.push_back(sub->get_name());
    return names;
}

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::vector<std::string> longNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
    }
    return names;
}

CLI::App* subcommandNamed(CLI::App& app, const std::string& word) {
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        if (sub->check_name(word))
            return sub;
    }
    return nullptr;
}

std::string shownCommand(const CLI::App& app, const CLI::App* sub) {
    return sub ? app.get_name() + " " + sub->get_name() : app.get_name();
}

}  // namespace

std::string closestOf(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    size_t bestDistance = 0;
    for (const std::string& candidate : candidates) {
        const size_t distance = editDistance(word, candidate);
        // The comparison is strict, so on a tie the earlier candidate stays.
        if (best.empty() || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    // Two edits in a word of a few letters may make any other word.
    const size_t allowed = word.size() <= 4 ? 1 : word.size() <= 7 ? 2 : 3;
    // "plna" has four letters and may differ by one edit, so "plan" is returned. For options the
    // dashes count in the length: "--databse" has nine characters and may differ by three.
    return !best.empty() && bestDistance <= allowed ? best : std::string();
}

CommandLineScan scanCommandLine(CLI::App& app, const std::vector<std::string>& arguments,
                                const std::string& valueOf) {
    CommandLineScan scan;
    CLI::App* current = &app;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--")
            break;  // the rest are arguments, whatever they look like
        // A lone "-" is too short to be an option and is handled as a plain word below.
        if (word.size() > 1 && word[0] == '-') {
            const bool isLong = word.starts_with("--");
            const size_t equals = word.find('=');
            // "--config=a.conf" gives "--config", and "-fx" gives "-f" with "x" as its possible
            // value. Without an equals sign substr() runs to the end of the word.
            const std::string name = isLong ? word.substr(0, equals) : word.substr(0, 2);
            const CLI::Option* option = current->get_option_no_throw(name);
            if (!option) {
                const std::string where = " voor " + shownCommand(app, scan.subcommand);
                scan.unknown = "onbekende optie " + name + where +
                               suggestion(isLong ? closestOf(name, longNames(*current))
                                                 : longOptionOf(name[1], longNames(*current)));
                return scan;
            }
            // The first long name is recorded whichever spelling was used, so a short form and an
            // alias compare equal later. Options of the program itself are left out.
            if (current != &app && !option->get_lnames().empty())
                scan.given.push_back("--" + option->get_lnames().front());
            // A flag expects no items, so the word after it is scanned on its own.
            const bool takesValue = option->get_items_expected_max() > 0;
            const bool attached = isLong ? equals != std::string::npos : word.size() > 2;
            std::optional<std::string> value;
            if (takesValue && attached)
                value = isLong ? word.substr(equals + 1) : word.substr(2);
            if (takesValue && !attached && i + 1 < arguments.size()) {
                // Moving `i` past the value keeps the loop from reading it as a subcommand or
                // stray argument.
                value = arguments[++i];
                // A repeatable option takes the words up to the next option.
                while (option->get_items_expected_max() > 1 && i + 1 < arguments.size() &&
                       !arguments[i + 1].starts_with("-"))
                    ++i;
            }
            // check_name matches each name the option has. If the option is given twice, the last
            // value stays.
            if (value && option->check_name(valueOf))
                scan.value = value;
            continue;
        }
        // The first plain word must name a subcommand; from then on `current` decides which
        // options and arguments are valid.
        if (current == &app) {
            CLI::App* sub = subcommandNamed(app, word);
            if (!sub) {
                const std::vector<std::string> names = subcommandNames(app);
                const std::string closest = closestOf(word, names);
                scan.unknown =
                    "onbekend subcommando " + word +
                    (closest.empty() ? "; kies uit: " + listed(names) : suggestion(closest));
                return scan;
            }
            scan.subcommand = current = sub;
            scan.subcommandAt = i;
            continue;
        }
        // Plain words are accepted as soon as the subcommand has a positional option. How many it
        // takes is not checked here.
        if (current->get_options([](const CLI::Option* o) { return o->get_positional(); })
                .empty()) {
            scan.unknown = "onverwacht argument " + word + " voor " + shownCommand(app, current);
            return scan;
        }
    }
    return scan;
}

}  // namespace quandrel::apps
