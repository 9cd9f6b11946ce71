/*
 * Runs one member of the messages window by name and prints what came of it. runCall looks up the
 * member, turns the words into Variants with parseArgument, opens a console session and invokes
 * the member. The result and the changed arguments go to standard output through printedValue,
 * while errors go to standard error. The exit status tells a call that could not start from one
 * that ended in a Failure.
 */
#include "call_command.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "common/codepage.h"
#include "common/failure.h"
#include "console_session.h"
#include "control/window_dispatch.h"
#include "exit_status.h"

namespace quandrel::apps {
namespace {

std::optional<double> number(const std::string& text) {
    double value;
    return parseNumber(text, value) ? std::optional<double>(value) : std::nullopt;
}

// Decodes two digits at a time into Windows-1252 bytes and returns them as UTF-8: "80" becomes the
// euro sign. An odd number of digits gives nullopt, and no digits at all give an empty text.
std::optional<std::string> fromHex(const std::string& digits) {
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        // sscanf alone would accept a pair such as " A" or "+A", since it skips blanks and takes a
        // sign, so both characters are also checked as hexadecimal digits.
        if (std::sscanf(digits.substr(i, 2).c_str(), "%2x", &value) != 1 ||
            !std::isxdigit(static_cast<unsigned char>(digits[i])) ||
            !std::isxdigit(static_cast<unsigned char>(digits[i + 1]))) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(value));
    }
    return codepage::cp1252ToUtf8(bytes);
}

std::string toHex(const std::string& text) {
    std::string out;
    char digits[3];
    for (const char c : codepage::utf8ToCp1252(text)) {
        // Without the cast a byte such as E9 could be sign-extended to FFFFFFE9, which the
        // three-byte buffer would cut to "FF".
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
        out += digits;
    }
    return out;
}

}  // namespace

std::optional<Variant> parseArgument(const std::string& word, std::string& problem) {
    // These words win over plain text; to pass the text "empty" itself, write str:empty.
    if (word == "empty")
        return Variant();
    if (word == "null")
        return Variant::null();
    if (word == "missing")
        return Variant::missing();
    // Only the first colon splits, so str:a:b is the text "a:b". A word such as x:y has an unknown
    // prefix and reaches the last line whole, colon included.
    const size_t colon = word.find(':');
    const std::string prefix = colon == std::string::npos ? "" : word.substr(0, colon);
    const std::string rest = colon == std::string::npos ? word : word.substr(colon + 1);
    try {
        if (prefix == "str")
            return Variant(rest);
        if (prefix == "hex") {
            if (auto text = fromHex(rest))
                return Variant(*text);
            problem = "hex: verwacht paren hexadecimale cijfers: " + word;
            return std::nullopt;
        }
        if (prefix == "bool") {
            if (rest == "true" || rest == "false")
                return Variant(rest == "true");
            problem = "bool: verwacht true of false: " + word;
            return std::nullopt;
        }
        if (prefix == "int" || prefix == "long" || prefix == "dbl" || prefix == "cur") {
            const auto value = number(rest);
            if (!value) {
                problem = prefix + ": verwacht een getal: " + word;
                return std::nullopt;
            }
            // The number is parsed as a double first and narrowed by Variant's own conversions. A
            // Failure they throw is caught below and becomes the problem text.
            if (prefix == "int")
                return Variant(Variant(*value).toInteger());
            if (prefix == "long")
                return Variant(Variant(*value).toLong());
            if (prefix == "dbl")
                return Variant(*value);
            // Currency is held as a whole number of ten-thousandths: cur:1.5 becomes 15000, and
            // cur:1.23456 is rounded to 12346, which is 1.2346.
            return Variant(Currency{static_cast<int64_t>(std::llround(*value * 10000))});
        }
    } catch (const Failure& f) {
        problem = word + ": " + f.description();
        return std::nullopt;
    }
    return Variant(word);  // a bare word (or an unknown prefix) is text
}

// `hex` affects text only. Null, Missing and Object are named here before toText() handles the
// remaining kinds.
std::string printedValue(const Variant& value, bool hex) {
    if (value.isText())
        return hex ? toHex(*value.text()) : *value.text();
    if (value.isNull())
        return "Null";
    if (value.isMissing())
        return "Missing";
    if (value.isObject())
        return "Object";
    return value.toText();
}

int runCall(const CallOptions& options) {
    const control::WindowMember* member = control::findWindowMember(options.name);
    if (!member) {
        std::cerr << "quandrel-upload: " << options.name
                  << " is geen lid van het meldingenvenster; zie quandrel-upload call --help\n";
        return kUsageOrDatabase;
    }
    std::vector<Variant> arguments;
    // The words are parsed before the session is opened, so a bad one ends the command without
    // opening it.
    for (const auto& word : options.arguments) {
        std::string problem;
        auto value = parseArgument(word, problem);
        if (!value) {
            std::cerr << "quandrel-upload: " << problem << "\n";
            return kUsageOrDatabase;
        }
        arguments.push_back(*value);
    }

    // The session stays in scope until the function returns, and so covers the member call.
    const auto session = ConsoleSession::open(options.answer, options.quiet, options.boxesFile);
    if (!session)
        return kUsageOrDatabase;

    // The member may write into `arguments`, so this copy is what shows afterwards which ones it
    // changed.
    const std::vector<Variant> before = arguments;
    try {
        const Variant result = control::invokeWindowMember(*member, arguments);
        std::cout << printedValue(result, options.hex) << "\n";
    } catch (const Failure& f) {
        // A Failure from the member ends the call here, without result or ARG lines.
        std::cerr << "Fout " << f.number() << ": " << f.description() << "\n";
        return kSomeNotStored;
    }
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (!(arguments[i] == before[i])) {
            // Numbered from 1: a change to the first argument prints as ARG1=value.
            std::cout << "ARG" << i + 1 << "=" << printedValue(arguments[i], options.hex) << "\n";
        }
    }
    return kAllStored;
}

}  // namespace quandrel::apps
