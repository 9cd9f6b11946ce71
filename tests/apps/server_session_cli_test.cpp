// What quandrel-upload sets up and tells about its PostgreSQL server, on servers of the tests'
// own: its commits wait for the server's disk whatever the role or the location say; init and
// run warn, in one line that is no box, of a server that may lose commits all the same, and of an
// unencrypted connection to another machine; what libpq reads from the location and the
// environment (sslmode, certificates, services) passes through untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/files.h"
#include "support/own_network.h"
#include "support/private_server.h"
#include "support/scoped_environment.h"
#include "support/upload_program.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPolis =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis>"
    "</CONTRACT></B>";

long occurrences(const std::string& text, const std::string& part) {
    long count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string durabilityWarning(const std::string& settings) {
    return "waarschuwing: de databaseserver draait met " + settings +
           ": een crash van de server kan bestanden kwijtraken die als opgeslagen zijn gemeld; "
           "zet fsync en full_page_writes aan in postgresql.conf";
}

std::string encryptionWarning(const std::string& host) {
    return "waarschuwing: de verbinding met de databaseserver " + host +
           " is niet versleuteld; verbind met sslmode=verify-full en het certificaat van de "
           "uitgever in PGSSLROOTCERT";
}

class ServerSessionCli : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = PrivateServer::whyUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        fs::create_directories(received);
        fs::create_directories(scratch / "verwerkt");
    }
    ScratchDir scratch;
    // Where a location mistaken for a file would become one.
    WorkingDirectory working{scratch.path()};
    fs::path received = scratch / "ontvangen";
};

