/*
 * Gives a test a database of its own and answers questions about it over connections that live for
 * one call, so no open handle or transaction carries over between calls. The constructor settles
 * the engine and the location; the methods that reach the database branch on the engine, open a
 * SqliteFile or a Session and run their SQL there. Both engines answer in the same shape, rows of
 * text. Without QUANDREL_HAVE_POSTGRES the constructor throws for that engine. The destructor
 * drops the server's database, but leaves an SQLite file where it is.
 */
#include "support/test_database.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>

#ifdef QUANDREL_HAVE_POSTGRES
#include <libpq-fe.h>
#endif

namespace quandrel::testing {
namespace {

// Unset and empty both come out as an empty string, which whyUntestable reads as no server. A
// build without PostgreSQL has no caller for it, hence the attribute.
[[maybe_unused]] std::string serverUri() {
    const char* uri = std::getenv("QUANDREL_TEST_POSTGRES");
    return uri ? uri : "";
}

// --- SQLite ---

struct SqliteFile {
    explicit SqliteFile(const std::filesystem::path& file, int flags) {
        if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            // A failed open still hands back a handle, except when none could be allocated. The
            // message belongs to the handle, so it is copied before the close, and the close is
            // done here because the destructor does not run for a constructor that throws.
            const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw std::runtime_error("cannot open the test database: " + message);
        }
        // A lock held by another connection is waited for up to 5000 ms before a statement fails
        // as busy.
        sqlite3_busy_timeout(db, 5000);
    }
    ~SqliteFile() { sqlite3_close(db); }

    // Prepares and runs the first statement in sql only; execute, which goes through sqlite3_exec,
    // takes several.
    Rows query(const std::string& sql, const std::vector<std::string>& parameters = {}) const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error("bad test query: " + std::string(sqlite3_errmsg(db)) + ": " +
                                     sql);
        // SQLite numbers parameters from 1, so parameters[0] fills ?1.
        for (size_t i = 0; i < parameters.size(); ++i)
            sqlite3_bind_text(statement, static_cast<int>(i + 1), parameters[i].c_str(), -1,
                              SQLITE_TRANSIENT);
        Rows rows;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // The pointer holds only until the next step, so the text is copied into the row.
                // It is null for an SQL NULL, which then reads the same as a stored text NULL.
                const auto* text = sqlite3_column_text(statement, i);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            rows.push_back(std::move(row));
        }
        // The statement is released before the result is checked, so a failed step does not leave
        // it open when the throw follows.
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            throw std::runtime_error("test query failed: " + std::string(sqlite3_errmsg(db)));
        return rows;
    }

    sqlite3* db = nullptr;
};

// Each table, index and trigger gives a marker row with its name; tables then add their rows, in
// the order SQLite returns them.
Rows sqliteSnapshot(const SqliteFile& file) {
    Rows all;
    for (const auto& row : file.query("SELECT name, type FROM sqlite_master WHERE type IN "
                                      "('table', 'index', 'trigger') ORDER BY name")) {
        all.push_back({"table", row[0]});
        // SQLite's own tables, and objects that hold no rows to select, stop at the marker.
        if (row[0].starts_with("sqlite_") || row[1] != "table")
            continue;
        for (auto& r : file.query("SELECT * FROM " + quotedName(row[0])))
            all.push_back(r);
    }
    // The definitions come last, so a changed column or trigger shows even where the rows are the
    // same. Indexes that SQLite makes by itself have no SQL and appear as NULL.
    for (const auto& row : file.query("SELECT sql FROM sqlite_master ORDER BY name"))
        all.push_back(row);
    return all;
}

// --- PostgreSQL ---

#ifdef QUANDREL_HAVE_POSTGRES

struct Session {
    explicit Session(const std::string& uri) : connection(PQconnectdb(uri.c_str())) {
        if (PQstatus(connection) != CONNECTION_OK) {
            // The message lives in the connection object, which has to be finished even after a
            // failed connect; hence copy, finish, throw.
            const std::string message = PQerrorMessage(connection);
            PQfinish(connection);
            throw std::runtime_error("cannot reach the test server: " + message);
        }
        // Text arrives as UTF-8 whatever client encoding the environment or the server would
        // choose.
        PQsetClientEncoding(connection, "UTF8");
    }
    ~Session() { PQfinish(connection); }

