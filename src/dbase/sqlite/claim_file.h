// The claims of a database file's sessions (Database::ClaimName), kept as locks on the bytes of
// a file beside it ("<database>-claims"): the file holds nothing, each claimed name is a lock on
// one byte at an offset its hash chooses. The locks are open-file-description locks, so that two
// sessions of one process exclude each other as two processes do, and the kernel lets them go
// when the process ends, however it ends.
//
// An SQLite file is shared by the processes of one machine only: its own locking does not hold
// on a network share, and neither do these locks. A database without a file (in memory,
// temporary) keeps its claims in the process.
#pragma once

#include <memory>
#include <string>

#include "dbase/engine.h"

namespace quandrel::dbase::sqlite {

// The file beside `databaseFile` that holds its claims.
std::string claimFileOf(const std::string& databaseFile);

// Claims `name` for the database whose file is `databaseFile` (empty: none); nothing when another
// session holds it. Throws Failure when the claims file cannot be opened.
std::unique_ptr<NameClaim> claimName(const std::string& databaseFile, const std::string& name);

}  // namespace quandrel::dbase::sqlite
