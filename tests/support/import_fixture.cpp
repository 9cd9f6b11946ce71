/*
 * Prepares the directories and the database for an import test, registers the database where the
 * import looks it up, and gives tests a second way in to check the result. The component works
 * through the connection in `database`, while query, table, execute and snapshot go through
 * testDatabase(), outside that connection. Expected boxes must be scripted before the import runs.
 */
#include "support/import_fixture.h"

#include "common/variant.h"
#include "dbase/registry.h"
#include "xmlimport/lees_xml.h"

namespace quandrel::testing {

// Opens in the constructor, so that a derived fixture can use the database in its own. The flag
// keeps SetUp from opening it again.
ImportTest::ImportTest() : ImportTest(Engine::Sqlite) {
    openedAtOnce_ = true;
    openDatabase();
}

ImportTest::ImportTest(Engine engine)
    : received(scratch / "ontvangen"),
      processed(scratch / "verwerkt"),
      databaseFile(scratch / "quandrel.sqlite"),
      engine_(engine),
      openedAtOnce_(false) {
    std::filesystem::create_directories(received);
    std::filesystem::create_directories(processed);
}

ImportTest::~ImportTest() {
    // The registry's references go first, then the fixture's own, so that neither holds the
    // database when the server's test database goes.
    dbase::resetRegistry();
    database = {};
    server_.reset();
}

void ImportTest::SetUp() {
    PlatformTest::SetUp();
    if (openedAtOnce_)
        return;
    // GTEST_SKIP returns from SetUp, so nothing is opened for an engine that cannot be tested.
    if (const std::string why = whyUntestable(engine_); !why.empty())
        GTEST_SKIP() << why;
    openDatabase();
}

void ImportTest::openDatabase() {
    // Must come before testDatabase() is asked for a location. For SQLite server_ stays null and
    // the location is that of the file.
    if (engine_ == Engine::Postgres)
        server_ = std::make_unique<TestDatabase>(engine_, databaseFile);
    database = apps::openDatabase(testDatabase().location());
    apps::ensureHeadTables(database);
    dbase::registerWorkspace(Variant(std::static_pointer_cast<Object>(database.workspace)));
    dbase::registerDatabase(Variant(std::static_pointer_cast<Object>(database.database)));
}

// The view is built on first use and kept until databaseFile names another path; it is mutable
// because const queries may have to renew it.
const TestDatabase& ImportTest::testDatabase() const {
    if (server_)
        return *server_;
    // The file may have been moved by the test; the view follows it.
    if (!fileView_ || fileView_->location() != databaseFile.string())
        fileView_ = std::make_unique<TestDatabase>(Engine::Sqlite, databaseFile);
    return *fileView_;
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
    boxes().expect(" Verwerking afgebroken", 16, kIntakeFailureTitle);
}

// For number 5 the box reads "5 - ", the description, an empty line, the path, and on the next
// line the same text expectAbandoned expects alone, leading space included.
void ImportTest::expectRefused(int32_t number, const std::string& description,
                               const std::string& path) {
    boxes().expect(std::to_string(number) + " - " + description + "\r\n\r\n" + path +
                       "\r\n Verwerking afgebroken",
                   16, kIntakeFailureTitle);
}

Rows ImportTest::query(const std::string& sql) const {
    return testDatabase().query(sql);
}

Rows ImportTest::table(const std::string& name) const {
    // The order makes rows comparable by position. Id is quoted because PostgreSQL folds unquoted
    // names to lower case.
    return query("SELECT * FROM " + quotedName(name) + " ORDER BY \"Id\"");
}

bool ImportTest::hasTable(const std::string& name) const {
    return testDatabase().hasTable(name);
}

std::vector<std::string> ImportTest::columns(const std::string& table) const {
    return testDatabase().columns(table);
}

std::string ImportTest::execute(const std::string& sql) const {
    return testDatabase().execute(sql);
}

Rows ImportTest::snapshot() const {
    return testDatabase().snapshot();
}

}  // namespace quandrel::testing
