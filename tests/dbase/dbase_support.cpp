/*
 * Gives the database tests their fixtures, their table and row helpers, and ways to look at a
 * database file from outside the connection under test. LockHolder and sqliteShell run the sqlite3
 * shell as a separate process, while rowCountIn and writeLockHeld open short-lived connections of
 * their own. The fixtures keep their database in opened_, and DbaseTest also registers it for code
 * that finds it through the registry.
 */
#include "dbase_support.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "dbase/definitions.h"
#include "dbase/registry.h"
#include "messages/alg.h"

namespace quandrel::testing {
namespace {

// The value is of no use in itself: initialising it runs the lambda, which adds the reset hooks
// before main starts.
const bool kResetsRegistered = [] {
    addResetHook(&dbase::resetRegistry);
    addResetHook(&messages::resetAlg);
    return true;
}();

// Within single quotes the shell has no escape, so a quote closes the text, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string quotedForShell(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string shellCommand(const std::filesystem::path& database) {
    return std::string(QUANDREL_SQLITE3_SHELL) + " -bail " + quotedForShell(database.string());
}

// True when another connection holds the write lock of `database` right now.
bool writeLockHeld(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // BEGIN IMMEDIATE asks for the write lock at once, where a plain BEGIN would wait for the
    // first write. When it succeeds, the probe has the lock itself and must give it back.
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_BUSY;
}

}  // namespace

LockHolder::LockHolder(const std::filesystem::path& database) {
    shell_ = popen((shellCommand(database) + " >/dev/null").c_str(), "w");
    if (!shell_)
        ADD_FAILURE() << "cannot start the sqlite3 shell";
    std::fputs("BEGIN IMMEDIATE;\n", shell_);
    // Without the flush the line could stay in this process's buffer, and the shell would never
    // begin. The pipe then stays open, which keeps the shell and its transaction alive.
    std::fflush(shell_);
    // Waiting for the other process to get there, not timing anything.
    for (int attempt = 0; attempt < 1000 && !writeLockHeld(database); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!writeLockHeld(database))
        ADD_FAILURE() << "the second process did not take the write lock";
}

LockHolder::~LockHolder() {
    release();
}

void LockHolder::release() {
    if (shell_) {
        // Closing the pipe gives the shell its end of input, and pclose waits for it to exit. The
        // null pointer afterwards lets the destructor follow an explicit release().
        pclose(shell_);
        shell_ = nullptr;
    }
}

ShellResult sqliteShell(const std::filesystem::path& database, const std::string& sql) {
    // The script lies apart from the database, whose disk may be full.
    const ScratchDir scripts;
    const std::filesystem::path script = scripts / "input.sql";
    writeFile(script, sql);
    FILE* shell =
        popen((shellCommand(database) + " < " + quotedForShell(script) + " 2>&1").c_str(), "r");
    ShellResult result;
    char buffer[4096];
    size_t read;
    // Read to the end before pclose, as a shell with much output would otherwise block on a full
    // pipe.
    while ((read = std::fread(buffer, 1, sizeof buffer, shell)) > 0)
        result.output.append(buffer, read);
    const int status = pclose(shell);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

int64_t rowCountIn(const std::filesystem::path& database, const std::string& table) {
    sqlite3* other = nullptr;
    sqlite3_open_v2(database.c_str(), &other, SQLITE_OPEN_READONLY, nullptr);
    // A quote within the name is doubled, so a"b becomes "a""b".
    std::string quoted = "\"";
    for (char c : table)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    const std::string sql = "SELECT count(*) FROM " + quoted + "\"";
    sqlite3_stmt* statement = nullptr;
    int64_t count = -1;
    if (sqlite3_prepare_v2(other, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        count = sqlite3_column_int64(statement, 0);
    }
    // Must precede the close: sqlite3_close refuses a connection that still has a statement.
    // Finalizing null, after a failed prepare, does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(other);
    return count;
}

BoxesWithHook::BoxesWithHook(platform::MessageBoxService& scripted, int atBox,
                             std::function<void()> beforeAnswer)
    : scripted_(scripted), atBox_(atBox), beforeAnswer_(std::move(beforeAnswer)) {}

int32_t BoxesWithHook::show(const platform::MessageBoxRequest& request) {
    // Counted before the comparison, so 1 means the first box; the count passes atBox_ once, hence
    // the hook runs at most once.
    if (++shown_ == atBox_)
        beforeAnswer_();
    return scripted_.show(request);
}

const std::string& logText() {
    return messages::alg().log().text();
}

void clearLog() {
    messages::resetAlg();
}

std::vector<std::pair<std::string, int32_t>> logRuns() {
    std::vector<std::pair<std::string, int32_t>> runs;
    messages::alg().log().forEachRun(
        [&](std::string_view text, int32_t colour) { runs.emplace_back(text, colour); });
    return runs;
}

// dir_ is declared before opened_ in the class, so the directory exists when the file is opened in
// it.
DbaseTest::DbaseTest() : opened_(dbase::sqlite::open(dir_ / "test.db")) {
    dbase::registerWorkspace(Variant(std::shared_ptr<Object>(opened_.workspace)));
    dbase::registerDatabase(Variant(std::shared_ptr<Object>(opened_.database)));
}

dbase::sqlite::Opened DbaseTest::reopen() const {
    return dbase::sqlite::open(dbPath());
}

void makeTestTable(dbase::Database& database, const std::string& name,
                   const std::vector<std::tuple<std::string, int, int>>& fields, bool withId) {
    auto table = database.CreateTableDef(name);
    if (withId) {
        auto id = table->CreateField("Id", dbase::field_type::kLong, 4);
        id->SetAttributes(17);
        id->SetRequired(true);
        table->AppendField(id);
    }
    for (const auto& [field, type, size] : fields)
        table->AppendField(table->CreateField(field, static_cast<int16_t>(type), size));
    // Appended last, so that the table is created with all its fields at once;
    // deferred_ddl_test.cpp covers the other order.
    database.AppendTableDef(table);
}

void DbaseTest::makeTable(const std::string& name,
                          const std::vector<std::tuple<std::string, int, int>>& fields,
                          bool withId) {
    makeTestTable(db(), name, fields, withId);
}

Variant addRowTo(dbase::Database& database, const std::string& table,
                 const std::vector<std::pair<std::string, Variant>>& values) {
    auto rs = database.OpenRecordset(table, dbase::recordset_type::kTable);
    rs->AddNew();
    for (const auto& [field, value] : values)
        rs->SetFieldValue(field, value);
    rs->Update();
    // The Id is read from the last row, which holds for a table whose new rows come at the end.
    rs->MoveLast();
    Variant id = rs->FieldValue("Id");
    rs->Close();
    return id;
}

void SmallDiskTest::SetUp() {
    std::filesystem::create_directory(disk_);
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no right to mount a small disk";
    // Set only after the mount succeeded, so that TearDown of a skipped test leaves the directory
    // alone.
    mounted_ = true;
    opened_ = dbase::sqlite::open(disk_ / "vol.db");
}

void SmallDiskTest::TearDown() {
    // Lets go of the database before its disk is unmounted; MNT_DETACH takes the mount away even
    // if something still uses it.
    opened_ = {};
    if (mounted_)
        umount2(disk_.c_str(), MNT_DETACH);
    PlatformTest::TearDown();
}

}  // namespace quandrel::testing