TEST_F(ServerSessionCli, InitAndRunWarnOnceOfAServerThatMayLoseCommits) {
    const struct {
        std::vector<std::string> settings;  // after the private server's fsync=off
        std::string off;                    // what the warning names, "" for none
    } cases[] = {
        {{}, "fsync = off"},
        {{"full_page_writes=off"}, "fsync = off en full_page_writes = off"},
        {{"fsync=on", "full_page_writes=off"}, "full_page_writes = off"},
        {{"fsync=on"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.off);
        PrivateServer server({.settings = c.settings});
        const std::string line =
            c.off.empty() ? "" : "quandrel-upload: " + durabilityWarning(c.off) + "\n";

        const ProgramOutcome init =
            runUploadProgram({"init", "--database", server.uri()}, scratch.path());
        EXPECT_EQ(init.status, 0);
        EXPECT_EQ(init.err, line);

        const fs::path log = scratch / "log.txt";
        for (const bool quiet : {false, true}) {
            SCOPED_TRACE(quiet ? "--quiet" : "");
            writeFile(received / "a.xml", kPolis);
            std::vector<std::string> run{"run",     "--database",      server.uri(),
                                         "--input", received.string(), "--answer",
                                         "yes",     "--log",           log.string()};
            if (quiet)
                run.push_back("--quiet");
            const ProgramOutcome stored = runUploadProgram(run, scratch.path());
            EXPECT_EQ(stored.status, 0) << stored.err;
            EXPECT_FALSE(fs::exists(received / "a.xml"));
            if (quiet) {
                EXPECT_EQ(stored.err, "");
            } else {
                EXPECT_TRUE(stored.err.starts_with(line)) << stored.err;
                EXPECT_EQ(occurrences(stored.err, "waarschuwing"), c.off.empty() ? 0 : 1)
                    << stored.err;
            }
            EXPECT_EQ(occurrences(readFile(log), "waarschuwing"), c.off.empty() ? 0 : 1)
                << readFile(log);
            if (!c.off.empty()) {
                EXPECT_NE(readFile(log).find(durabilityWarning(c.off)), std::string::npos)
                    << readFile(log);
            }
        }
    }
}

// A trigger of the test notes the importer's own setting as it stores a row, in its session.
TEST_F(ServerSessionCli, CommitsWaitForTheServersDiskWhateverTheRoleOrLocationSay) {
    PrivateServer server({.settings = {"fsync=on"}});
    server.query("ALTER ROLE quandrel SET synchronous_commit = off");
    ASSERT_EQ(server.query("SHOW synchronous_commit"), "off\n");
    ASSERT_EQ(runUploadProgram({"init", "--database", server.uri()}, scratch.path()).status, 0);
    server.query("CREATE TABLE seen (setting text)");
    server.query(
        "CREATE FUNCTION note_setting() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN INSERT INTO "
        "seen VALUES (current_setting('synchronous_commit')); RETURN NULL; END $$");
    server.query(
        "CREATE TRIGGER note_setting AFTER INSERT ON \"CONTRACT\" FOR EACH ROW EXECUTE FUNCTION "
        "note_setting()");
    const std::string locations[] = {
        server.uri(),
        server.uri() + "?options=-c%20synchronous_commit%3Doff",
        "host=127.0.0.1 port=" + std::to_string(server.port()) +
            " dbname=postgres user=quandrel options='-c synchronous_commit=local'",
    };
    for (const std::string& location : locations) {
        SCOPED_TRACE(location);
        writeFile(received / "a.xml", kPolis);
        const ProgramOutcome run = runUploadProgram(
            {"run", "--database", location, "--input", received.string(), "--quiet"},
            scratch.path());
        EXPECT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(server.query("SELECT setting, count(*) FROM seen GROUP BY 1"), "on|3\n");
}

// The server is reached at 192.0.2.10 (an address for documentation, no machine's) on the
// loopback of a network of the test's own, and at 127.0.0.1.
TEST_F(ServerSessionCli, AnUnencryptedServerElsewhereIsWarnedOfAndLibpqsTlsSettingsPassThrough) {
    if (const std::string why = OwnNetwork::whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string address = "192.0.2.10";
    const OwnNetwork network(address);
    const PrivateServer server({.address = address, .settings = {"fsync=on"}, .tls = true});
    const std::string port = std::to_string(server.port());
    const std::string certificate = server.certificate().string();
    const fs::path services = scratch / "pg_service.conf";
    writeFile(services, "[versleuteld]\nhost=" + address + "\nport=" + port +
                            "\ndbname=postgres\nuser=quandrel\nsslmode=verify-full\nsslrootcert=" +
                            certificate + "\n[open]\nhost=" + address + "\nport=" + port +
                            "\ndbname=postgres\nuser=quandrel\nsslmode=disable\n");
    const std::string warned = "quandrel-upload: " + encryptionWarning(address) + "\n";
    const struct {
        std::string location;
        std::map<std::string, std::string> environment;
        std::string err;  // exactly, or for a refused connection a part of it
        int status;
    } cases[] = {
        {server.uri() + "?sslmode=disable", {}, warned, 0},
        {server.uri(), {}, "", 0},  // libpq prefers TLS
        {server.uri() + "?sslmode=require", {}, "", 0},
        {"host=" + address + " port=" + port +
             " dbname=postgres user=quandrel sslmode=verify-full sslrootcert=" + certificate,
         {},
         "",
         0},
        {server.uri(), {{"PGSSLMODE", "verify-full"}, {"PGSSLROOTCERT", certificate}}, "", 0},
        {server.uri(), {{"PGSSLMODE", "disable"}}, warned, 0},
        {server.uri(),
         {{"PGSSLMODE", "verify-full"}, {"PGSSLROOTCERT", (scratch / "geen.crt").string()}},
         "root certificate file",
         2},
        {"service=versleuteld", {{"PGSERVICEFILE", services.string()}}, "", 0},
        {"service=open", {{"PGSERVICEFILE", services.string()}}, warned, 0},
        {"postgresql://quandrel@127.0.0.1:" + port + "/postgres?sslmode=disable", {}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        ProgramOutcome init;
        {
            const ScopedEnvironment environment(c.environment);
            init = runUploadProgram({"init", "--database", c.location}, scratch.path());
        }
        EXPECT_EQ(init.status, c.status) << init.err;
        if (c.status == 0)
            EXPECT_EQ(init.err, c.err);
        else
            EXPECT_NE(init.err.find(c.err), std::string::npos) << init.err;
    }
    writeFile(received / "a.xml", kPolis);
    const ProgramOutcome run =
        runUploadProgram({"run", "--database", server.uri() + "?sslmode=disable", "--input",
                          received.string(), "--answer", "yes"},
                         scratch.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.starts_with(warned)) << run.err;
    EXPECT_EQ(occurrences(run.err, "waarschuwing"), 1) << run.err;
}

}  // namespace
}  // namespace quandrel::testing
