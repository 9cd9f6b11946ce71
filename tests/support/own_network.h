// A network of the test's own, for a server that must be reached at an address other than the
// loopback's: the calling thread (and every process it starts) moves to a new network namespace
// whose loopback device is up and carries the address as well, so nothing sent to it leaves the
// machine. Back in the test's network when it ends. Needs root and the ip command.
#pragma once

#include <string>

namespace quandrel::testing {

class OwnNetwork {
  public:
    // Why no network of the test's own can be had here ("" when one can).
    static std::string whyUnavailable();

    // Enters the new network with `address` (IPv4) on its loopback. Throws std::runtime_error
    // when it cannot.
    explicit OwnNetwork(const std::string& address);
    ~OwnNetwork();
    OwnNetwork(const OwnNetwork&) = delete;
    OwnNetwork& operator=(const OwnNetwork&) = delete;

  private:
    int original_;  // the test's own network namespace
};

}  // namespace quandrel::testing
