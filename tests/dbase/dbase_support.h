// Support for the database layer's tests: per-thread state reset between tests, a real second
// process that holds the database's write lock, the sqlite3 shell, and a fixture with a fresh
// database file registered in slot 40.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/failure.h"
#include "dbase/engine.h"
#include "dbase/sqlite/sqlite_engine.h"
#include "platform/message_box.h"
#include "platform/services.h"
#include "support/failure_of.h"
#include "support/files.h"
#include "support/fixture.h"

namespace quandrel::testing {

// Another process (the sqlite3 shell) holding a write transaction on a database file, from
// construction until release().
class LockHolder {
  public:
    explicit LockHolder(const std::filesystem::path& database);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Ends the other process (its transaction rolls back) and waits until it is gone.
    void release();

  private:
    FILE* shell_ = nullptr;
};

// Runs `action` and answers the failure it threw (number 0: none).
template <typename Action>
FailureRecord failureRecordOf(Action&& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.record();
    }
    return {};
}

struct ShellResult {
    int exitCode = 0;
    std::string output;  // standard output and error
};

// Runs `sql` with the sqlite3 shell on `database`, stopping at the first error.
ShellResult sqliteShell(const std::filesystem::path& database, const std::string& sql);

// The number of rows of `table` in `database`, read by a connection of its own (-1: no table).
int64_t rowCountIn(const std::filesystem::path& database, const std::string& table);

// Message boxes that run `beforeAnswer` once, when box number `atBox` (counting from 1) shows,
// and answer every box as the scripted boxes do: for a box whose answer must find the world
// changed (a lock let go).
class BoxesWithHook : public platform::MessageBoxService {
  public:
    BoxesWithHook(platform::MessageBoxService& scripted, int atBox,
                  std::function<void()> beforeAnswer);
    int32_t show(const platform::MessageBoxRequest& request) override;
    int shown() const { return shown_; }

  private:
    platform::MessageBoxService& scripted_;
    int atBox_;
    std::function<void()> beforeAnswer_;
    int shown_ = 0;
};

// The log of the messages window as plain text, and as its runs of (text, colour).
const std::string& logText();
void clearLog();
std::vector<std::pair<std::string, int32_t>> logRuns();

// Creates table `name` in `database` with the fields given as (name, type, size), an
// auto-increment Id first when `withId`.
void makeTestTable(dbase::Database& database, const std::string& name,
                   const std::vector<std::tuple<std::string, int, int>>& fields, bool withId);

// Adds one row to `table` with the given field values, in a recordset of its own, and answers
// its Id.
Variant addRowTo(dbase::Database& database, const std::string& table,
                 const std::vector<std::pair<std::string, Variant>>& values);

// A database file on a small disk (a 1 MB tmpfs the test mounts, as root) that a test can fill;
// without the right to mount, the test skips.
class SmallDiskTest : public PlatformTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    ScratchDir dir_;
    std::filesystem::path disk_ = dir_ / "disk";
    bool mounted_ = false;
    dbase::sqlite::Opened opened_;
};

// A scratch directory with a database file "test.db", its workspace and database registered
// (slot 40).
class DbaseTest : public PlatformTest {
  protected:
    DbaseTest();

    std::filesystem::path dbPath() const { return dir_ / "test.db"; }
    dbase::Workspace& ws() { return *opened_.workspace; }
    dbase::Database& db() { return *opened_.database; }
    // Opens the file again, on a workspace of its own (another connection).
    dbase::sqlite::Opened reopen() const;

    // Creates table `name` with the fields given as (name, type, size), an auto-increment Id
    // first when `withId`.
    void makeTable(const std::string& name,
                   const std::vector<std::tuple<std::string, int, int>>& fields,
                   bool withId = true);
    // The number of rows of `table`, read by another connection.
    int64_t rowCount(const std::string& table) const { return rowCountIn(dbPath(), table); }

    ScratchDir dir_;
    dbase::sqlite::Opened opened_;
};

}  // namespace quandrel::testing
