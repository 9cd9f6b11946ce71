// quandrel-upload when the database is not what it should be: one that cannot be opened says
// why in one line, one that init never prepared says to run init, and a PostgreSQL session lost
// within a run ends it with one box, the rest of the files untouched.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/files.h"
#include "support/private_server.h"
#include "support/test_database.h"
#include "support/upload_program.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

using Outcome = ProgramOutcome;

// Runs the program with these arguments (standard input from /dev/null), PGPASSWORD set to
// `password` when one is given.
Outcome upload(const std::vector<std::string>& arguments, const fs::path& scratch,
               const std::optional<std::string>& password = std::nullopt) {
    // Returns when the program has ended, which is why the test that stops the server calls it on
    // a second thread.
    return runUploadProgram(arguments, scratch, password);
}

// One JSON object a line. The parser throws on an empty or half-written line and so fails the
// test, which means the file has to be read after the program has ended.
std::vector<nlohmann::json> boxLines(const fs::path& file) {
    std::vector<nlohmann::json> lines;
    std::istringstream text(readFile(file));
    for (std::string line; std::getline(text, line);)
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// A whole record as the boxes file should hold it. JSON objects are equal only when their keys
// match too, so a record with an extra key, such as failure, differs from this until that key is
// removed.
nlohmann::json box(const std::string& title, const std::string& prompt, int code) {
    return {{"title", title}, {"prompt", prompt}, {"code", code}, {"answer", 1}};
}

// The number tells the files apart in the database, and calling this again gives the exact text to
// compare an untouched file with.
std::string polis(int number) {
    return "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>" + std::to_string(number) +
           "</Nr></Polis></CONTRACT></B>";
}

// The test server's location with another database name.
std::string withDatabase(const std::string& location, const std::string& name) {
    return location.substr(0, location.rfind('/') + 1) + name;
}

class DatabaseFailureCli : public ::testing::Test {
  protected:
    // Done in the constructor and not in SetUp, so that derived fixtures can define their own
    // SetUp without calling this one. The paths declared below are already set, since members are
    // initialised before the constructor's body runs.
    DatabaseFailureCli() {
        fs::create_directories(received);
        fs::create_directories(processed);
    }
    ScratchDir scratch;
    fs::path received = scratch / "ontvangen";
    fs::path processed = scratch / "verwerkt";
};

TEST_F(DatabaseFailureCli, EachReasonADatabaseCannotBeOpenedHasItsOwnLine) {
    const fs::path notADatabase = scratch / "tekst.sqlite";
    writeFile(notADatabase, "Dit is een tekstbestand, geen database.\n");
    writeFile(received / "a.xml", polis(1));
    struct Case {
        std::string location;
        std::optional<std::string> password;
        std::string text;    // the number's own text
        std::string detail;  // what the engine said, after it
        int number;
    };
    // The SQLite case needs no server and is always tried; the others are added when a test server
    // is available.
    std::vector<Case> cases{
        {notADatabase.string(), std::nullopt,
         "Het bestand is geen database: niet-herkende database-indeling",
         notADatabase.string() + ": file is not a database", 3343},
    };
    // May be null when the variable is not set, so it is turned into a string only inside the
    // branch below.
    const char* server = std::getenv("QUANDREL_TEST_POSTGRES");
    const bool withServer = whyUntestable(Engine::Postgres).empty();
    if (withServer) {
        const std::string location = server;
        // The expected text fixes the address, so the test server has to be reached at 127.0.0.1.
        const std::string tried = "connection to server at \"127.0.0.1\", port ";
        const std::string port =
            location.substr(location.rfind(':') + 1, location.rfind('/') - location.rfind(':') - 1);
        // A wrong password is refused only by a server that asks for one, and the message expects
        // the test location to log in as quandrel.
        cases.push_back({location, "geen-wachtwoord",
                         "Aanmelden bij de database geweigerd: gebruikersnaam of wachtwoord "
                         "onjuist",
                         tried + port +
                             " failed: FATAL: password authentication failed for user "
                             "\"quandrel\"",
                         3029});
        // The login has to succeed here, so this row sets no password of its own and changes just
        // the database name.
        cases.push_back(
            {withDatabase(location, "quandrel_bestaat_niet"), std::nullopt,
             "De database bestaat niet op de server",
             tried + port + " failed: FATAL: database \"quandrel_bestaat_niet\" does not exist",
             3024});
        // Names under .invalid are reserved never to resolve, so this fails at the name lookup
        // before any connection is tried.
        cases.push_back({"postgresql://quandrel@geen-server.invalid:5432/quandrel", std::nullopt,
                         "De naam van de databaseserver is onbekend",
                         "could not translate host name \"geen-server.invalid\" to address: "
                         "Name or service not known",
                         3152});
        // Nothing listens on port 1 of the loopback.
        cases.push_back({"postgresql://quandrel@127.0.0.1:1/quandrel", std::nullopt,
                         "De databaseserver is niet bereikbaar",
                         tried + "1 failed: Connection refused Is the server running on that host "
                                 "and accepting TCP/IP connections?",
                         3151});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location + " " + std::to_string(c.number));
        for (const char* command : {"run", "init"}) {
            std::vector<std::string> arguments{command, "--database", c.location};
            // init takes no inbox, so these arguments are for run alone. They also show that
            // --quiet does not hide why a database could not be opened.
            if (std::string(command) == "run")
                arguments.insert(arguments.end(), {"--input", received.string(), "--quiet"});
            const Outcome outcome = upload(arguments, scratch.path(), c.password);
            EXPECT_EQ(outcome.status, 2);
            // The message is the program's own sentence, then the engine's words in parentheses,
            // then the error number. What libpq spreads over several lines must arrive joined into
            // one, as in "Connection refused Is the server running".
            EXPECT_EQ(
                outcome.err,
                "quandrel-upload: kan de database " + c.location +
                    (std::string(command) == "run" ? " niet openen: " : " niet voorbereiden: ") +
                    c.text + " (" + c.detail + ") (fout " + std::to_string(c.number) + ")\n");
        }
    }
    EXPECT_EQ(readFile(received / "a.xml"), polis(1));
    // init was given this file as its database too, and must not have turned it into one.
    EXPECT_EQ(readFile(notADatabase), "Dit is een tekstbestand, geen database.\n");
    // Skipping comes last, so the SQLite case has been checked by now; the report still shows that
    // the server cases were not.
    if (!withServer)
        GTEST_SKIP() << "only the SQLite case: " << whyUntestable(Engine::Postgres);
}

