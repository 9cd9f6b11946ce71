#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dbase/registry.h"
#include "dbase/sqlite/sqlite_database.h"
#include "dbase/sqlite/sqlite_engine.h"
#include "fuzz_checks.h"
#include "fuzz_targets.h"
#include "hosting/database_location.h"
#include "messages/alg.h"
#include "xmlimport/import_failure.h"
#include "xmlimport/intake_journal.h"
#include "xmlimport/lees_xml.h"

namespace quandrel::fuzz {
namespace {

namespace fs = std::filesystem;

const std::string kIntakeTitle = "LeesXML: Er is iets foutgegaan in de verwerking";

// The received and processed directories, made once per process (under $TMPDIR, best a
// tmpfs: every file is flushed to disk).
struct Directories {
    Directories() {
        std::string pattern = (fs::temp_directory_path() / "quandrel-fuzz-XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
        root = pattern;
        fs::create_directory(root / "ontvangen");
        fs::create_directory(root / "verwerkt");
    }
    ~Directories() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

const Directories& directories() {
    static const Directories instance;
    return instance;
}

std::optional<std::string> contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The single number a query on the engine's connection answers.
long long number(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    require(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK,
            "the check query is valid");
    const long long value =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return value;
}

std::string text(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    require(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK,
            "the check query is valid");
    std::string value;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return value;
}

std::string quoted(const std::string& name) {
    std::string result = "\"";
    for (const char c : name)
        result += c == '"' ? std::string("\"\"") : std::string(1, c);
    return result + "\"";
}

std::vector<std::string> elementTables(sqlite3* db) {
    std::vector<std::string> names;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'Main' "
                       "AND name NOT LIKE 'sqlite^_%' ESCAPE '^' AND name NOT LIKE 'MSys%'",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return names;
}

// Every stored row is owned by a stored row: the table named by its ElemType_Owner ("MAIN":
// Main) holds a row whose Id is its Id_Owner. A head row is owned by a Main row, whatever its
// ElemType_Owner says (a head element nested in a record names that record).
void checkOwnership(sqlite3* db) {
    for (const std::string& table : elementTables(db)) {
        const std::string owners =
            "SELECT DISTINCT Id_Owner, ElemType_Owner, ElemType FROM " + quoted(table);
        sqlite3_stmt* statement = nullptr;
        require(sqlite3_prepare_v2(db, owners.c_str(), -1, &statement, nullptr) == SQLITE_OK,
                "every element table has its key fields");
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const long long id = sqlite3_column_int64(statement, 0);
            const auto* ownerType = sqlite3_column_text(statement, 1);
            const auto* type = sqlite3_column_text(statement, 2);
            require(ownerType != nullptr && type != nullptr,
                    "every row names its element and owner");
            const std::string owner = reinterpret_cast<const char*>(ownerType);
            const std::string element = reinterpret_cast<const char*>(type);
            const bool headRow = (element == "CONTRACT" || element == "PAKKET") && owner != element;
            const std::string ownerTable = headRow || owner == "MAIN" ? "Main" : owner;
            const std::string ownerRow =
                "SELECT count(*) FROM " + quoted(ownerTable) + " WHERE Id = " + std::to_string(id);
            require(number(db, ownerRow.c_str()) == 1, "every row's owner is a stored row");
        }
        sqlite3_finalize(statement);
    }
}

// Leaves named like the key fields overwrite them, as they may; ownership holds without them.
bool namesKeyFields(std::string_view input) {
    std::string lower(input);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.find("id_owner") != std::string::npos ||
           lower.find("elemtype") != std::string::npos;
}

void resetSharedState() {
    dbase::resetRegistry();
    messages::resetAlg();
    xmlimport::resetXMLFout();
}

}  // namespace

void takeInFile(std::string_view input) {
    const fs::path source = directories().root / "ontvangen" / "bestand.XML";
    const fs::path copy = directories().root / "verwerkt" / "bestand.XML";
    fs::remove(copy);
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
        require(static_cast<bool>(out), "the input file can be written");
    }

    resetSharedState();
    const dbase::sqlite::Opened opened = dbase::sqlite::openInMemory();
    apps::ensureHeadTables({opened.workspace, opened.database});
    dbase::registerWorkspace(Variant(std::static_pointer_cast<Object>(opened.workspace)));
    dbase::registerDatabase(Variant(std::static_pointer_cast<Object>(opened.database)));
    sqlite3* db =
        dynamic_cast<dbase::sqlite::SqliteDatabase&>(*opened.database).connection().handle();
    const long long tablesBefore = number(db, "SELECT count(*) FROM sqlite_master");

    const auto boxes = std::make_shared<CountedBoxes>();
    bool stored;
    {
        const platform::ScopedServices services({boxes, nullptr, nullptr, nullptr, nullptr});
        Variant dbNr = int16_t(40);
        stored = xmlimport::LeesXML(dbNr, Variant(source.string()));
    }

    require(text(db, "PRAGMA integrity_check") == "ok", "the database stays consistent");
    const auto& titles = boxes->titles();
    require(std::count(titles.begin(), titles.end(), "Verwerking") +
                    std::count(titles.begin(), titles.end(), kIntakeTitle) ==
                1,
            "the intake tells the outcome in one box");
    if (stored) {
        require(!fs::exists(source), "a stored file leaves the received directory");
        require(contentsOf(copy) == input, "a stored file's copy holds its bytes");
        require(!xmlimport::XMLFout(), "a stored file leaves XMLFout false");
        require(boxes->lastTitle() == "Verwerking" &&
                    boxes->lastPrompt() == "Bestand " + source.string() + " is verwerkt",
                "a stored file is told last");
        xmlimport::EndIntakeBatch();
        require(!opened.database->JournalEntry(xmlimport::journalKeyOf(source.string())),
                "no journal entry outlives the batch that deleted its source");
        if (!namesKeyFields(input))
            checkOwnership(db);
    } else {
        require(contentsOf(source) == input, "a file not stored stays as it was");
        require(xmlimport::XMLFout(), "a file not stored leaves XMLFout true");
        require(boxes->lastTitle() == kIntakeTitle && boxes->lastCode() == 16 &&
                    boxes->lastPrompt().ends_with(" Verwerking afgebroken"),
                "a file not stored ends with the intake's failure box");
        require(number(db, "SELECT count(*) FROM Main") == 0 &&
                    number(db, "SELECT count(*) FROM sqlite_master") == tablesBefore,
                "nothing of a file not stored stays in the database");
    }

    opened.workspace->Close();
    resetSharedState();
    fs::remove(source);
}

}  // namespace quandrel::fuzz
