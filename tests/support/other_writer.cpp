/*
 * Starts a database shell as a second process and feeds it a script that opens a transaction and
 * takes locks. The pipe is then left open, so the shell waits for more input and keeps its locks.
 * The constructor returns once holds() sees them or the wait runs out, and release() closes the
 * pipe, which ends the shell and its transaction. Failures are reported to GoogleTest instead of
 * thrown.
 */
#include "support/other_writer.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#ifdef QUANDREL_HAVE_POSTGRES
#include "dbase/postgres/postgres_engine.h"
#endif

namespace quandrel::testing {
namespace {

// Selected as the last statement of the PostgreSQL script. A session idle in its transaction with
// this as its latest query has passed every lock statement before it.
constexpr std::string_view kHeld = "quandrel-locks-held";

// Within single quotes the shell takes everything literally except the quote itself, so that one
// is closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quotedForShell(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// True when another connection holds the write lock of the SQLite file right now.
bool sqliteWriteLockHeld(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // No busy timeout is set on this connection, so a held lock answers SQLITE_BUSY at once. If
    // the probe gets the lock itself, it rolls back so as not to stand in the other process's way.
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_BUSY;
}

// Waiting for the other process to get somewhere, not timing anything.
template <typename Condition>
bool waitFor(const Condition& condition) {
    // A thousand sleeps of 10 ms give the other process at least ten seconds, with one last look
    // after the final sleep.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

}  // namespace

OtherWriter::OtherWriter(const TestDatabase& database,
                         [[maybe_unused]] const std::vector<std::string>& tables,
                         [[maybe_unused]] bool writerLock)
    : database_(database) {
    std::string script;
    // The pipes close on exec: a program the test starts meanwhile must not keep them open, or
    // release() could not end the other process.
    if (database.engine() == Engine::Sqlite) {
        process_ = popen((std::string(QUANDREL_SQLITE3_SHELL) + " -bail " +
                          quotedForShell(database.location()) + " >/dev/null")
                             .c_str(),
                         "we");
        // A lock another connection holds for a moment (a checkpoint, a program just ending) is
        // waited for, not failed on.
        script = ".timeout 10000\nBEGIN IMMEDIATE;\n";
    } else {
#ifdef QUANDREL_HAVE_POSTGRES
        if (std::string_view(QUANDREL_PSQL).ends_with("NOTFOUND")) {
            ADD_FAILURE() << "psql is not installed (Debian: postgresql-client)";
            return;
        }
        static int counter = 0;
        // The process id keeps test programs that run side by side apart, and the counter keeps
        // writers within one program apart.
        tag_ =
            "quandrel-other-writer-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        // psql takes its application name from PGAPPNAME; holds() and release() find the session
        // by it. ON_ERROR_STOP ends psql at a failed statement, so the marker is never reached
        // without the locks.
        process_ = popen(("PGAPPNAME=" + tag_ + " " + QUANDREL_PSQL + " -X -q -v ON_ERROR_STOP=1 " +
                          quotedForShell(database.location()) + " >/dev/null")
                             .c_str(),
                         "we");
        script = "BEGIN;\n";
        if (writerLock)
            script += "SELECT pg_advisory_xact_lock(" +
                      std::to_string(dbase::postgres::kWriterLock) + ");\n";
        // EXCLUSIVE mode still lets others read the tables but blocks their writes.
        for (const std::string& table : tables)
            script += "LOCK TABLE " + quotedName(table) + " IN EXCLUSIVE MODE;\n";
        script += "SELECT '" + std::string(kHeld) + "';\n";
#endif
    }
    if (!process_) {
        ADD_FAILURE() << "cannot start the other process";
        return;
    }
    std::fputs(script.c_str(), process_);
    // Without the flush the script could stay in this process's buffer, and the wait below would
    // run out.
    std::fflush(process_);
    if (!waitFor([&] { return holds(); }))
        ADD_FAILURE() << "the other process did not take its locks";
}

OtherWriter::~OtherWriter() {
    release();
}

bool OtherWriter::holds() const {
    if (database_.engine() == Engine::Sqlite)
        return sqliteWriteLockHeld(database_.location());
    // Asked on a separate connection. pg_stat_activity keeps the text of a session's latest query
    // while it is idle.
    return !database_
                .query("SELECT 1 FROM pg_stat_activity WHERE application_name = '" + tag_ +
                       "' AND state = 'idle in transaction' AND query LIKE '%" +
                       std::string(kHeld) + "%'")
                .empty();
}

// May be called early by a test; the null pointer then makes the destructor's call do nothing.
void OtherWriter::release() {
    if (!process_)
        return;
    // Closing the pipe is the end of input for the shell. It exits without a commit, so its
    // transaction is rolled back, and pclose waits for that exit.
    pclose(process_);
    process_ = nullptr;
    if (database_.engine() == Engine::Postgres) {
        // The server may end its session slightly after psql has gone, and the locks last until
        // then.
        const bool gone = waitFor([&] {
            return database_
                .query("SELECT 1 FROM pg_stat_activity WHERE application_name = '" + tag_ + "'")
                .empty();
        });
        if (!gone)
            ADD_FAILURE() << "the other session did not end";
    }
}

}  // namespace quandrel::testing
