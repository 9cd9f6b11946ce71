/*
 * Writes one record's text by recursion, its leaves first and the nested record after them, then
 * repeats that text. The arguments alone decide the result, so each run of a benchmark reads the
 * same bytes.
 */
#include "sample_text.h"

namespace quandrel::bench {
namespace {

const char* const kLeafValues[] = {"9329960353",
                                   "Opstalverzekering",
                                   "1998-12-13",
                                   "18294,05",
                                   "uitkering machtiging dekking premie",
                                   "C33",
                                   "Dorpsweg 12a",
                                   "Ede"};

// Pads the number to two digits: 9 gives Niveau09, 10 gives Niveau10.
std::string levelName(int level) {
    return (level < 10 ? "Niveau0" : "Niveau") + std::to_string(level);
}

void appendRecord(std::string& out, const std::string& name, int leaves, int level, int depth) {
    out += "<" + name + ">\r\n";
    for (int i = 0; i < leaves; ++i) {
        const std::string leaf = "Veld" + std::to_string(i + 1);
        // The eight values come round again: Veld9 holds the same value as Veld1.
        out += "  <" + leaf + ">" + kLeafValues[i % 8] + "</" + leaf + ">\r\n";
    }
    // Levels count from 1, so depth 3 nests three records, and a depth below 1 still writes one.
    if (level < depth)
        appendRecord(out, levelName(level + 1), leaves, level + 1, depth);
    out += "</" + name + ">\r\n";
}

}  // namespace

std::string recordText(const std::string& name, int leaves, int depth) {
    std::string out;
    appendRecord(out, name, leaves, 1, depth);
    return out;
}

std::string headContent(int count, int leaves, int depth) {
    const std::string record = recordText(levelName(1), leaves, depth);
    std::string out;
    out.reserve(record.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out += record;
    return out;
}

}  // namespace quandrel::bench
