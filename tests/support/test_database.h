// A fresh, empty database of one engine for one test, and how a test looks into it from the
// outside: an SQLite file, or a PostgreSQL database made on the test server and dropped at the
// end. Tests that run on both engines are parameterised by Engine:
//
//     class Fixture : public ..., public ::testing::WithParamInterface<Engine> { ... };
//     INSTANTIATE_TEST_SUITE_P(Engines, Fixture, allEngines(), engineName);
//
// The test server is named by QUANDREL_TEST_POSTGRES, a postgresql:// URI of a role that may
// CREATE DATABASE (scripts/test starts a server on loopback and sets it, with PGPASSWORD); the
// PostgreSQL cases skip themselves when it is not set.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace quandrel::testing {

using Rows = std::vector<std::vector<std::string>>;

enum class Engine { Sqlite, Postgres };

inline auto allEngines() {
    return ::testing::Values(Engine::Sqlite, Engine::Postgres);
}
// "Sqlite" or "Postgres", for the names of parameterised tests and their messages.
void PrintTo(Engine engine, std::ostream* out);
std::string engineName(const ::testing::TestParamInfo<Engine>& info);
// Why the tests of an engine cannot run here; empty when they can.
std::string whyUntestable(Engine engine);

class TestDatabase {
  public:
    // SQLite: the file `sqliteFile` (made when first opened). PostgreSQL: a new database on the
    // test server; `sqliteFile` is not used.
    TestDatabase(Engine engine, std::filesystem::path sqliteFile);
    // Drops the PostgreSQL database, sessions still on it included.
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    Engine engine() const { return engine_; }
    // The database as hosts name it (apps::openDatabase, quandrel-upload --database); for
    // PostgreSQL a postgresql:// URI without a password.
    const std::string& location() const { return location_; }

    // A query on a connection of its own, every value as text ("NULL" for null). Throws
    // std::runtime_error when the query fails.
    Rows query(const std::string& sql) const;
    // Runs SQL on a connection of its own, as another user would; answers the engine's message
    // when it fails, "" when it succeeds.
    std::string execute(const std::string& sql) const;
    // PostgreSQL: ends every other session of the test's role on the database, as an
    // administrator or a restarted server would end the component's, waiting until each is gone;
    // answers how many were ended. The server's own workers there (autovacuum) are left alone: a
    // role that is not a superuser may not end them.
    int endOtherSessions() const;

    // Whether a table of that name exists (without regard to case), its columns in order, its
    // number of rows (-1: no such table).
    bool hasTable(const std::string& name) const;
    std::vector<std::string> columns(const std::string& table) const;
    int64_t rowCount(const std::string& table) const;
    // Every table with its rows and its definition: for "nothing changed".
    Rows snapshot() const;

  private:
    Engine engine_;
    std::filesystem::path file_;
    std::string name_;  // of the PostgreSQL database
    std::string location_;
};

// `name` as an SQL identifier, in double quotes (both engines).
std::string quotedName(const std::string& name);

}  // namespace quandrel::testing