    // The rows, or the server's message in `failure` when it fails (throws then without one).
    Rows query(const std::string& sql, const std::vector<std::string>& parameters = {},
               std::string* failure = nullptr) const {
        // These point into the strings of parameters, which outlive the call below.
        std::vector<const char*> values;
        for (const auto& p : parameters)
            values.push_back(p.c_str());
        // PQexec accepts several statements in one string and returns the last result;
        // PQexecParams accepts just one. The null types let the server infer them, and the final 0
        // asks for results as text.
        PGresult* result =
            parameters.empty()
                ? PQexec(connection, sql.c_str())
                : PQexecParams(connection, sql.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0);
        // A null result also counts as a fatal error here. A statement without rows, such as
        // CREATE TABLE, ends as PGRES_COMMAND_OK and gives empty Rows.
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const std::string message = PQresultErrorMessage(result);
            PQclear(result);
            // An empty message is replaced by a word, because execute's callers take an empty
            // string for success.
            if (failure) {
                *failure = message.empty() ? "failed" : message;
                return {};
            }
            throw std::runtime_error("test query failed: " + message + ": " + sql);
        }
        Rows rows;
        for (int r = 0; r < PQntuples(result); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < PQnfields(result); ++c)
                row.emplace_back(PQgetisnull(result, r, c) ? "NULL" : PQgetvalue(result, r, c));
            rows.push_back(std::move(row));
        }
        PQclear(result);
        return rows;
    }

    PGconn* connection;
};

// The URI of database `name` on the server of `uri`.
std::string withDatabase(const std::string& uri, const std::string& name) {
    // After the scheme, h/old?k=v with the name x becomes h/x?k=v, and a bare h becomes h/x. Text
    // without a scheme is taken as libpq's keyword form and gets a dbname setting appended.
    const size_t scheme = uri.find("://");
    if (scheme == std::string::npos)
        return uri + " dbname=" + name;
    const size_t query = uri.find('?', scheme + 3);
    const size_t path = uri.find('/', scheme + 3);
    // A slash behind the question mark belongs to a parameter, so the earlier of the two ends the
    // authority. npos is the largest value: a missing one loses, and with both missing the whole
    // URI is kept.
    const size_t authorityEnd = std::min(path, query);
    const std::string rest = query == std::string::npos ? "" : uri.substr(query);
    return uri.substr(0, authorityEnd) + "/" + name + rest;
}

std::string freshDatabaseName() {
    static std::atomic<int> counter{0};
    // A random part besides the process: a database that a killed test left behind keeps its
    // name, and process numbers come round again.
    static const unsigned salt = std::random_device{}();
    // Process 41 with salt 0x1f names its first database quandrel_test_41_0000001f_1; the counter
    // keeps later ones in the same process apart.
    char random[16];
    std::snprintf(random, sizeof random, "%08x", salt);
    return "quandrel_test_" + std::to_string(::getpid()) + "_" + random + "_" +
           std::to_string(++counter);
}

// Lists each ordinary table of the current schema with its rows, columns and constraints. Casting
// a whole row to text lets tables of any shape be sorted, and the C collation makes that order
// independent of the server's locale.
Rows postgresSnapshot(const Session& session) {
    Rows all;
    const Rows tables = session.query(
        "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
        "n.nspname = current_schema() AND c.relkind = 'r' ORDER BY c.relname COLLATE \"C\"");
    for (const auto& row : tables) {
        all.push_back({"table", row[0]});
        for (auto& r : session.query("SELECT t::text FROM " + quotedName(row[0]) +
                                     " t ORDER BY t::text COLLATE \"C\""))
            all.push_back(r);
        // Positive numbers leave out the system columns, and dropped columns stay in the catalogue
        // with a flag. The name is quoted for regclass too, which would otherwise fold Polis to
        // polis.
        for (auto& r : session.query(
                 "SELECT a.attname || ' ' || format_type(a.atttypid, a.atttypmod) || ' ' || "
                 "a.attnotnull FROM pg_attribute a WHERE a.attrelid = $1::regclass AND "
                 "a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
                 {quotedName(row[0])}))
            all.push_back(r);
        for (auto& r : session.query("SELECT conname || ' ' || pg_get_constraintdef(oid) FROM "
                                     "pg_constraint WHERE conrelid = $1::regclass ORDER BY 1",
                                     {quotedName(row[0])}))
            all.push_back(r);
    }
    return all;
}

#endif

#ifndef QUANDREL_HAVE_POSTGRES
// Being noreturn, it can end a function that has to return a value.
[[noreturn]] void withoutPostgres() {
    throw std::runtime_error("this build has no PostgreSQL engine");
}
#endif

}  // namespace

void PrintTo(Engine engine, std::ostream* out) {
    *out << (engine == Engine::Sqlite ? "Sqlite" : "Postgres");
}

std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

// Looks at the build and the variable without connecting, so an unreachable server shows only when
// a TestDatabase is made.
std::string whyUntestable(Engine engine) {
    if (engine == Engine::Sqlite)
        return {};
#ifndef QUANDREL_HAVE_POSTGRES
    return "built without the PostgreSQL engine (QUANDREL_WITH_POSTGRES=OFF)";
#else
    if (serverUri().empty()) {
        return "QUANDREL_TEST_POSTGRES is not set: scripts/test starts a server and sets it; "
               "or export a postgresql:// URI of a role that may CREATE DATABASE (and "
               "PGPASSWORD)";
    }
    return {};
#endif
}

// An inner double quote is doubled: a"b becomes "a""b".
std::string quotedName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

