// What the fuzzers run on one input. The suite runs the same functions over the seed corpus and
// over every input a fuzzer ever found failing (regressions/), so a fault found once stays found.
//
// Each function checks what must hold of any input and aborts, saying what did not hold, when
// something does not: libFuzzer reports that as a crash, like the sanitizers' findings.
#pragma once

#include <string_view>

namespace quandrel::fuzz {

// Walks the input's elements with nextElement, level by level, and checks every element and
// failure against the text; checks that cutElement and GetXML (positions in characters) cut
// exactly the same elements and report failures as they say, and that an end tag index of the
// input finds the same elements.
void walkElements(std::string_view input);

// Takes the input as one received file through LeesXML into a fresh database, and checks the
// outcome: stored, with the source gone and its copy exact, and one success box; or not
// stored, with the source as it was, nothing in the database, and one failure box last.
void takeInFile(std::string_view input);

}  // namespace quandrel::fuzz
