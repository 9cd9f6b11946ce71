// Which locations name a PostgreSQL server, and every spelling of a password in one: found, and
// masked in what messages show.
#include "hosting/server_location.h"

#include <gtest/gtest.h>

#include "hosting/database_location.h"

namespace quandrel::apps {
namespace {

TEST(ServerLocation, ServersAreLibpqsConnectionStringsAndEverythingElseAnSqliteFile) {
    const struct {
        const char* location;
        bool server;
    } cases[] = {
        {"postgresql://loader@dbhost/quandrel", true},
        {"postgres://dbhost", true},
        {"PostgreSQL://loader@dbhost/quandrel", true},
        {"host=dbhost dbname=quandrel", true},
        {"service=quandrel", true},
        {"dbname = quandrel", true},
        {"/data/a=b/db.sqlite", true},  // libpq's rule: write sqlite:PATH
        {"sqlite:/data/a=b/db.sqlite", false},
        {"sqlite:postgresql://dbhost", false},
        {"data.sqlite", false},
        {"/data/db.sqlite", false},
        {"postgresql:/not-a-uri", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(isServerLocation(c.location), c.server);
    }
}

TEST(ServerLocation, EverySpellingOfAPasswordIsFoundAndMasked) {
    const struct {
        const char* location;
        const char* masked;  // as shownLocation shows it; the location itself when none is spelled
    } cases[] = {
        // No password.
        {"postgresql://loader@dbhost:5432/quandrel", "postgresql://loader@dbhost:5432/quandrel"},
        {"postgresql://loader:@dbhost/quandrel", "postgresql://loader:@dbhost/quandrel"},
        {"postgresql://dbhost/quandrel?sslmode=verify-full&passfile=/etc/pgpass",
         "postgresql://dbhost/quandrel?sslmode=verify-full&passfile=/etc/pgpass"},
        {"postgresql://dbhost/quandrel?password=", "postgresql://dbhost/quandrel?password="},
        {"host=dbhost dbname=quandrel passfile=/etc/pgpass",
         "host=dbhost dbname=quandrel passfile=/etc/pgpass"},
        {"host=dbhost password=''", "host=dbhost password=''"},
        {"data.sqlite", "data.sqlite"},
        {"sqlite:password=geheim", "sqlite:password=geheim"},  // a file of that name
        // In the user information of a URI.
        {"postgresql://loader:geheim@dbhost/quandrel", "postgresql://loader:***@dbhost/quandrel"},
        {"postgres://loader:ge%2Fheim@dbhost", "postgres://loader:***@dbhost"},
        {"postgresql://loader:ge/he@im@dbhost/quandrel", "postgresql://loader:***@dbhost/quandrel"},
        {"POSTGRESQL://loader:geheim@dbhost/quandrel", "POSTGRESQL://loader:***@dbhost/quandrel"},
        {"postgresql://loader:geheim@[::1", "postgresql://loader:***@[::1"},  // unreadable
        {"postgresql://loader:geheim@h1,loader:geheim@h2/db", "postgresql://loader:***@h2/db"},
        // In a URI's query, the key in any case or percent-encoded.
        {"postgresql://dbhost/quandrel?password=geheim",
         "postgresql://dbhost/quandrel?password=***"},
        {"postgresql://dbhost/quandrel?PASSWORD=geheim",
         "postgresql://dbhost/quandrel?PASSWORD=***"},
        {"postgresql://dbhost/quandrel?sslmode=require&PassWord=geheim&connect_timeout=5",
         "postgresql://dbhost/quandrel?sslmode=require&PassWord=***&connect_timeout=5"},
        {"postgresql://dbhost/quandrel?pass%77ord=geheim",
         "postgresql://dbhost/quandrel?pass%77ord=***"},
        {"postgresql://dbhost/quandrel?%50ASSWORD=geheim",
         "postgresql://dbhost/quandrel?%50ASSWORD=***"},
        // In the keyword form, read as libpq reads it, or as a reader would where libpq refuses.
        {"host=dbhost password=geheim dbname=quandrel", "host=dbhost password=*** dbname=quandrel"},
        {"host=dbhost password = 'ge heim' dbname=quandrel",
         "host=dbhost password = *** dbname=quandrel"},
        {"host=dbhost password='ge\\' heim'", "host=dbhost password=***"},
        {"host=dbhost password=ge\\ heim", "host=dbhost password=***"},
        {"host=dbhost PASSWORD=geheim", "host=dbhost PASSWORD=***"},
        {"host=dbhost junk Password=geheim", "host=dbhost junk Password=***"},
        {"host=dbhost pass%77ord=geheim", "host=dbhost pass%77ord=***"},
        {"password=geheim", "password=***"},
        // A URI in a keyword's value.
        {"dbname='postgresql://loader:geheim@dbhost/quandrel'",
         "dbname='postgresql://loader:***@dbhost/quandrel'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const bool spelled = std::string(c.location) != c.masked;
        EXPECT_EQ(spellsPassword(c.location), spelled);
        EXPECT_EQ(maskedLocation(c.location), c.masked);
        EXPECT_EQ(shownLocation(c.location), c.masked);
    }
}

}  // namespace
}  // namespace quandrel::apps