TestDatabase::TestDatabase(Engine engine, std::filesystem::path sqliteFile)
    : engine_(engine), file_(std::move(sqliteFile)) {
    if (engine_ == Engine::Sqlite) {
        location_ = file_.string();
        return;
    }
#ifdef QUANDREL_HAVE_POSTGRES
    name_ = freshDatabaseName();
    // Runs on a session to the server's own database, which closes at the end of this statement.
    // If it throws, the destructor does not run.
    Session(serverUri()).query("CREATE DATABASE " + quotedName(name_));
    location_ = withDatabase(serverUri(), name_);
#else
    withoutPostgres();
#endif
}

TestDatabase::~TestDatabase() {
#ifdef QUANDREL_HAVE_POSTGRES
    if (engine_ == Engine::Postgres) {
        // A session that is just ending (another process of the test) may still hold the
        // database for a moment: a few tries before it counts as left behind.
        for (int attempt = 1;; ++attempt) {
            try {
                // Connects through the server's URI, since a session cannot drop the database it
                // is on.
                Session(serverUri())
                    .query("DROP DATABASE IF EXISTS " + quotedName(name_) + " WITH (FORCE)");
                break;
            } catch (const std::exception& e) {
                // Ten tries with nine pauses of 200 ms, so 1.8 seconds of waiting at most besides
                // the tries themselves. The last failure is reported to the test instead of
                // thrown, as an exception leaving a destructor would end the program.
                if (attempt == 10) {
                    ADD_FAILURE() << "the test database " << name_ << " stays: " << e.what();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
    }
#endif
}

Rows TestDatabase::query(const std::string& sql) const {
    // Read-only, so asking about a file that does not exist throws instead of creating it.
    if (engine_ == Engine::Sqlite)
        return SqliteFile(file_, SQLITE_OPEN_READONLY).query(sql);
#ifdef QUANDREL_HAVE_POSTGRES
    return Session(location_).query(sql);
#else
    withoutPostgres();
#endif
}

int TestDatabase::endOtherSessions() const {
    // One row comes back for each session, so the row count is the answer; the server waits up to
    // 10000 ms for each to end. The view exists in PostgreSQL only.
    return static_cast<int>(
        query("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE datname = "
              "current_database() AND usename = current_user AND pid <> pg_backend_pid()")
            .size());
}

std::string TestDatabase::execute(const std::string& sql) const {
    if (engine_ == Engine::Sqlite) {
        // May create the file, so a test can set up its tables before anything else has opened it.
        SqliteFile file(file_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        char* message = nullptr;
        if (sqlite3_exec(file.db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
            return "";
        // The message is allocated by SQLite and has to go back through sqlite3_free, so its text
        // is copied first.
        const std::string text = message ? message : "failed";
        sqlite3_free(message);
        return text;
    }
#ifdef QUANDREL_HAVE_POSTGRES
    std::string failure;
    // Only a failure of the SQL is answered as text; a failed connection still throws.
    Session(location_).query(sql, {}, &failure);
    return failure;
#else
    withoutPostgres();
#endif
}

bool TestDatabase::hasTable(const std::string& name) const {
    if (engine_ == Engine::Sqlite) {
        return !SqliteFile(file_, SQLITE_OPEN_READONLY)
                    .query(
                        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                        "lower(name) = lower(?1)",
                        {name})
                    .empty();
    }
#ifdef QUANDREL_HAVE_POSTGRES
    return !Session(location_)
                .query(
                    "SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                    "WHERE n.nspname = current_schema() AND c.relkind = 'r' AND "
                    "lower(c.relname) = lower($1)",
                    {name})
                .empty();
#else
    withoutPostgres();
#endif
}

std::vector<std::string> TestDatabase::columns(const std::string& table) const {
    Rows rows;
    if (engine_ == Engine::Sqlite) {
        rows = SqliteFile(file_, SQLITE_OPEN_READONLY)
                   .query("SELECT name FROM pragma_table_info(?1) ORDER BY cid", {table});
    } else {
#ifdef QUANDREL_HAVE_POSTGRES
        rows = Session(location_).query(
            "SELECT a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN "
            "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND "
            "lower(c.relname) = lower($1) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY "
            "a.attnum",
            {table});
#else
        withoutPostgres();
#endif
    }
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.push_back(row[0]);
    return names;
}

int64_t TestDatabase::rowCount(const std::string& table) const {
    // Checked first so that a missing table gives -1 instead of a failed query; count(*) then
    // yields exactly one row.
    if (!hasTable(table))
        return -1;
    return std::stoll(query("SELECT count(*) FROM " + quotedName(table))[0][0]);
}

// The layout differs between the engines, so compare only snapshots of the same one.
Rows TestDatabase::snapshot() const {
    if (engine_ == Engine::Sqlite)
        return sqliteSnapshot(SqliteFile(file_, SQLITE_OPEN_READONLY));
#ifdef QUANDREL_HAVE_POSTGRES
    return postgresSnapshot(Session(location_));
#else
    withoutPostgres();
#endif
}

}  // namespace quandrel::testing
