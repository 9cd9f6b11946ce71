// How a session finds out the facts of its server (postgres_engine.h: ServerFacts).
#pragma once

#include "dbase/postgres/connection.h"
#include "dbase/postgres/postgres_engine.h"

namespace quandrel::dbase::postgres {

// The facts of the connection's session: its encryption and server from libpq, the durability
// settings from the server (one statement).
ServerFacts factsOf(Connection& connection);

}  // namespace quandrel::dbase::postgres
