/*
 * Turns the facts the PostgreSQL engine gives about its server into Dutch warning lines for the
 * operator. Both checks work on one set of facts, and a failure to get it gives an empty list
 * instead of an exception. Built without PostgreSQL support, the list is always empty.
 */
#include "hosting/server_warnings.h"

#include "common/failure.h"
#ifdef QUANDREL_HAVE_POSTGRES
#include "dbase/postgres/postgres_engine.h"
#endif

namespace quandrel::apps {

std::vector<std::string> serverWarnings([[maybe_unused]] const OpenedDatabase& opened) {
    std::vector<std::string> warnings;
#ifdef QUANDREL_HAVE_POSTGRES
    std::optional<dbase::postgres::ServerFacts> facts;
    try {
        facts = dbase::postgres::serverFacts(*opened.database);
    } catch (const Failure&) {
        return warnings;
    }
    if (!facts)
        return warnings;
    if (!facts->settingsOff.empty()) {
        std::string settings;
        // Two names are joined as "fsync = off en full_page_writes = off".
        for (const std::string& name : facts->settingsOff)
            settings += (settings.empty() ? "" : " en ") + name + " = off";
        warnings.push_back("waarschuwing: de databaseserver draait met " + settings +
                           ": een crash van de server kan bestanden kwijtraken die als opgeslagen "
                           "zijn gemeld; zet fsync en full_page_writes aan in postgresql.conf");
    }
    // Both conditions must hold: an unencrypted connection within this machine gives no warning.
    if (!facts->encrypted && !facts->onThisMachine) {
        warnings.push_back("waarschuwing: de verbinding met de databaseserver " + facts->host +
                           " is niet versleuteld; verbind met sslmode=verify-full en het "
                           "certificaat van de uitgever in PGSSLROOTCERT");
    }
#endif
    return warnings;
}

}  // namespace quandrel::apps
