// The Database view's own connection from the location the host opened: libpq reads a
// PostgreSQL location (every parameter kept, the sessions read-only), an SQLite file opens
// read-only, and a real server is reached through what libpq read.
#include "browser_connection.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <cstdlib>

#include "common/failure.h"
#include "support/files.h"
#include "support/scoped_environment.h"

// Feeds location strings to addBrowserConnection and compares the QSqlDatabase it registers
// (driver, host, port, user, database, connect options) with what the location says. Two routes
// are covered: a PostgreSQL location becomes a QPSQL connection, any other an SQLite one, and both
// must carry an option that makes the session read-only. Most tests look at these settings without
// opening anything; the last one opens a real server named by the environment and tries a write. A
// location that cannot be used must throw Failure. The fixture records each connection name,
// because Qt keeps connections in a registry of the whole process.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace quandrel::apps {
namespace {

// Connections of the test's own names, let go of at the end.
class BrowserConnection : public ::testing::Test {
  protected:
    // A name may be recorded without a connection behind it, when addBrowserConnection threw,
    // hence the check with contains. The false keeps database() from opening the connection just
    // to close it. That handle is a temporary, gone before removeDatabase, which complains about a
    // connection still in use.
    ~BrowserConnection() override {
        for (const QString& name : names_) {
            if (QSqlDatabase::contains(name)) {
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            }
        }
    }
    // The name is noted before the call, so a connection registered just before a throw is still
    // removed at the end.
    QSqlDatabase add(const QString& location) {
        names_ << QUuid::createUuid().toString();
        return addBrowserConnection(location, names_.last());
    }

  private:
    QStringList names_;
};

// The keyword form is recognised even after a leading blank, and a file path stays SQLite with or
// without the sqlite: prefix, although "quandrel" and slashes occur in both kinds.
TEST(BrowserLocation, PostgresIsAUriOrLibpqsKeywordForm) {
    struct Case {
        const char* location;
        bool postgres;
    } cases[] = {{"postgresql://u@h/db", true},
                 {"postgres://h/db", true},
                 {"host=/var/run/postgresql dbname=quandrel", true},
                 {" dbname=quandrel", true},
                 {"/srv/kantoor/quandrel.sqlite", false},
                 {"sqlite:/srv/kantoor/quandrel.sqlite", false},
                 {"quandrel.sqlite", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isPostgresLocation(c.location), c.postgres) << c.location;
}

// Port -1 is what Qt reports when none was set. A location's own options value is extended, not
// replaced: "-c search_path=import" becomes "-c search_path=import -c
// default_transaction_read_only=on".
TEST_F(BrowserConnection, EveryParameterOfAPostgresLocationIsKeptAndTheSessionsOnlyRead) {
    struct Case {
        const char* location;
        QString host, user, database, options;
        int port;
    } cases[] = {
        {"postgresql://kantoor@db.example:6543/quandrel?sslmode=require&application_name=host",
         "db.example", "kantoor", "quandrel",
         "application_name='host';sslmode='require';options='-c "
         "default_transaction_read_only=on'",
         6543},
        {"host=/var/run/postgresql dbname=quandrel user=kantoor options='-c search_path=import'",
         "/var/run/postgresql", "kantoor", "quandrel",
         "options='-c search_path=import -c default_transaction_read_only=on'", -1},
        {"postgresql:///quandrel?host=/tmp&sslmode=disable", "/tmp", "", "quandrel",
         "sslmode='disable';options='-c default_transaction_read_only=on'", -1},
    };
    for (const auto& c : cases) {
        const QSqlDatabase database = add(c.location);
        EXPECT_EQ(database.driverName(), "QPSQL");
        EXPECT_EQ(database.hostName(), c.host) << c.location;
        EXPECT_EQ(database.userName(), c.user) << c.location;
        EXPECT_EQ(database.databaseName(), c.database) << c.location;
        EXPECT_EQ(database.port(), c.port) << c.location;
        EXPECT_EQ(database.connectOptions(), c.options) << c.location;
    }
}

// The three refusals differ: a parameter libpq does not know, a keyword without a value, and a
// semicolon inside a value, which Qt would take as the separator between two connect options.
TEST_F(BrowserConnection, ALocationLibpqCannotReadOrTheDriverCannotPassOnIsRefused) {
    for (const char* location :
         {"postgresql://h/db?geen_parameter=1", "host=h dbname", "host=h options='-c a=1;b'"}) {
        EXPECT_THROW(add(location), Failure) << location;
    }
}

// libpq reads the location, loaded for it as for the engine: one that cannot be loaded refuses
// the location with what to install.
TEST_F(BrowserConnection, APostgresLocationWithoutLibpqSaysWhatToInstall) {
    // The process's memory map names each library loaded so far. With libpq already there, the
    // name set below could no longer show what a failed load says.
    if (quandrel::testing::readFile("/proc/self/maps").find("/libpq.so") != std::string::npos)
        GTEST_SKIP() << "libpq was loaded by an earlier test of this process";
    // No library has this name, so the loader's own "cannot open" text must come through in the
    // failure's description.
    const quandrel::testing::ScopedEnvironment library("QUANDREL_LIBPQ", "libpq-ontbreekt.so.5");
    try {
        add("postgresql://kantoor@db.example/quandrel");
        ADD_FAILURE() << "a PostgreSQL location read without libpq";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), 3151);
        EXPECT_NE(failure.description().find("De PostgreSQL-clientbibliotheek kan niet worden "
                                             "geladen (libpq-ontbreekt.so.5: cannot open"),
                  std::string::npos)
            << failure.description();
    }
}

TEST_F(BrowserConnection, AnSqliteFileOpensReadOnly) {
    const QSqlDatabase database = add("sqlite:/srv/kantoor/quandrel.sqlite");
    EXPECT_EQ(database.driverName(), "QSQLITE");
    EXPECT_EQ(database.databaseName(), "/srv/kantoor/quandrel.sqlite");
    EXPECT_EQ(database.connectOptions(), "QSQLITE_OPEN_READONLY");
}

TEST_F(BrowserConnection, TheTestServerIsReachedAndRefusesAWrite) {
    const char* server = std::getenv("QUANDREL_TEST_POSTGRES");
    if (!server || !QSqlDatabase::isDriverAvailable("QPSQL"))
        GTEST_SKIP() << "QUANDREL_TEST_POSTGRES and Qt's PostgreSQL driver";
    // With a parameter a URL reader would have dropped, and in the keyword form.
    const QUrl url(QString::fromLatin1(server));
    // The first form appends a query, so the environment variable must hold a URL without one. The
    // second is put together from the URL's parts: port 5432 when it names none, and mid(1) to
    // turn the path "/db" into the name "db".
    const QString locations[] = {QString::fromLatin1(server) + "?sslmode=disable",
                                 QString("host=%1 port=%2 user=%3 dbname=%4 sslmode=disable")
                                     .arg(url.host())
                                     .arg(url.port(5432))
                                     .arg(url.userName(), url.path().mid(1))};
    for (const QString& location : locations) {
        QSqlDatabase database = add(location);
        ASSERT_TRUE(database.open()) << database.lastError().text().toStdString();
        QSqlQuery query(database);
        // Asked of the server itself, this shows that the option arrived in the session and was
        // not just stored in the QSqlDatabase.
        ASSERT_TRUE(query.exec("SHOW default_transaction_read_only"));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), "on") << location.toStdString();
        EXPECT_FALSE(query.exec("CREATE TABLE quandrel_browser_probe (x integer)"));
    }
}

}  // namespace
}  // namespace quandrel::apps
