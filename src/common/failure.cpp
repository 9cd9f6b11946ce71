/*
 * Builds the failures the component throws and words them for people. A raise finds the standard
 * text by number, adds the detail and throws; a catcher can add subject fields to the record, and
 * reasonText then joins number, description and subject into one line.
 */
#include "common/failure.h"

#include "common/failure_numbers.h"

namespace quandrel {

Failure::Failure(FailureRecord record) : record_(std::move(record)) {}

// FailureRecord is filled in member order, source before description, the reverse of the
// parameters; the subject members keep their own initializers.
Failure::Failure(int32_t number, std::string description, std::string source)
    : record_{number, std::move(source), std::move(description), {}, 0} {}

void raise(int32_t number, std::string_view source, std::string_view detail) {
    std::string description = failures::describe(number);
    if (!detail.empty()) {
        description += " (";
        description += detail;
        description += ")";
    }
    throw Failure(number, std::move(description), std::string(source));
}

std::string subjectText(const FailureRecord& record, bool withFile) {
    std::string text;
    auto add = [&](std::string_view label, std::string_view value) {
        if (value.empty())
            return;
        if (!text.empty())
            text += ", ";
        text += label;
        text += ' ';
        text += value;
    };
    if (withFile)
        add("bestand", record.file);
    add("element", record.elementPath);
    add("tabel", record.table);
    add("veld", record.field);
    if (record.line > 0) {
        add("regel", std::to_string(record.line));
        add("kolom", std::to_string(record.column));
    }
    return text;
}

std::string reasonText(const FailureRecord& record, bool withFile) {
    std::string text = record.number != 0 ? std::to_string(record.number) + " - " : std::string();
    // A break is dropped when nothing precedes it or a blank does, so CR LF gives one blank, and a
    // break right after "3261 - " gives none.
    for (const char c : record.description) {
        const bool lineBreak = c == '\r' || c == '\n';
        if (!lineBreak)
            text += c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    const std::string subject = subjectText(record, withFile);
    if (!subject.empty())
        text += (text.empty() ? "" : "; ") + subject;
    return text;
}

std::string withSignPosition(int32_t number) {
    std::string digits = std::to_string(number);
    return number < 0 ? digits : " " + digits;
}

}  // namespace quandrel
