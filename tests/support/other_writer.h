// Another process writing to a database, from construction until release(), so that the
// component meets a lock held by another user: for SQLite the sqlite3 shell in a write
// transaction (the whole file is locked); for PostgreSQL psql in a transaction that holds the
// tables named in EXCLUSIVE mode (others may read them, not write them) and, with
// `writerLock`, the component's writer lock as another importer in the middle of a file does.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_database.h"

namespace quandrel::testing {

class OtherWriter {
  public:
    OtherWriter(const TestDatabase& database, const std::vector<std::string>& tables,
                bool writerLock = false);
    ~OtherWriter();
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;

    // Ends the other process (its transaction rolls back) and waits until its locks are gone.
    void release();

  private:
    bool holds() const;

    const TestDatabase& database_;
    std::string tag_;  // the other session's application name (PostgreSQL)
    FILE* process_ = nullptr;
};

}  // namespace quandrel::testing
