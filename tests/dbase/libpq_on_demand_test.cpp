// libpq loaded by the PostgreSQL engine in the process that opens a database: not before the
// first PostgreSQL database, and a library that could not be loaded is tried again at the next
// opening (it may have been installed since).
#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "dbase/postgres/postgres_engine.h"
#include "support/files.h"
#include "support/scoped_environment.h"

namespace quandrel::testing {
namespace {

bool libpqIsLoaded() {
    return readFile("/proc/self/maps").find("/libpq.so") != std::string::npos;
}

// The failure of opening a PostgreSQL database where nothing listens (port 1 of the loopback).
Failure openingFailure() {
    try {
        dbase::postgres::open("postgresql://quandrel@127.0.0.1:1/quandrel");
    } catch (const Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "opened a database where no server listens";
    return Failure(0, "");
}

TEST(LibpqOnDemand, ALibraryThatCouldNotBeLoadedIsTriedAgainAtTheNextOpening) {
    if (libpqIsLoaded())
        GTEST_SKIP() << "libpq was loaded by an earlier test of this process";
    {
        const ScopedEnvironment library("QUANDREL_LIBPQ", "libpq-ontbreekt.so.5");
        const Failure missing = openingFailure();
        EXPECT_EQ(missing.number(), failures::kServerUnreachable);
        EXPECT_NE(missing.description().find("libpq-ontbreekt.so.5: cannot open shared object"),
                  std::string::npos)
            << missing.description();
        EXPECT_FALSE(libpqIsLoaded());
    }
    const Failure refused = openingFailure();
    EXPECT_EQ(refused.number(), failures::kServerUnreachable);
    EXPECT_NE(refused.description().find("Connection refused"), std::string::npos)
        << refused.description();
    EXPECT_TRUE(libpqIsLoaded());
}

}  // namespace
}  // namespace quandrel::testing