// A database that init never prepared, on each engine: one line that says to run init, before
// any file is touched or any box shown.
class UnpreparedDatabaseCli : public DatabaseFailureCli,
                              public ::testing::WithParamInterface<Engine> {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the body never meets the null db.
        if (const std::string why = whyUntestable(GetParam()); !why.empty())
            GTEST_SKIP() << why;
        db = std::make_unique<TestDatabase>(GetParam(), scratch / "leeg.sqlite");
    }
    // A pointer, because the database can be made only once the engine is known to be available.
    // It is destroyed before scratch, which belongs to the base class.
    std::unique_ptr<TestDatabase> db;
};

TEST_P(UnpreparedDatabaseCli, RunSaysToInitAndExitsWithTwo) {
    writeFile(received / "a.xml", polis(1));
    const fs::path boxes = scratch / "boxes.jsonl";
    if (GetParam() == Engine::Sqlite)
        writeFile(scratch / "leeg.sqlite", "");  // an empty file is an empty SQLite database
    // The rows build on each other and must keep their order: each adds a table to what the rows
    // before it left. The list of missing tables shrinks from three to two to one, and with one
    // left the sentence turns singular.
    const struct {
        std::string sql;  // run before the case
        std::string missing;
    } cases[] = {
        {"", "de kop-tabellen Main, CONTRACT en PAKKET ontbreken"},
        {"CREATE TABLE \"Main\" (\"Id\" integer)", "de kop-tabellen CONTRACT en PAKKET ontbreken"},
        {"CREATE TABLE \"CONTRACT\" (\"Id\" integer)", "de kop-tabel PAKKET ontbreekt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        if (!c.sql.empty()) {
            ASSERT_EQ(db->execute(c.sql), "");
        }
        const Outcome run =
            upload({"run", "--database", db->location(), "--input", received.string(), "--answer",
                    "yes", "--boxes", boxes.string()},
                   scratch.path());
        EXPECT_EQ(run.status, 2);
        // The location appears twice, the second time inside a complete init command that the user
        // can copy.
        EXPECT_EQ(run.err, "quandrel-upload: de database " + db->location() +
                               " is niet voorbereid: " + c.missing +
                               "; maak hem eerst klaar met: quandrel-upload init --database " +
                               db->location() + "\n");
        // The boxes file is not even created empty, so the tables are checked before it is opened.
        EXPECT_FALSE(fs::exists(boxes));
        EXPECT_EQ(readFile(received / "a.xml"), polis(1));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, UnpreparedDatabaseCli, allEngines(), engineName);

// The component's PostgreSQL session ended by the server within a file (a trigger of the test
// ends it while the second file's CONTRACT row is written, or when that file commits): the file
// is rolled back, one box says so, the rest stay untouched; the server's warning goes to the
// log, never to standard error; a new run stores every file once.
class LostSessionCli : public DatabaseFailureCli, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        // The way this test ends a session, pg_terminate_backend, exists on PostgreSQL alone, so
        // there is no SQLite variant.
        if (const std::string why = whyUntestable(Engine::Postgres); !why.empty())
            GTEST_SKIP() << why;
        db = std::make_unique<TestDatabase>(Engine::Postgres, scratch / "unused");
    }
    std::unique_ptr<TestDatabase> db;
};

