// The claims of a database file's sessions (Database::ClaimName), kept as locks on the bytes of
// a file beside it ("<database>-claims"): the file holds nothing, each claimed name is a lock on
// one byte at an offset its hash chooses. The locks are open-file-description locks, so that two
// sessions of one process exclude each other as two processes do, and the kernel lets them go
// when the process ends, however it ends. Each session opens the file once, at its first claim,
// and keeps that description while it or one of its claims lives: a claim is then a lock and an
// unlock. A name the session holds already is refused to it as to any other session.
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

// The claims of one session of the database whose file is `databaseFile` (empty: none).
class SessionClaims {
  public:
    explicit SessionClaims(std::string databaseFile);
    ~SessionClaims();
    SessionClaims(const SessionClaims&) = delete;
    SessionClaims& operator=(const SessionClaims&) = delete;

    // Claims `name`; nothing when a session, this one too, holds it. Throws Failure when the
    // claims file cannot be opened or refuses byte locks.
    std::unique_ptr<NameClaim> claim(const std::string& name);

    struct Description;  // the session's open claims file, which its claims share

  private:
    std::string databaseFile_;
    std::shared_ptr<Description> description_;  // opened at the first claim
};

}  // namespace quandrel::dbase::sqlite
