// What a host tells its operator about the server its database is on, once, when it opens it:
// a server that may lose acknowledged commits in a crash, and one on another machine that is
// reached without encryption. Nothing for an SQLite file.
#pragma once

#include <string>
#include <vector>

#include "hosting/database_location.h"

namespace quandrel::apps {

// One line of warning each, without a line break; asks the server (one round trip). Nothing
// when the server cannot be asked: the next statement says why.
std::vector<std::string> serverWarnings(const OpenedDatabase& opened);

}  // namespace quandrel::apps
