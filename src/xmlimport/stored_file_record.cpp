/*
 * Builds one row for the table of stored files out of what the store of a file noted on its
 * thread, the file's fingerprint and the intake's outcome. Constructing a FileRowsNoting starts
 * the notes afresh, and the schema changes it hears are then appended to them. recordStoredFile
 * only reads the notes, so it has to run on the thread that stored the file, before another
 * FileRowsNoting begins there.
 */
#include "xmlimport/stored_file_record.h"

#include <cstdio>
#include <filesystem>

#include "common/utc_text.h"

namespace quandrel::xmlimport {
namespace {

// A name as a JSON string: element names may hold any character but the markup's own.
std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string rowsJson(const std::vector<std::pair<std::string, int64_t>>& rows) {
    std::string json = "{";
    // A size above 1 means that a pair already follows the brace, so the comma goes between pairs
    // only: A with 2 rows and B with 1 give {"A": 2, "B": 1}, and no tables give {}.
    for (const auto& [table, count] : rows)
        json += (json.size() > 1 ? ", " : "") + jsonString(table) + ": " + std::to_string(count);
    return json + "}";
}

std::string schemaJson(const std::vector<dbase::SchemaChange>& changes) {
    using Kind = dbase::SchemaChange::Kind;
    std::string json = "[";
    for (const dbase::SchemaChange& change : changes) {
        json += json.size() > 1 ? ", " : "";
        switch (change.kind) {
            case Kind::Table:
                json += "{\"kind\": \"table\", \"table\": " + jsonString(change.table) + "}";
                break;
            case Kind::Field:
                json += "{\"kind\": \"field\", \"table\": " + jsonString(change.table) +
                        ", \"field\": " + jsonString(change.field) + "}";
                break;
            case Kind::Relation:
                json += "{\"kind\": \"relation\", \"relation\": " + jsonString(change.relation) +
                        ", \"table\": " + jsonString(change.table) +
                        ", \"foreignTable\": " + jsonString(change.foreignTable) + "}";
                break;
        }
    }
    return json + "]";
}

}  // namespace

FileRowsNoted& fileRowsNoted() {
    thread_local FileRowsNoted noted;
    return noted;
}

FileRowsNoting::FileRowsNoting() : listening_(*this) {
    // Replaces all three notes at once, so that no Ids or schema changes of the thread's previous
    // file end up in this one's record.
    fileRowsNoted() = {std::chrono::system_clock::now(), {}, {}};
}

void FileRowsNoting::changed(const dbase::SchemaChange& change) {
    fileRowsNoted().schemaMade.push_back(change);
}

void recordStoredFile(dbase::Database& database, const std::string& path,
                      const SourceFingerprint& fingerprint, const IntakeOutcome& outcome) {
    const FileRowsNoted& noted = fileRowsNoted();
    dbase::StoredFile file;
    file.name = std::filesystem::path(path).filename().string();
    file.fingerprint = fingerprint.text();
    file.size = static_cast<int64_t>(fingerprint.size);
    file.machine = hostName();
    file.started = utcText(noted.started);
    file.ended = utcText(std::chrono::system_clock::now());
    file.rows = rowsJson(outcome.rowsPerTable);
    // Without a Main row, mainId keeps its default and mainIds stays empty; Ids 7 and 9 give
    // mainId 7 and mainIds "7,9".
    if (!noted.mainIds.empty())
        file.mainId = noted.mainIds.front();
    for (const int32_t id : noted.mainIds)
        file.mainIds += (file.mainIds.empty() ? "" : ",") + std::to_string(id);
    file.schemaMade = schemaJson(noted.schemaMade);
    database.RecordStoredFile(file);
}

}  // namespace quandrel::xmlimport
