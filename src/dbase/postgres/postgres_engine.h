// The PostgreSQL engine: one database on a server, shared by several workstations.
//
// A host opens a database by its libpq connection string (a URI such as
// "postgresql://loader@dbhost:5432/quandrel", or "key=value" pairs) and hands the workspace and
// the database to the component, as with the SQLite engine:
//
//     auto [workspace, database] = quandrel::dbase::postgres::open(uri);
//
// libpq fills in what the string leaves out from the usual PG* environment variables, and
// reads a password from PGPASSWORD or ~/.pgpass. The component works in the connection's
// current schema (the first of its search_path that exists) and names every table with it.
//
// Behaviour is the SQLite engine's: names of tables and fields are found without regard to case,
// the rules of a field are CHECK constraints of its table, the engine's own catalog tables
// ("MSys...") hold what PostgreSQL does not, and the names "MSys..." and "sqlite_..." are
// reserved. Identifiers are always quoted and values always bound.
//
// Transactions. BeginTrans begins lazily: the first operation that writes, or opens a
// table-type recordset, begins the server's transaction and shares the component's writer lock
// on the database (the advisory lock kWriterLock, held until the transaction ends) with the
// other writers; then the catalog is read again if anyone changed it. Whether anyone did costs
// two rows, read with the begin: the counter of the engine's catalog ("MSysCatalog" 'version'),
// which every schema change of the component raises in the transaction that makes it, and a
// mark of the schema's tables in pg_class (their number and the sum of the transaction numbers
// that last wrote their rows) for changes made by other programs. Those that add a table or a
// column, drop or rename a table or change a column's type move the mark; one that touches a
// column alone (renamed, dropped, NOT NULL, default) is seen with the next change that moves
// either, or at the next open. (An event trigger would see every change, but making one takes
// a superuser.) Writers store their files
// side by side. One that changes the schema takes the writer lock for itself first, waiting up
// to `writerWait` for the others' files to end; within a workspace transaction it only tries,
// and gives way with TransactionRetry when others are busy (the intake then carries the file out
// again, holding the lock from its begin). So two importers that meet the same new element name
// never both make its table. Within a transaction every engine operation runs under a savepoint
// of its own, so a refused statement is reported and the transaction goes on. Table definitions
// and their changes are part of the transaction.
//
// Identifiers of auto-increment fields come from identity columns (GENERATED ALWAYS), so that
// writers never wait on one another for a number: a file that is rolled back leaves a gap, as an
// autonumber does. Tables made by earlier versions count theirs in the engine's catalog.
//
// Locks. A table-type recordset takes its table in ROW EXCLUSIVE mode; another session that
// holds the table in a mode that conflicts (SHARE, EXCLUSIVE, ...) makes the open fail with 3261
// after `lockWait`, as does any other lock held longer than that.
//
// Failures carry the engine failure numbers: a missing table 3078, a lock 3261, a session lost
// in use 3153, an I/O failure of the server 3043, refused values and duplicate objects as the
// SQLite engine numbers them.
//
// The objects of one workspace are used by one thread at a time (the component's thread).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/engine.h"

namespace quandrel::dbase::postgres {

// The advisory lock of the component's writers: shared while they store rows, taken for itself
// by one that changes the schema.
inline constexpr int64_t kWriterLock = 0x5155414E4452454C;  // "QUANDREL"
// The first key of the advisory locks that hold claimed names (Database::ClaimName); the second
// is a hash of the name.
inline constexpr int32_t kClaimLocks = 0x51434C4D;  // "QCLM"

struct Options {
    // How long a statement waits for a lock that another session holds.
    std::chrono::milliseconds lockWait{250};
    // How long a transaction waits for another writer of the component to end its file.
    std::chrono::milliseconds writerWait{30000};
};

// A workspace whose OpenDatabase takes a libpq connection string.
std::shared_ptr<Workspace> createWorkspace(Options options = {});

struct Opened {
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<Database> database;
};

// A new workspace with the database at `connection` open on it. Fails with its own number for
// each reason no session is had (errors.h: host unknown, server out of reach, login refused,
// no such database).
Opened open(const std::string& connection, Options options = {});

// What the session of a database learned of its server, for the host to tell its operator.
// The engine passes on untouched what libpq reads from the connection string and the PG*
// variables (sslmode, certificates, PGSERVICE); these say what came of it.
struct ServerFacts {
    // Of fsync and full_page_writes, those the server runs without: a crash of the server may
    // then lose a commit it acknowledged, whatever the session's synchronous_commit.
    std::vector<std::string> settingsOff;
    // Whether the connection is encrypted (TLS).
    bool encrypted = false;
    // Whether the server is on this machine: a local socket or a loopback address.
    bool onThisMachine = false;
    // The server as libpq names it: a host name, an address or a socket's directory.
    std::string host;
};

// The facts of the database's session, asked of its server (one round trip, outside any
// transaction); nothing for a database of another engine.
std::optional<ServerFacts> serverFacts(Database& database);

// Whether a server named `host` (as PQhost answers: a name, an address, or a socket's
// directory) and reached at `address` (PQhostaddr: the numeric address connected to, "" over a
// socket) is on this machine: a local socket, or an address of the loopback (127.0.0.0/8, ::1,
// also written as an IPv4-mapped IPv6 address).
bool onThisMachine(std::string_view host, std::string_view address);

// The times this process's sessions have sent statements and waited for the server's answer,
// the connecting left out: what a file costs over a link with a delay (tests, benchmarks).
uint64_t roundTrips();

// True when the connection string carries a password (hosts refuse those that come from a
// command line). Fails with 3001 when it cannot be read.
bool carriesPassword(const std::string& connection);

}  // namespace quandrel::dbase::postgres
