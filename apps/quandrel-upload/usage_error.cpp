/*
 * Turns CLI11's English errors into Dutch ones, choosing by the error's class name and by fixed
 * fragments of its message. A text that matches no case is returned in CLI11's own words.
 */
#include "usage_error.h"

namespace quandrel::apps {
namespace {

// Without the marker the whole text comes back, so nothing is lost when the wording differs.
std::string afterLast(const std::string& text, const std::string& marker) {
    const size_t at = text.rfind(marker);
    return at == std::string::npos ? text : text.substr(at + marker.size());
}

std::string subcommandList(const CLI::App& app) {
    std::string text;
    // The filter accepts every subcommand; without one, CLI11 lists just those that were parsed.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        text += (text.empty() ? "" : ", ") + sub->get_name();
    return text;
}

}  // namespace

// The option is taken from the start of the message up to the first colon or space: "--answer: x"
// gives "--answer".
std::string optionOfError(const CLI::ParseError& error) {
    const std::string text = error.what();
    if (!text.starts_with("-"))
        return {};
    return text.substr(0, text.find_first_of(": "));
}

std::string usageErrorText(const CLI::App& app, const CLI::ParseError& error) {
    const std::string kind = error.get_name();
    const std::string text = error.what();
    const std::string option = optionOfError(error);
    if (kind == "RequiredError") {
        if (text.starts_with("A subcommand"))
            return "geef een subcommando: " + subcommandList(app);
        const size_t at = text.find(" is required");
        if (at != std::string::npos)
            return text.substr(0, at) + " is verplicht";
    }
    if (kind == "ArgumentMismatch" && !option.empty()) {
        return text.find("missing") != std::string::npos ? option + " mist een waarde"
                                                         : option + " is meer dan een keer gegeven";
    }
    if (kind == "ValidationError")
        return text;
    if (kind == "ConversionError")
        return "ongeldige waarde: " + afterLast(text, "convert: ");
    if (kind == "ExtrasError")
        return "onverwachte argumenten: " + afterLast(text, "expected: ");
    return text;
}

}  // namespace quandrel::apps
