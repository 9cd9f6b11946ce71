// Texts for the micro-benchmarks, shaped like the corpus of gen-corpus: record elements with
// leaf children, optionally a chain of nested records below each.
#pragma once

#include <string>

namespace quandrel::bench {

// One record element `name` with `leaves` leaf children and, below it, a chain of `depth` - 1
// nested records (Niveau02 ... NiveauNN), each with `leaves` leaves of its own.
std::string recordText(const std::string& name, int leaves, int depth = 1);

// `count` records of one kind, as the content of a head element.
std::string headContent(int count, int leaves, int depth = 1);

}  // namespace quandrel::bench
