/*
 * Opens databases from libpq connection strings and tells whether such a string carries a
 * password. Each opening makes its own Connection, while the workspace's transaction is passed
 * along to every database so that they share it.
 */
#include "dbase/postgres/postgres_workspace.h"

#include "dbase/engine_failures.h"
#include "dbase/postgres/connection.h"

namespace quandrel::dbase::postgres {

PostgresWorkspace::PostgresWorkspace(Options options) : options_(options) {}

std::shared_ptr<Database> PostgresWorkspace::OpenDatabase(const std::string& name) {
    // Checked before connecting, so a closed workspace makes no connection.
    checkOpen();
    return adopt(
        PostgresDatabase::open(Connection::open(name, options_.lockWait), options_, transaction()));
}

std::shared_ptr<Workspace> createWorkspace(Options options) {
    return std::make_shared<PostgresWorkspace>(options);
}

Opened open(const std::string& connection, Options options) {
    auto workspace = std::make_shared<PostgresWorkspace>(options);
    auto database = workspace->OpenDatabase(connection);
    return {workspace, database};
}

// Only the string itself counts, not the environment or a password file. An empty value is no
// password: "host=db password=" gives false, "host=db password=x" gives true.
bool carriesPassword(const std::string& connection) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
    if (!options) {
        // The text is copied before libpq's buffer is freed; the pointer can be null when libpq
        // ran out of memory.
        std::string message = error ? error : "";
        PQfreemem(error);
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        failures::raise(failures::kInvalidArgument, source::kDatabase,
                        "de verbindingsgegevens zijn niet te lezen: " + message);
    }
    bool found = false;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (std::string_view(option->keyword) == "password" && option->val && *option->val)
            found = true;
    }
    PQconninfoFree(options);
    return found;
}

}  // namespace quandrel::dbase::postgres