TEST_P(LostSessionCli, ARunStopsWithOneBoxAndTheNextStoresEveryFileOnce) {
    const bool atCommit = GetParam();
    // Comes before the trigger is made, which needs the CONTRACT table to exist.
    ASSERT_EQ(upload({"init", "--database", db->location()}, scratch.path()).status, 0);
    // Files are stored one after the other with one CONTRACT row each, so a count of 2 is reached
    // by the second file. The warning is raised before the session ends, to give the log check
    // below a known text. An AFTER trigger's return value is ignored, so NULL will do.
    ASSERT_EQ(
        db->execute("CREATE FUNCTION end_session() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                    "IF (SELECT count(*) FROM \"CONTRACT\") = 2 THEN "
                    "RAISE WARNING 'de test beeindigt de sessie'; "
                    "PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NULL; END $$"),
        "");
    // A deferred constraint trigger waits until the transaction commits, whereas the plain one
    // fires as the row is inserted. The same function thus ends the session at either of the two
    // moments.
    ASSERT_EQ(db->execute(std::string(atCommit ? "CREATE CONSTRAINT TRIGGER end_session AFTER "
                                                 "INSERT ON \"CONTRACT\" DEFERRABLE INITIALLY "
                                                 "DEFERRED"
                                               : "CREATE TRIGGER end_session AFTER INSERT ON "
                                                 "\"CONTRACT\"") +
                          " FOR EACH ROW EXECUTE FUNCTION end_session()"),
              "");
    // f1 is stored, f2 loses the session, and f3 to f5 show that nothing further was started.
    constexpr int kFiles = 5;
    for (int i = 1; i <= kFiles; ++i)
        writeFile(received / ("f" + std::to_string(i) + ".xml"), polis(i));
    const fs::path boxes = scratch / "boxes.jsonl", log = scratch / "log.txt";
    // The second run uses this same list, boxes file included, so the first run's boxes are read
    // before it starts.
    const std::vector<std::string> run{
        "run", "--database", db->location(), "--input", received.string(), "--answer",
        "yes", "--boxes",    boxes.string(), "--log",   log.string()};

    const Outcome lost = upload(run, scratch.path());
    EXPECT_EQ(lost.status, 1);
    const std::string second = (received / "f2.xml").string();
    // libpq's own words come between the parentheses; how much of the server's farewell they
    // hold depends on where it met the end.
    const std::string opening = "3153 - De database is tijdens het werk onbereikbaar geworden (" +
                                std::string(atCommit ? "" : "CONTRACT: ");
    // The prompt separates its parts with carriage return and line feed, and names the file that
    // was being stored.
    const std::string closing =
        ")\r\n\r\n" + second +
        "\r\nHet bestand is niet verwerkt. De verwerking is gestopt: de overige bestanden zijn "
        "niet gestart en blijven staan.";
    const std::vector<nlohmann::json> shown = boxLines(boxes);
    // Fatal because the records are used by index below. Three boxes are the opening one, the
    // success of f1 and the failure of f2; the files not started show none.
    ASSERT_EQ(shown.size(), 3u) << readFile(boxes);
    EXPECT_EQ(shown[0], box("><", "Tryout:0.3.3", 16));
    EXPECT_EQ(shown[1],
              box("Verwerking", "Bestand " + (received / "f1.xml").string() + " is verwerkt", 64));
    const std::string prompt = shown[2]["prompt"];
    // The box tells the failure's reason and carries its record, which names the file.
    nlohmann::json lostBox = shown[2];
    EXPECT_EQ(lostBox["failure"]["number"], 3153);
    EXPECT_EQ(lostBox["failure"]["file"], second);
    EXPECT_TRUE(
        prompt.starts_with("3153 - " + lostBox["failure"]["description"].get<std::string>()))
        << lostBox;
    // The failure record was checked on its own above. With it removed, the comparison covers
    // title, code and answer and rules out other keys. The prompt is compared with itself here and
    // is checked piece by piece below.
    lostBox.erase("failure");
    EXPECT_EQ(lostBox, box("LeesXML: Er is iets foutgegaan in de verwerking", prompt, 16));
    EXPECT_TRUE(prompt.starts_with(opening)) << prompt;
    EXPECT_TRUE(prompt.ends_with(closing)) << prompt;
    EXPECT_NE(prompt.find("server closed the connection unexpectedly"), std::string::npos)
        << prompt;
    // libpq prints server notices on standard error by default, so their absence here and presence
    // in the log show that they were redirected.
    EXPECT_EQ(lost.err.find("WARNING"), std::string::npos) << lost.err;
    EXPECT_TRUE(lost.err.ends_with("\n1 van " + std::to_string(kFiles) + " bestand(en) verwerkt\n"))
        << lost.err;
    EXPECT_NE(readFile(log).find("Melding van de database: WARNING:  de test beeindigt de sessie"),
              std::string::npos)
        << readFile(log);
    // Starts at 2: the file that lost its session counts among the untouched ones, still in the
    // inbox and without a processed copy.
    for (int i = 2; i <= kFiles; ++i) {
        EXPECT_EQ(readFile(received / ("f" + std::to_string(i) + ".xml")), polis(i));
        EXPECT_FALSE(fs::exists(processed / ("f" + std::to_string(i) + ".xml")));
    }
    // The second row was inserted before the session ended, so a count of 1 shows that it was
    // rolled back.
    EXPECT_EQ(db->query("SELECT count(*) FROM \"CONTRACT\""), (Rows{{"1"}}));

    // Left in place, the trigger would end the next run as well, since the first file it stored
    // would bring the count to 2 again.
    ASSERT_EQ(db->execute("DROP TRIGGER end_session ON \"CONTRACT\""), "");
    const Outcome again = upload(run, scratch.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(fs::is_empty(received));
    // f1 left the inbox in the first run and so is not stored again; f2 to f5 come from this run.
    // Each number appears once.
    EXPECT_EQ(db->query("SELECT \"Nr\", count(*) FROM \"Polis\" GROUP BY 1 ORDER BY 1"),
              (Rows{{"1", "1"}, {"2", "1"}, {"3", "1"}, {"4", "1"}, {"5", "1"}}));
    EXPECT_EQ(db->query("SELECT (SELECT count(*) FROM \"Main\"), (SELECT count(*) FROM "
                        "\"CONTRACT\")"),
              (Rows{{"5", "5"}}));
}

// The parameter says whether the session ends at commit, and the lambda turns it into a readable
// test name.
INSTANTIATE_TEST_SUITE_P(WhereTheSessionEnds, LostSessionCli, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AtCommit" : "InARow"; });

// The server itself stopped in the middle of a run: one box, the run stopped with the rest of
// the files untouched; with the server back, a new run stores every file once.
TEST_F(DatabaseFailureCli, AServerStoppedMidRunStopsItWithOneBoxAndTheNextRunStoresEveryFileOnce) {
    if (const std::string why = PrivateServer::whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    // A server of its own, because stopping the shared test server would break other tests that
    // use it.
    PrivateServer server;
    ASSERT_EQ(upload({"init", "--database", server.uri()}, scratch.path()).status, 0);
    // Enough files that, with the stop triggered after about 50, many are still waiting when the
    // server goes away.
    constexpr int kFiles = 300;
    for (int i = 1; i <= kFiles; ++i)
        writeFile(received / ("f" + std::to_string(i) + ".xml"), polis(i));
    const fs::path boxes = scratch / "boxes.jsonl";
    const std::vector<std::string> run{
        "run",      "--database", server.uri(), "--input",      received.string(),
        "--answer", "yes",        "--boxes",    boxes.string(), "--quiet"};
    // Written by the thread below, so it is declared before it and not read until the thread has
    // been joined.
    Outcome lost;
    std::thread running([&] { lost = upload(run, scratch.path()); });
    // Keeps the wait from going on forever if the program stops taking files.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Files leave the inbox as they are processed, so the loop waits until 250 or fewer of the 300
    // are left and the run is clearly under way.
    while (std::distance(fs::directory_iterator(received), {}) > kFiles - 50 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    server.stop();
    // Joined before the first check: a fatal check that left the function with the thread still
    // joinable would end the whole test program.
    running.join();

    EXPECT_EQ(lost.status, 1) << lost.err;
    EXPECT_EQ(lost.err, "") << "nothing of libpq's on standard error";
    int failures = 0;
    for (const nlohmann::json& shown : boxLines(boxes)) {
        // The opening box, titled "><", also has code 16 and is not a failure, so the title has to
        // be tested as well.
        if (shown["code"] == 16 && shown["title"] != "><") {
            ++failures;
            EXPECT_NE(std::string(shown["prompt"]).find("De verwerking is gestopt"),
                      std::string::npos)
                << shown.dump();
        }
    }
    EXPECT_EQ(failures, 1) << readFile(boxes);
    const auto left = std::distance(fs::directory_iterator(received), {});
    EXPECT_GT(left, 0) << "the rest of the batch was not started";
    // A file still in the inbox must not also have a processed copy, the one whose storing was cut
    // short included.
    for (const auto& entry : fs::directory_iterator(received))
        EXPECT_FALSE(fs::exists(processed / entry.path().filename())) << entry.path();

    // init is not run again: the tables and the rows stored before the stop are expected to be
    // there still.
    server.start();
    const Outcome again = upload(run, scratch.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(fs::is_empty(received));
    // The query gives "300|300": a file stored twice would raise the first number alone, and a
    // lost file would lower both.
    EXPECT_EQ(server.query("SELECT count(*), count(DISTINCT \"Nr\") FROM \"Polis\""),
              std::to_string(kFiles) + "|" + std::to_string(kFiles) + "\n");
}

}  // namespace
}  // namespace quandrel::testing
