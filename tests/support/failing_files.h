// Files the intake refuses, each with the whole failure record its ends must tell: files that
// are not well formed (a fault on line 1, on a later line, and after Windows-1252 bytes or
// UTF-16 characters on its line, where a column of bytes would differ from one of characters),
// and a field the schema step cannot make. Lines and columns count from 1; the column in
// characters of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/files.h"

namespace quandrel::testing {

struct FailingFile {
    std::string name;
    std::string bytes;
    int32_t number;
    std::string element;
    std::string table;
    std::string field;
    int64_t line;
    int64_t column;
};

inline const std::vector<FailingFile>& failingFiles() {
    static const std::vector<FailingFile> files = {
        {"regel1.xml", "<?xml?><B><CONTRACT><Polis><Nr>1</Polis></CONTRACT></B>", 5,
         "CONTRACT/Polis/Nr", "", "", 1, 28},
        {"regel4.xml",
         "<?xml?>\r\n<B>\r\n<CONTRACT>\r\n  <Polis><Nr>1</Polis>\r\n</CONTRACT>\r\n</B>\r\n", 5,
         "CONTRACT/Polis/Nr", "", "", 4, 10},
        // "Café€" in Windows-1252: two characters, five bytes once decoded.
        {"cp1252.xml",
         "<?xml?>\n<B><CONTRACT><Polis><Naam>Caf\xE9\x80</Naam><Nr>1</Polis></CONTRACT></B>", 5,
         "CONTRACT/Polis/Nr", "", "", 2, 39},
        // The same line in UTF-16, "Café" and a letter outside the basic plane (a pair): still
        // five characters.
        {"utf16.xml",
         utf16File(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<B><CONTRACT><Polis><Naam>"
                   u"Caf\u00E9\U0001F600</Naam><Nr>1</Polis></CONTRACT></B>",
                   false),
         5, "CONTRACT/Polis/Nr", "", "", 2, 39},
        {"veld.xml", "<?xml?><B><CONTRACT><Polis><N\x01r>1</N\x01r></Polis></CONTRACT></B>", 3125,
         "CONTRACT/Polis", "Polis", "N\x01r", 0, 0},
    };
    return files;
}

// What the ends tell of the file's subject after its element, as far as it is known:
// ", tabel T", ", veld F", ", regel L, kolom C".
inline std::string placeText(const FailingFile& file) {
    std::string place = file.table.empty() ? "" : ", tabel " + file.table;
    place += file.field.empty() ? "" : ", veld " + file.field;
    if (file.line > 0)
        place += ", regel " + std::to_string(file.line) + ", kolom " + std::to_string(file.column);
    return place;
}

}  // namespace quandrel::testing
