// A fresh database of each engine, its workspace and database registered (slot 40), for the
// database layer's suites that run on both engines (TEST_P, instantiated with allEngines()).
// The database is opened in SetUp, which skips the PostgreSQL cases when no test server is set;
// a suite's own SetUp calls this one first and returns when IsSkipped().
//
// The PostgreSQL engine is opened with a short wait for another writer, so that a writer lock
// held by another process shows as 3261 as quickly as a lock does.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dbase/engine.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/test_database.h"

namespace quandrel::testing {

struct OpenedDatabase {
    std::shared_ptr<dbase::Workspace> workspace;
    std::shared_ptr<dbase::Database> database;
};

// Opens the database of `testDatabase` on a workspace of its own.
OpenedDatabase openEngine(const TestDatabase& testDatabase);

class EngineDbaseTest : public PlatformTest, public ::testing::WithParamInterface<Engine> {
  protected:
    EngineDbaseTest();
    ~EngineDbaseTest() override;
    void SetUp() override;

    Engine engine() const { return GetParam(); }
    dbase::Workspace& ws() { return *opened_.workspace; }
    dbase::Database& db() { return *opened_.database; }
    // Opens the database again, on a workspace of its own (another connection).
    OpenedDatabase reopen() const { return openEngine(*testDatabase_); }
    const TestDatabase& testDatabase() const { return *testDatabase_; }
    // Another fresh database of the same engine (a second file, a second server database).
    std::unique_ptr<TestDatabase> anotherDatabase(const std::string& name) const;

    // Creates table `name` with the fields given as (name, type, size), an auto-increment Id
    // first when `withId`.
    void makeTable(const std::string& name,
                   const std::vector<std::tuple<std::string, int, int>>& fields,
                   bool withId = true);
    // The number of rows of `table`, read by another connection.
    int64_t rowCount(const std::string& table) const { return testDatabase_->rowCount(table); }

    ScratchDir dir_;
    std::unique_ptr<TestDatabase> testDatabase_;
    OpenedDatabase opened_;
};

}  // namespace quandrel::testing
