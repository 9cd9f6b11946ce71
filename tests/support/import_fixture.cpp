#include "support/import_fixture.h"

#include <stdexcept>

#include "common/variant.h"
#include "dbase/registry.h"
#include "xmlimport/lees_xml.h"

namespace quandrel::testing {

ImportTest::ImportTest()
    : received(scratch / "ontvangen"),
      processed(scratch / "verwerkt"),
      databaseFile(scratch / "quandrel.sqlite") {
    std::filesystem::create_directories(received);
    std::filesystem::create_directories(processed);
    database = apps::openDatabase(databaseFile.string());
    apps::ensureHeadTables(database);
    dbase::registerWorkspace(Variant(std::static_pointer_cast<Object>(database.workspace)));
    dbase::registerDatabase(Variant(std::static_pointer_cast<Object>(database.database)));
}

ImportTest::~ImportTest() {
    dbase::resetRegistry();
}

std::string ImportTest::receive(const std::string& name, const std::string& bytes) {
    writeFile(received / name, bytes);
    return (received / name).string();
}

std::filesystem::path ImportTest::processedPathOf(const std::string& name) const {
    return processed / name;
}

bool ImportTest::lees(const std::string& path) {
    Variant dbNr = int16_t(40);
    return xmlimport::LeesXML(dbNr, Variant(path));
}

void ImportTest::expectStored(const std::string& path) {
    boxes().expect("Bestand " + path + " is verwerkt", 64, "Verwerking");
}

void ImportTest::expectAbandoned() {
    boxes().expect(" Verwerking afgebroken", 16, "LeesXML: Er is iets foutgegaan in de verwerking");
}

Rows ImportTest::query(const std::string& sql) const {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open the test database");
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error("bad test query: " + message + ": " + sql);
    }
    Rows rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = sqlite3_column_text(statement, i);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

Rows ImportTest::table(const std::string& name) const {
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    return query("SELECT * FROM " + quoted + " ORDER BY Id");
}

bool ImportTest::hasTable(const std::string& name) const {
    return !query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower('" +
                  name + "')")
                .empty();
}

Rows ImportTest::snapshot() const {
    Rows all;
    for (const auto& row : query("SELECT name FROM sqlite_master WHERE type IN ('table', 'index', "
                                 "'trigger') ORDER BY name")) {
        all.push_back({"table", row[0]});
        if (row[0].starts_with("sqlite_"))
            continue;
        std::string quoted = "\"" + row[0] + "\"";
        for (auto& r : query("SELECT * FROM " + quoted))
            all.push_back(r);
    }
    for (const auto& row : query("SELECT sql FROM sqlite_master ORDER BY name"))
        all.push_back(row);
    return all;
}

}  // namespace quandrel::testing
