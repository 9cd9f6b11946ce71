// A PostgreSQL server of the test's own, for tests that stop and start the server under a
// running program: the shared test server must stay up for the tests that run beside them.
// Made with the installed PostgreSQL's initdb and pg_ctl as the user postgres (so the test must
// run as root), on a free loopback port, trusting the role quandrel; removed with the test. It
// runs without fsync (tests need no durability) unless its settings say otherwise.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace quandrel::testing {

class PrivateServer {
  public:
    // Why no private server can be had here ("" when one can).
    static std::string whyUnavailable();

    struct Setup {
        // The address uri() names; it listens there beside 127.0.0.1, and trusts the role
        // quandrel from there too.
        std::string address = "127.0.0.1";
        // Server settings ("name=value"), after the test's own; a later one wins.
        std::vector<std::string> settings;
        // Whether it takes TLS connections, with a certificate of its own for `address`
        // (self-signed: certificate()).
        bool tls = false;
    };

    // Makes the cluster and starts it. Throws std::runtime_error when it cannot.
    explicit PrivateServer(Setup setup);
    PrivateServer();
    // Stops the server at once.
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // The URI of its database "postgres", as the role quandrel (no password).
    const std::string& uri() const { return uri_; }
    int port() const { return port_; }
    // The certificate it shows with Setup::tls, which is also its own issuer.
    std::filesystem::path certificate() const { return dir_ / "data" / "server.crt"; }
    // The rows of a query by psql, one line each with its values joined by "|".
    std::string query(const std::string& sql) const;
    void stop();
    void start();

  private:
    void pgCtl(const std::string& action) const;

    ScratchDir dir_;
    std::string bin_;
    Setup setup_;
    int port_ = 0;
    std::string uri_;
};

}  // namespace quandrel::testing
