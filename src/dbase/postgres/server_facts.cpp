#include "dbase/postgres/server_facts.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "dbase/engine_failures.h"

namespace quandrel::dbase::postgres {
namespace {

bool isLoopbackAddress(std::string_view text) {
    const std::string address(text);
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

}  // namespace

bool onThisMachine(std::string_view host, std::string_view address) {
    // The address connected to decides: a host name may stand for any address, and a host
    // beside hostaddr only names the server for its certificate.
    if (!address.empty())
        return isLoopbackAddress(address);
    if (host.empty() || host.front() == '/' || host.front() == '@')
        return true;  // a socket: its directory, or a name in the abstract namespace
    return isLoopbackAddress(host);
}

ServerFacts factsOf(Connection& connection) {
    PGconn* handle = connection.handle();
    ServerFacts facts;
    facts.encrypted = PQsslInUse(handle) == 1;
    const char* host = PQhost(handle);
    const char* address = PQhostaddr(handle);
    facts.host = host ? host : "";
    facts.onThisMachine = onThisMachine(facts.host, address ? address : "");
    const Result off = connection.run(
        "SELECT name FROM pg_settings WHERE name IN ('fsync', 'full_page_writes') AND setting = "
        "'off' ORDER BY name",
        source::kDatabase);
    for (int row = 0; row < off.rows(); ++row)
        facts.settingsOff.push_back(off.text(row, 0));
    return facts;
}

}  // namespace quandrel::dbase::postgres
