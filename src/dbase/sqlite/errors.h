// SQLite's result codes as engine failures, under the numbers hosts and logs already know: a lock
// held elsewhere 3261, a table locked within this connection 3262, a missing table 3078, a file
// that is not a database 3343, I/O failures and a file moved away while open 3153, a full disk and
// other file failures 3043, and each refused value by the constraint that refused it (3163 too
// long, 3315 zero-length, 3314 required, 3421 wrong type or range).
#pragma once

#include <string_view>

namespace quandrel::dbase::sqlite {

// Throws the failure for result code `rc` (extended) with SQLite's `message`. `subject` names
// the table (or other object) the call was about; a refused value adds the field to it.
[[noreturn]] void raiseSqliteFailure(int rc, std::string_view message, const char* source,
                                     std::string_view subject);

}  // namespace quandrel::dbase::sqlite
