// `quandrel-upload call NAME [ARG]...`: one public member of the messages window (or of
// AlgFunc) called by name, for scripts and for checking the services from a shell.
//
// Arguments are typed by a prefix: int: (16-bit), long: (32-bit), dbl:, cur:, str:, hex: (a
// text written as the hexadecimal codes of its Windows-1252 characters, so that NUL and every
// byte can be passed), bool:true|false, and the words empty, null and missing; a bare word is
// text. The result goes to the first line of standard output (text as it is, or with --hex as
// hexadecimal codes; other values in their text form; an empty value as nothing), followed by
// an ARGn=value line for every argument the member changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/variant.h"
#include "console_services.h"

namespace quandrel::apps {

struct CallOptions {
    std::string name;
    std::vector<std::string> arguments;
    bool hex = false;
    apps::AnswerPolicy answer = apps::defaultAnswerPolicy();
    std::string boxesFile;
    bool quiet = false;
};

// The value a typed argument word stands for; nullopt with a message for a word that is not
// one (a bad number, bad hexadecimal digits, bool: without true or false).
std::optional<Variant> parseArgument(const std::string& word, std::string& problem);

// How a value is printed: text as it is (or as hexadecimal codes), others in their text form.
std::string printedValue(const Variant& value, bool hex);

int runCall(const CallOptions& options);

}  // namespace quandrel::apps
