// The line of the messages log that tells a failure whole: what did not happen, ": ", and the
// record's reason with its subject (reasonText), in red. A box keeps its own text; this line is
// where the log finds the rest: the number a box may not show, the file, the element, the place.
//     Niet verwerkt: 5 - Ongeldige aanroep of ongeldig argument; bestand /pad/ontvangen/a.xml,
//     element CONTRACT/Polis, regel 3, kolom 7
#pragma once

#include <string>
#include <string_view>

#include "common/export.h"
#include "common/failure.h"

namespace quandrel::messages {

// The line's text, without its line end.
QUANDREL_EXPORT std::string failureLine(std::string_view what, const FailureRecord& failure);

// Adds the line to this thread's messages window (alg()).
QUANDREL_EXPORT void logFailureLine(std::string_view what, const FailureRecord& failure);

}  // namespace quandrel::messages
