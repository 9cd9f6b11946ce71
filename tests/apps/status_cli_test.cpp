// quandrel-upload status on a live inbox of each engine, and the table of stored files it
// reads: what waits, what failed and why, what each machine stored; which file a row came from.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/files.h"
#include "support/test_database.h"
#include "support/upload_program.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

std::string polisFile(const std::vector<std::string>& numbers) {
    std::string text = "<?xml version=\"1.0\"?><B>";
    for (const std::string& nr : numbers)
        text += "<CONTRACT><Polis><Nr>" + nr + "</Nr></Polis></CONTRACT>";
    return text + "</B>";
}

const std::string kRefused =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr></Nr></Polis></CONTRACT></B>";

std::string hostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

size_t linesOf(const fs::path& file) {
    std::ifstream in(file);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

// Runs `watch` until its events file holds `events` lines, then stops it with SIGTERM.
int watchUntil(const std::vector<std::string>& arguments, const fs::path& eventsFile,
               size_t events) {
    const std::string program = std::string(QUANDREL_BIN_DIR) + "/quandrel-upload";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (linesOf(eventsFile) < events && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(20ms);
    ::kill(pid, SIGTERM);
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

class StatusCli : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (const std::string why = whyUntestable(GetParam()); !why.empty())
            GTEST_SKIP() << why;
        fs::create_directories(received);
        fs::create_directories(scratch / "verwerkt");
        db = std::make_unique<TestDatabase>(GetParam(), scratch / "db.sqlite");
        const ProgramOutcome init = upload({"init", "--database", db->location()});
        ASSERT_EQ(init.status, 0) << init.err;
    }
    ProgramOutcome upload(const std::vector<std::string>& arguments) {
        return runUploadProgram(arguments, scratch.path());
    }
    ProgramOutcome run() {
        return upload({"run", "--database", db->location(), "--input", received.string(),
                       "--answer", "yes", "-q"});
    }
    ProgramOutcome status(const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments{"status", "--database", db->location(), "--input",
                                           received.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return upload(arguments);
    }
    void age(const std::string& name, std::chrono::seconds by) {
        fs::last_write_time(received / name, fs::file_time_type::clock::now() - by);
    }

    ScratchDir scratch;
    fs::path received = scratch / "ontvangen";
    fs::path events = scratch / "events.jsonl";
    std::unique_ptr<TestDatabase> db;
};

TEST_P(StatusCli, TellsWhatWaitsWhatFailedAndWhatEachMachineStored) {
    const ProgramOutcome empty = status();
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "Wachtend in " + received.string() +
                             ": 0 bestand(en)\n"
                             "Mislukt: onbekend zonder --events (het gebeurtenissenbestand van "
                             "watch)\n"
                             "Opgeslagen per machine: nog geen\n");

    writeFile(received / "a.xml", polisFile({"1"}));
    ASSERT_EQ(run().status, 0);
    writeFile(received / "b.xml", kRefused);
    age("b.xml", 3h + 5min);
    writeFile(received / "c.xml", polisFile({"2"}));
    // The service as its unit starts it: every setting from the inbox's configuration file.
    const fs::path config = scratch / "ontvangen.conf";
    writeFile(config, "database = " + db->location() + "\ninput = " + received.string() +
                          "\nevents = " + events.string() +
                          "\nsettle = 0\nrescan = 1\nquiet = true\n");
    ASSERT_EQ(watchUntil({"watch", "--config", config.string()}, events, 2), 0);
    writeFile(received / "d.XML", polisFile({"3"}));  // arrived since
    age("d.XML", 10min);

    const ProgramOutcome json = status({"--events", events.string(), "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json answer = Json::parse(json.out);
    EXPECT_EQ(answer["input"], received.string());
    EXPECT_EQ(answer["waiting"]["count"], 2);
    EXPECT_EQ(answer["waiting"]["oldest"]["file"], "b.xml");
    EXPECT_GE(answer["waiting"]["oldest"]["ageSeconds"].get<long>(), 3 * 3600 + 5 * 60);
    EXPECT_LT(answer["waiting"]["oldest"]["ageSeconds"].get<long>(), 3 * 3600 + 10 * 60);
    ASSERT_EQ(answer["failed"].size(), 1u) << answer.dump(2);
    EXPECT_EQ(answer["failed"][0]["file"], "b.xml");
    EXPECT_EQ(answer["failed"][0]["failure"], 3315);
    EXPECT_EQ(answer["failed"][0]["text"], "Het veld mag geen lege tekenreeks zijn (Polis.Nr)");
    ASSERT_EQ(answer["machines"].size(), 1u) << answer.dump(2);
    EXPECT_EQ(answer["machines"][0]["machine"], hostName());
    EXPECT_EQ(answer["machines"][0]["storedLastHour"], 2);
    EXPECT_EQ(answer["machines"][0]["lastFile"], "c.xml");

    const ProgramOutcome text = upload({"status", "--config", config.string()});
    ASSERT_EQ(text.status, 0) << text.err;
    std::istringstream lines(text.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_TRUE(line.starts_with("Wachtend in " + received.string() +
                                 ": 2 bestand(en); het oudste: b.xml, sinds "))
        << line;
    EXPECT_TRUE(line.ends_with(" (3 u 5 min)")) << line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Mislukt: 1 bestand(en)");
    std::getline(lines, line);
    EXPECT_TRUE(
        line.starts_with("  b.xml: fout 3315 - Het veld mag geen lege tekenreeks zijn (Polis.Nr)"))
        << line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Opgeslagen per machine:");
    std::getline(lines, line);
    EXPECT_TRUE(line.starts_with("  " + hostName() + ": 2 in het laatste uur; laatste c.xml om "))
        << line;

    // Stored since by the service: a file of that name that arrives anew is only waiting.
    writeFile(received / "b.xml", polisFile({"4"}));
    ASSERT_EQ(watchUntil({"watch", "--config", config.string()}, events, 4), 0);
    writeFile(received / "b.xml", polisFile({"5"}));
    const Json after = Json::parse(status({"--events", events.string(), "--format", "json"}).out);
    EXPECT_EQ(after["waiting"]["count"], 1);
    EXPECT_EQ(after["failed"], Json::array());
    EXPECT_EQ(after["machines"][0]["storedLastHour"], 4);
}

TEST_P(StatusCli, EveryStoredFileIsInTheTableAndEachRowFindsItsFile) {
    const std::string first = polisFile({"1", "2"}), second = polisFile({"3"});
    writeFile(received / "a.xml", first);
    writeFile(received / "b.xml", kRefused);
    writeFile(received / "c.xml", second);
    EXPECT_EQ(run().status, 1);
    const Rows files = db->query(
        "SELECT name, size, machine, rows_per_table, main_ids, outcome FROM \"MSysStoredFiles\" "
        "ORDER BY id");
    const std::string rows2 = "{\"Main\": 2, \"CONTRACT\": 2, \"Polis\": 2}";
    const std::string rows1 = "{\"Main\": 1, \"CONTRACT\": 1, \"Polis\": 1}";
    const Rows main = db->query("SELECT \"Id\" FROM \"Main\" ORDER BY \"Id\"");
    ASSERT_EQ(main.size(), 3u);
    EXPECT_EQ(
        files,
        (Rows{{"a.xml", std::to_string(first.size()), hostName(), rows2,
               main[0][0] + "," + main[1][0], "stored"},
              {"c.xml", std::to_string(second.size()), hostName(), rows1, main[2][0], "stored"}}))
        << "the refused file left no row";
    EXPECT_EQ(db->query("SELECT main_id FROM \"MSysStoredFiles\" ORDER BY id"),
              (Rows{{main[0][0]}, {main[2][0]}}));

    // The query of docs/stored-files.md: the file each Polis row came from.
    const std::string query =
        "SELECT p.\"Nr\", s.name FROM \"Polis\" p "
        "JOIN \"CONTRACT\" c ON c.\"Id\" = p.\"Id_Owner\" "
        "JOIN \"MSysStoredFiles\" s ON ',' || s.main_ids || ',' LIKE '%,' || c.\"Id_Owner\" || "
        "',%' "
        "ORDER BY p.\"Nr\"";
    EXPECT_EQ(db->query(query), (Rows{{"1", "a.xml"}, {"2", "a.xml"}, {"3", "c.xml"}}));

    // A database made before the table gets it with its next stored file.
    db->execute("DROP TABLE \"MSysStoredFiles\"");
    EXPECT_EQ(status({"--format", "json"}).status, 0);
    writeFile(received / "d.xml", second);
    EXPECT_EQ(run().status, 1);  // b.xml is still refused
    EXPECT_EQ(db->query("SELECT name FROM \"MSysStoredFiles\""), (Rows{{"d.xml"}}));
}

TEST_P(StatusCli, SchemaTextTellsWhichFileMadeEachTableFieldAndRelation) {
    writeFile(received / "a.xml", polisFile({"1"}));
    ASSERT_EQ(run().status, 0);
    writeFile(received / "b.xml",
              "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>2</Nr><Extra>x</Extra></Polis>"
              "</CONTRACT></B>");
    // Refused: the field it made goes with its rows.
    writeFile(received / "c.xml",
              "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nieuw>y</Nieuw><Nr></Nr></Polis>"
              "</CONTRACT></B>");
    ASSERT_EQ(run().status, 1);
    const ProgramOutcome schema = upload({"schema", "--database", db->location()});
    ASSERT_EQ(schema.status, 0) << schema.err;
    // A line without its ", sinds FILE (TIME)" -> the file; a field's line after its table's.
    std::map<std::string, std::string> madeBy;
    std::istringstream lines(schema.out);
    std::string table;
    for (std::string line; std::getline(lines, line);) {
        const size_t since = line.find(", sinds ");
        std::string key = line.substr(0, since);
        if (key.starts_with("    "))
            key = table + key;
        else
            table = key;
        std::string file;
        if (since != std::string::npos) {
            const std::string rest = line.substr(since + 8);
            EXPECT_TRUE(rest.ends_with("Z)")) << line;
            file = rest.substr(0, rest.find(" ("));
        }
        madeBy[key] = file;
    }
    const std::map<std::string, std::string> expected = {
        {"  Main (2 rijen)", ""},  // a head table, which init made
        {"  Main (2 rijen)    ElemType Text(24)", ""},
        {"  Polis (2 rijen)", "a.xml"},
        {"  Polis (2 rijen)    ElemType Text(24)", "a.xml"},
        {"  Polis (2 rijen)    Nr Text(255)", "a.xml"},
        {"  Polis (2 rijen)    Extra Text(255)", "b.xml"},
        {"  CONTRACTPolis: CONTRACT -> Polis (Id = Id_Owner, ElemType = ElemType_Owner)", "a.xml"},
    };
    for (const auto& [line, file] : expected) {
        ASSERT_TRUE(madeBy.contains(line)) << line << " in:\n" << schema.out;
        EXPECT_EQ(madeBy[line], file) << line;
    }
    EXPECT_EQ(schema.out.find("Nieuw"), std::string::npos) << schema.out;
}

INSTANTIATE_TEST_SUITE_P(Engines, StatusCli, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
