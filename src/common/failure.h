// The failure record and the one exception type that carries it.
//
// Every failure of the component has a number (one hosts and logs already know, see
// failure_numbers.h), a source name, a Dutch description, a help file and a help context; and,
// where known, its subject: the file, the element, the table and field, and the place in the
// file's text. A box tells the number and description as it always did; the other ends (log
// lines, JSON lines, events) tell the whole record.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "common/export.h"

namespace quandrel {

struct FailureRecord {
    int32_t number = 0;
    std::string source;
    std::string description;
    std::string helpFile;
    int32_t helpContext = 0;
    // The subject, each empty or 0 when unknown. `elementPath` names the elements from the head
    // element down to the one concerned, joined by "/" ("CONTRACT/Polis/Nr"). `line` and
    // `column` count from 1, the column in characters of the file's text (a byte of a
    // Windows-1252 file is one character), after a line feed, CR LF or lone CR. Each has an
    // initializer, so that a record made of its first members only stays one.
    std::string file = {};
    std::string elementPath = {};
    std::string table = {};
    std::string field = {};
    int64_t line = 0;
    int64_t column = 0;
};

// The subject as one Dutch phrase, its known parts only: "bestand /pad/a.xml, element
// CONTRACT/Polis, tabel Polis, veld Nr, regel 3, kolom 14"; "" when nothing is known. Without
// `withFile`, the file is left out (for a line that names it already).
QUANDREL_EXPORT std::string subjectText(const FailureRecord& record, bool withFile = true);

// The whole reason on one line: the number, " - ", the description (line breaks made blanks)
// and, when any is known, "; " and the subject: "3261 - ... (Main); bestand /pad/a.xml, tabel
// Main". Without a number (0), only the description and the subject.
QUANDREL_EXPORT std::string reasonText(const FailureRecord& record, bool withFile = true);

class QUANDREL_EXPORT Failure : public std::exception {
  public:
    explicit Failure(FailureRecord record);
    Failure(int32_t number, std::string description, std::string source = "Quandrel");

    const FailureRecord& record() const noexcept { return record_; }
    // For a step above the one that failed that knows more of the subject (the file, the
    // element it was working on), to add it before the failure travels on.
    FailureRecord& record() noexcept { return record_; }
    int32_t number() const noexcept { return record_.number; }
    const std::string& description() const noexcept { return record_.description; }
    const std::string& source() const noexcept { return record_.source; }
    const char* what() const noexcept override { return record_.description.c_str(); }

  private:
    FailureRecord record_;
};

// The one way a failure is made: the standard description of its number (failure_numbers.h),
// followed by " (" `detail` ")" when a detail is given: the object concerned, so that the user
// knows what to put right. The same case has the same number and text wherever it arises.
[[noreturn]] QUANDREL_EXPORT void raise(int32_t number, std::string_view source = "Quandrel",
                                        std::string_view detail = {});

// The number as messages show it, with a sign position: a leading blank when not negative.
QUANDREL_EXPORT std::string withSignPosition(int32_t number);

}  // namespace quandrel
