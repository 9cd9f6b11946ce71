/*
 * Puts CLI11's help frame into Dutch and supplies validators with Dutch refusals. The formatter
 * fills a table of labels in its constructor, and make_group looks group names up in it while the
 * help is being written. The validators are closures that return an empty string to accept a value
 * and a message to refuse it; they leave the value itself unchanged.
 */
#include "dutch_help.h"

#include <charconv>
#include <memory>
#include <optional>

namespace quandrel::apps {

DutchFormatter::DutchFormatter() {
    label("Usage", "Gebruik");
    label("OPTIONS", "OPTIES");
    label("SUBCOMMAND", "SUBCOMMANDO");
    label("SUBCOMMANDS", "SUBCOMMANDO'S");
    label("Positionals", "Argumenten");
    label("REQUIRED", "VERPLICHT");
    label("TEXT", "TEKST");
    label("FLOAT", "GETAL");
    label("INT", "GETAL");
    label("Needs", "Vereist");
    label("Excludes", "Sluit uit");
    label("Env", "Omgeving");
    label("Options", "Opties");
    // Sets the width of the left column, which holds the option names, so that the descriptions
    // line up after it.
    column_width(32);
}

std::string DutchFormatter::make_group(std::string group, bool isPositional,
                                       std::vector<const CLI::Option*> options) const {
    // Group names are CLI11's own ("Options"), translated here: a subcommand's help flag is
    // made before it takes over its parent's defaults, so a group set there would miss it.
    return CLI::Formatter::make_group(get_label(group), isPositional, std::move(options));
}

void speakDutch(CLI::App& app) {
    app.formatter(std::make_shared<DutchFormatter>());
    app.group("Subcommando's");
    app.set_help_flag("-h,--help", "toont deze hulp en stopt");
}

namespace {

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    // The separator goes before every word but the first: "yes", "no" and "ask" become "yes, no,
    // ask".
    for (const std::string& word : words)
        text += (text.empty() ? "" : ", ") + word;
    return text;
}

// The value as a number, when it is one whole.
std::optional<double> numberOf(const std::string& value) {
    double number = 0;
    const char* end = value.data() + value.size();
    // from_chars ignores the locale, so the decimal sign is a point. "1.5" is read to its end,
    // while "1,5" stops at the comma and "12a" at the letter; both leave last short of end and are
    // refused. An empty value gives an error, as does a number out of range.
    const auto [last, error] = std::from_chars(value.data(), end, number);
    if (error != std::errc() || last != end)
        return std::nullopt;
    return number;
}

CLI::Validator numberCheck(bool zeroAllowed) {
    return CLI::Validator(
        [zeroAllowed](std::string& value) -> std::string {
            const std::optional<double> number = numberOf(value);
            if (!number)
                return value + " is geen getal";
            // With zeroAllowed "0" passes; without it the refusal reads "0 moet meer dan 0 zijn".
            // A negative number is refused either way.
            if (*number < 0 || (!zeroAllowed && *number == 0))
                return value + " moet " + (zeroAllowed ? "0 of meer" : "meer dan 0") + " zijn";
            return {};
        },
        "");
}

}  // namespace

CLI::Validator oneOf(std::vector<std::string> words) {
    // The closure keeps its own copy of the words, since the validator outlives this call.
    return CLI::Validator(
        [words](std::string& value) -> std::string {
            for (const std::string& word : words) {
                // The comparison is exact, with case: "Yes" does not match "yes".
                if (value == word)
                    return {};
            }
            return value + " is geen van: " + joined(words);
        },
        "");
}

CLI::Validator atLeastZero() {
    return numberCheck(true);
}

CLI::Validator aboveZero() {
    return numberCheck(false);
}

}  // namespace quandrel::apps
