// A received and a processed directory on disk and a fresh database with the head tables,
// registered as the host's workspace and database (slot 40), for tests of the import.
//
// ImportTest() is an SQLite file, opened at once. EngineImportTest runs a TEST_P suite on both
// engines (INSTANTIATE_TEST_SUITE_P(Engines, Fixture, allEngines(), engineName)); its database
// is opened in SetUp, which skips the PostgreSQL cases when no test server is set.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hosting/database_location.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/test_database.h"

namespace quandrel::testing {

// The title of the intake's failure boxes.
inline const std::string kIntakeFailureTitle = "LeesXML: Er is iets foutgegaan in de verwerking";
// The question when another user holds the head table Main, its code and its answers.
inline const std::string kLockedMain =
    "Recordset: Main\r\nDe tabel is vergrendeld door een andere gebruiker\r\n\r\n"
    "Wilt u het opnieuw proberen?";
inline constexpr int32_t kRetryBox = 36;
inline constexpr int32_t kYes = 6;
inline constexpr int32_t kNo = 7;

class ImportTest : public PlatformTest {
  protected:
    ImportTest();
    explicit ImportTest(Engine engine);
    ~ImportTest() override;
    void SetUp() override;

    // Puts a file into the received directory and answers its full path.
    std::string receive(const std::string& name, const std::string& bytes);
    std::filesystem::path processedPathOf(const std::string& name) const;
    // LeesXML on the file, with the database number 40.
    bool lees(const std::string& path);
    // Expects the box that tells a file was stored.
    void expectStored(const std::string& path);
    // Expects the intake's failure box after a step below reported its own failure.
    void expectAbandoned();
    // Expects the intake's failure box of a failure it met itself, with the file's path.
    void expectRefused(int32_t number, const std::string& description, const std::string& path);

    Engine engine() const { return engine_; }
    // The database as hosts name it (quandrel-upload --database).
    std::string location() const { return testDatabase().location(); }
    // Rows of a query on a connection of its own, every value as text ("NULL" for null). For
    // both engines, names in the SQL are quoted ("Id", not Id).
    Rows query(const std::string& sql) const;
    // Every row of a table, in Id order.
    Rows table(const std::string& name) const;
    bool hasTable(const std::string& name) const;
    // The columns of a table, in order.
    std::vector<std::string> columns(const std::string& table) const;
    // SQL run behind the component's back; the engine's message when it fails, else "".
    std::string execute(const std::string& sql) const;
    // Every table with its rows and its definition (for "unchanged").
    Rows snapshot() const;
    // The test's database as other processes reach it.
    const TestDatabase& testDatabase() const;

    ScratchDir scratch;
    std::filesystem::path received;
    std::filesystem::path processed;
    std::filesystem::path databaseFile;  // the SQLite file
    apps::OpenedDatabase database;

  private:
    void openDatabase();

    Engine engine_;
    bool openedAtOnce_;
    std::unique_ptr<TestDatabase> server_;  // the PostgreSQL database
    mutable std::unique_ptr<TestDatabase> fileView_;
};

class EngineImportTest : public ImportTest, public ::testing::WithParamInterface<Engine> {
  protected:
    EngineImportTest() : ImportTest(GetParam()) {}
};

}  // namespace quandrel::testing
