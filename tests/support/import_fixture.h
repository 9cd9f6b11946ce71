// A received and a processed directory on disk and a fresh SQLite database with the head
// tables, registered as the host's workspace and database (slot 40), for tests of the import.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/database_location.h"
#include "support/files.h"
#include "support/fixture.h"

namespace quandrel::testing {

using Rows = std::vector<std::vector<std::string>>;

class ImportTest : public PlatformTest {
  protected:
    ImportTest();
    ~ImportTest() override;

    // Puts a file into the received directory and answers its full path.
    std::string receive(const std::string& name, const std::string& bytes);
    std::filesystem::path processedPathOf(const std::string& name) const;
    // LeesXML on the file, with the database number 40.
    bool lees(const std::string& path);
    // Expects the box that tells a file was stored.
    void expectStored(const std::string& path);
    // Expects the intake's failure box after a step below reported its own failure.
    void expectAbandoned();

    // Rows of a query on a connection of its own, every value as text ("NULL" for null).
    Rows query(const std::string& sql) const;
    // Every row of a table, in Id order.
    Rows table(const std::string& name) const;
    bool hasTable(const std::string& name) const;
    // The database's bytes-on-disk state summary: every table with its rows (for "unchanged").
    Rows snapshot() const;

    ScratchDir scratch;
    std::filesystem::path received;
    std::filesystem::path processed;
    std::filesystem::path databaseFile;
    apps::OpenedDatabase database;
};

}  // namespace quandrel::testing
