// A PostgreSQL server of the test's own, for tests that stop and start the server under a
// running program: the shared test server must stay up for the tests that run beside them.
// Made with the installed PostgreSQL's initdb and pg_ctl as the user postgres (so the test must
// run as root), on a free loopback port, trusting the role quandrel; removed with the test.
#pragma once

#include <filesystem>
#include <string>

#include "support/files.h"

namespace quandrel::testing {

class PrivateServer {
  public:
    // Why no private server can be had here ("" when one can).
    static std::string whyUnavailable();

    // Makes the cluster and starts it. Throws std::runtime_error when it cannot.
    PrivateServer();
    // Stops the server at once.
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // The URI of its database "postgres", as the role quandrel (no password).
    const std::string& uri() const { return uri_; }
    // The rows of a query by psql, one line each with its values joined by "|".
    std::string query(const std::string& sql) const;
    void stop();
    void start();

  private:
    void pgCtl(const std::string& action) const;

    ScratchDir dir_;
    std::string bin_;
    int port_ = 0;
    std::string uri_;
};

}  // namespace quandrel::testing
