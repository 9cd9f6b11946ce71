// PostgreSQL's SQLSTATE codes as engine failures, under the numbers the SQLite engine
// gives, those hosts and logs already know: a missing table 3078, a lock that is not
// had in time 3261, failures of the server's disks and resources 3043,
// each refused value by the constraint that refused it (3163 too long, 3315 zero-length, 3314
// required, 3421 wrong type or range), a duplicate key 3022, a table, field or object that
// exists already 3010, 3191, 3012.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>
#include <vector>

namespace quandrel::dbase::postgres {

// Throws the failure of the statement `result` failed with. `subject` names the table (or
// other object) the statement was about; a refused value adds the field to it, one of `fields`
// (the subject's field names) when given.
[[noreturn]] void raiseStatementFailure(const PGresult* result, const char* source,
                                        std::string_view subject,
                                        const std::vector<std::string>& fields = {});

// Throws the failure of a session that could not be had (`wasConnected` false) or was lost,
// with libpq's `message` after its text: the host name unknown 3152, the server out of reach
// 3151, the login refused 3029, no such database 3024, a session lost in use 3153 (or, when it
// could not be had again, why not); 3043 when the server refused for another reason.
[[noreturn]] void raiseConnectionFailure(std::string_view message, const char* source,
                                         std::string_view subject, bool wasConnected);

}  // namespace quandrel::dbase::postgres
