// quandrel-upload as a user runs it: a real process on real directories and databases of both
// engines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/failing_files.h"
#include "support/files.h"
#include "support/other_writer.h"
#include "support/test_database.h"
#include "support/upload_program.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

using Outcome = ProgramOutcome;

// Runs the program with these arguments, standard input from /dev/null.
Outcome upload(const std::vector<std::string>& arguments, const fs::path& scratch) {
    return runUploadProgram(arguments, scratch);
}

// Where the program's standard output or error goes.
enum class StreamEnd {
    File,                 // a file of the scratch directory
    Closed,               // the descriptor closed, as by 2>&-
    BrokenPipe,           // a pipe whose reader is gone before the program starts
    PipeClosedAfterLine,  // a pipe whose reader takes one line and goes, as | head -1 (stderr)
};

// Runs the program as upload() does, with its standard output and error ending as told; the
// first line read from a pipe closed after it comes back as the stream's text. The program
// starts with the default action of SIGPIPE (ending it), whatever the test runner chose.
Outcome uploadWith(const std::vector<std::string>& arguments, const fs::path& scratch,
                   StreamEnd outEnd, StreamEnd errEnd) {
    const std::string program = std::string(QUANDREL_BIN_DIR) + "/quandrel-upload";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const fs::path outFile = scratch / "stdout.txt", errFile = scratch / "stderr.txt";
    int reader = -1;
    // The descriptor the child gets, -1 for none.
    const auto prepare = [&](StreamEnd end, const fs::path& file) {
        if (end == StreamEnd::File)
            return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (end == StreamEnd::Closed)
            return -1;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        if (end == StreamEnd::BrokenPipe)
            ::close(ends[0]);
        else
            reader = ends[0];
        return ends[1];
    };
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = prepare(outEnd, outFile);
    const int err = prepare(errEnd, errFile);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(in, 0);
        out < 0 ? ::close(1) : ::dup2(out, 1);
        err < 0 ? ::close(2) : ::dup2(err, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    for (const int fd : {in, out, err}) {
        if (fd >= 0)
            ::close(fd);
    }
    std::string firstLine;
    if (reader >= 0) {
        char c;
        while (::read(reader, &c, 1) == 1 && c != '\n')
            firstLine += c;
        ::close(reader);
    }
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    const auto text = [&](StreamEnd end, const fs::path& file) {
        return end == StreamEnd::File                  ? readFile(file)
               : end == StreamEnd::PipeClosedAfterLine ? firstLine
                                                       : std::string();
    };
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), text(outEnd, outFile),
            text(errEnd, errFile)};
}

// The lines of a --boxes file, each read as strict JSON (invalid UTF-8 is an error); a line
// that is not JSON fails the test.
std::vector<nlohmann::ordered_json> boxLines(const fs::path& file) {
    std::vector<nlohmann::ordered_json> lines;
    std::istringstream text(readFile(file));
    for (std::string line; std::getline(text, line);) {
        try {
            lines.push_back(nlohmann::ordered_json::parse(line));
        } catch (const nlohmann::json::exception& e) {
            ADD_FAILURE() << "not JSON: " << line << " (" << e.what() << ")";
        }
    }
    return lines;
}

// How many boxes of the file have a prompt that holds `part`.
long boxesWith(const std::vector<nlohmann::ordered_json>& lines, const std::string& part) {
    return std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
        return line["prompt"].template get<std::string>().find(part) != std::string::npos;
    });
}

const std::string kPolis =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>";
const std::string kRefused =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr></Nr></Polis></CONTRACT></B>";

class UploadCliBase : public ::testing::Test {
  protected:
    UploadCliBase() {
        fs::create_directories(received);
        fs::create_directories(processed);
    }
    ScratchDir scratch;
    fs::path received = scratch / "ontvangen";
    fs::path processed = scratch / "verwerkt";
};

// The subcommands that work on a database, on each engine.
class UploadCli : public UploadCliBase, public ::testing::WithParamInterface<Engine> {
  protected:
    void SetUp() override {
        if (const std::string why = whyUntestable(GetParam()); !why.empty())
            GTEST_SKIP() << why;
        db = std::make_unique<TestDatabase>(GetParam(), scratch / "db.sqlite");
        database = db->location();
    }
    long long count(const std::string& table) const { return db->rowCount(table); }

    std::unique_ptr<TestDatabase> db;
    std::string database;
};

using UploadCliCommands = UploadCliBase;

// A run on an SQLite database that init prepared.
class UploadCliRun : public UploadCliBase {
  protected:
    void SetUp() override {
        const Outcome init = upload({"init", "--database", database}, scratch.path());
        ASSERT_EQ(init.status, 0) << init.err;
    }
    TestDatabase db{Engine::Sqlite, scratch / "db.sqlite"};
    std::string database = db.location();
    fs::path boxes = scratch / "boxes.jsonl";
};

TEST_P(UploadCli, InitMakesTheHeadTablesOnce) {
    EXPECT_EQ(upload({"init", "--database", database}, scratch.path()).status, 0);
    EXPECT_EQ(count("Main"), 0);
    EXPECT_EQ(count("CONTRACT"), 0);
    EXPECT_EQ(count("PAKKET"), 0);
    const std::string sameDatabase = GetParam() == Engine::Sqlite ? "sqlite:" + database : database;
    const Outcome again = upload({"init", "--database", sameDatabase}, scratch.path());
    EXPECT_EQ(again.status, 0) << again.err;
}

TEST_P(UploadCli, RunStoresTheFilesAndJournalsEveryBox) {
    ASSERT_EQ(upload({"init", "--database", database}, scratch.path()).status, 0);
    writeFile(received / "a.xml", kPolis);
    writeFile(received / "b.xml", kPolis);
    const fs::path boxes = scratch / "boxes.jsonl";
    const Outcome run = upload({"run", "--database", database, "--input", received.string(),
                                "--answer", "yes", "--boxes", boxes.string()},
                               scratch.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count("Polis"), 2);
    EXPECT_FALSE(fs::exists(received / "a.xml"));
    EXPECT_EQ(readFile(processed / "b.xml"), kPolis);
    const std::string a = (received / "a.xml").string(), b = (received / "b.xml").string();
    EXPECT_EQ(readFile(boxes),
              "{\"title\": \"><\", \"prompt\": \"Tryout:0.3.3\", \"code\": 16, \"answer\": 1}\n"
              "{\"title\": \"Verwerking\", \"prompt\": \"Bestand " +
                  a +
                  " is verwerkt\", \"code\": 64, \"answer\": 1}\n"
                  "{\"title\": \"Verwerking\", \"prompt\": \"Bestand " +
                  b + " is verwerkt\", \"code\": 64, \"answer\": 1}\n");
    EXPECT_NE(run.err.find("[Verwerking] Bestand " + a + " is verwerkt"), std::string::npos)
        << run.err;
}

TEST_P(UploadCli, AFileThatIsNotStoredMakesTheExitStatusOne) {
    ASSERT_EQ(upload({"init", "--database", database}, scratch.path()).status, 0);
    writeFile(received / "a.xml", kRefused);
    writeFile(received / "b.xml", kPolis);
    const Outcome run = upload({"run", "--database", database, "--input", received.string(),
                                "--quiet", "--log", (scratch / "log.txt").string()},
                               scratch.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(received / "a.xml"));
    EXPECT_FALSE(fs::exists(received / "b.xml"));
    EXPECT_NE(readFile(scratch / "log.txt").find("Toevoegen relatie 'CONTRACTPolis'"),
              std::string::npos);
}

TEST_P(UploadCli, OnlyNamedFilesAreProcessed) {
    ASSERT_EQ(upload({"init", "--database", database}, scratch.path()).status, 0);
    writeFile(received / "a.xml", kPolis);
    writeFile(received / "b.xml", kPolis);
    const Outcome run = upload(
        {"run", "--database", database, "--input", received.string(), "--only", "b.xml", "--quiet"},
        scratch.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(received / "a.xml"));
    EXPECT_FALSE(fs::exists(received / "b.xml"));
    const Outcome unknown = upload(
        {"run", "--database", database, "--input", received.string(), "--only", "c.xml", "--quiet"},
        scratch.path());
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("c.xml"), std::string::npos);
}

TEST_F(UploadCliCommands, UsageErrorsAndUnopenableDatabasesExitWithTwo) {
    const std::string database = (scratch / "db.sqlite").string();
    EXPECT_EQ(upload({}, scratch.path()).status, 2);
    EXPECT_EQ(upload({"run", "--input", received.string()}, scratch.path()).status, 2);
    EXPECT_EQ(upload({"run", "--database", database, "--input", received.string(), "--answer",
                      "misschien"},
                     scratch.path())
                  .status,
              2);
    const struct {
        std::string location;
        std::string errPart;
    } unopenable[] = {
        {(scratch / "geen" / "map" / "db").string(), "quandrel-upload:"},
#ifdef QUANDREL_HAVE_POSTGRES
        // Nothing listens on port 1 of the loopback.
        {"postgresql://quandrel@127.0.0.1:1/quandrel", "(fout 3151)"},
        // A password is not taken from the command line.
        {"postgresql://quandrel:geheim@127.0.0.1:1/quandrel", "PGPASSWORD"},
#endif
    };
    for (const auto& c : unopenable) {
        SCOPED_TRACE(c.location);
        const Outcome missing = upload({"init", "--database", c.location}, scratch.path());
        EXPECT_EQ(missing.status, 2);
        EXPECT_NE(missing.err.find(c.errPart), std::string::npos) << missing.err;
        EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
        EXPECT_EQ(missing.err.find("geheim"), std::string::npos) << "the password was shown";
    }
}

TEST_F(UploadCliCommands, HelpAndVersion) {
    for (const char* sub : {"run", "init"}) {
        const Outcome help = upload({sub, "--help"}, scratch.path());
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("--database"), std::string::npos) << help.out;
    }
    const Outcome version = upload({"--version"}, scratch.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("quandrel-upload (Quandrel) 0.3.3\n")) << version.out;
}

TEST_F(UploadCliCommands, CallRunsAMemberOfTheMessagesWindowByName) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string errPart;
    } cases[] = {
        {{"call", "FormatIbmBedrag", "long:-1234", "0000000+"}, 0, "0000123M\n", ""},
        {{"call", "MKL", "long:65536", "--hex"}, 0, "00000100\n", ""},
        {{"call", "CVI", "hex:FFFF"}, 0, "-1\n", ""},
        {{"call", "TransCheckBoxValue", "int:2"}, 0, "\n", ""},
        {{"call", "TransCheckBoxValue", "bool:true"}, 0, "1\n", ""},
        {{"call", "CVI", "abc"}, 1, "", "Fout 13: Illegal function call (CVI)\n"},
        {{"call", "Round", "dbl:1.5", "int:5", "--answer", "yes"},
         0,
         "1.5\n",
         "[QuandrelOCX] Afronden niet mogelijk\n"},
        // A cancelled dialog empties the caller's file name, which comes back as ARG1.
        {{"call", "FileOpen", (scratch / "weg.txt").string(), "", "INPUT"}, 0, "-1\nARG1=\n", ""},
        {{"call", "BestaatNiet"}, 2, "", "BestaatNiet"},
        {{"call", "MKI", "int:abc"}, 2, "", "int:abc"},
        {{"call", "MKI"}, 1, "", "Fout 450"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const Outcome call = upload(c.arguments, scratch.path());
        EXPECT_EQ(call.status, c.status) << call.err;
        EXPECT_EQ(call.out, c.out);
        EXPECT_NE(call.err.find(c.errPart), std::string::npos) << call.err;
    }
    const fs::path boxes = scratch / "boxes.jsonl";
    EXPECT_EQ(upload({"call", "ConvertIbmTeken", "12", "*", "--boxes", boxes.string(), "--quiet"},
                     scratch.path())
                  .out,
              "12\n");
    EXPECT_EQ(readFile(boxes),
              "{\"title\": null, \"prompt\": \"Systeemfout: Teken bij IBM "
              "conversie onbekend\", \"code\": 16, \"answer\": 1}\n");
}

// A refused file's boxes keep their text; their lines carry the whole failure record, the
// number, the file, the element, the table and field, and the line and column of a fault in a
// file that is not well formed. The messages log has the same on one line per file.
TEST_F(UploadCliRun, TheBoxesAndTheLogOfARefusedFileTellTheWholeFailure) {
    for (const FailingFile& file : failingFiles())
        writeFile(received / file.name, file.bytes);
    const fs::path log = scratch / "meldingen.log";
    const Outcome run = upload({"run", "--database", database, "--input", received.string(),
                                "--boxes", boxes.string(), "--log", log.string(), "--quiet"},
                               scratch.path());
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<nlohmann::ordered_json> lines = boxLines(boxes);
    const std::string logText = readFile(log);
    for (const FailingFile& file : failingFiles()) {
        SCOPED_TRACE(file.name);
        const std::string path = (received / file.name).string();
        // The intake's closing box, which only says the file was abandoned; and, for a text
        // that could not be cut, the extraction's box before it.
        std::vector<nlohmann::ordered_json> told;
        for (const auto& line : lines) {
            if (line.contains("failure") && line["failure"]["file"] == path)
                told.push_back(line);
        }
        ASSERT_EQ(told.size(), file.line > 0 ? 2u : 1u) << readFile(boxes);
        EXPECT_EQ(told.back()["prompt"], " Verwerking afgebroken");
        EXPECT_EQ(told.back()["code"], 16);
        for (const auto& line : told) {
            const auto& failure = line["failure"];
            EXPECT_EQ(failure["number"], file.number) << line.dump();
            EXPECT_EQ(failure["element"], file.element) << line.dump();
            EXPECT_EQ(failure["table"], file.table) << line.dump();
            EXPECT_EQ(failure["field"], file.field) << line.dump();
            EXPECT_EQ(failure["line"], file.line) << line.dump();
            EXPECT_EQ(failure["column"], file.column) << line.dump();
            // Every key, in this order, whatever is known.
            std::vector<std::string> keys;
            for (const auto& [key, value] : failure.items())
                keys.push_back(key);
            EXPECT_EQ(keys, (std::vector<std::string>{"number", "description", "file", "element",
                                                      "table", "field", "line", "column"}));
        }
        if (file.line > 0) {
            EXPECT_EQ(told[0]["title"], "GetXML: Foutje Nr");
            EXPECT_EQ(told[0]["prompt"], "5 - Ongeldige aanroep of ongeldig argument");
        }
        const std::string start = "Niet verwerkt: " + std::to_string(file.number) + " - ";
        const std::string end =
            "; bestand " + path + ", element " + file.element + placeText(file) + "\r";
        std::istringstream logLines(logText);
        long found = 0;
        for (std::string line; std::getline(logLines, line);)
            found += line.starts_with(start) && line.ends_with(end) ? 1 : 0;
        EXPECT_EQ(found, 1) << logText;
    }
}

TEST_F(UploadCliRun, EveryLineOfTheBoxesFileIsJsonWhateverTheFileNames) {
    const std::string replaced = "\xef\xbf\xbd";  // U+FFFD
    const struct {
        std::string name;
        std::string shown;  // in the box's prompt as JSON reads it
    } cases[] = {
        {"\xff"
         "x.xml",
         replaced + "x.xml"},                                  // a byte that is never UTF-8
        {"caf\xe9.xml", "caf" + replaced + ".xml"},            // Windows-1252
        {"caf\xc3\xa9.xml", "caf\xc3\xa9.xml"},                // UTF-8 stays as it is
        {"a\"b\\c.xml", "a\"b\\c.xml"},                        // JSON's own characters
        {"tab\tnew\nline\x01.xml", "tab\tnew\nline\x01.xml"},  // control characters
    };
    for (const auto& c : cases)
        writeFile(received / c.name, kPolis);
    const Outcome run = upload({"run", "--database", database, "--input", received.string(),
                                "--answer", "yes", "--boxes", boxes.string(), "--quiet"},
                               scratch.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(db.rowCount("Polis"), static_cast<int64_t>(std::size(cases)));

    const auto lines = boxLines(boxes);
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (const auto& line : lines) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : line.items())
            keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"title", "prompt", "code", "answer"}))
            << line.dump();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string prompt = "Bestand " + (received / c.shown).string() + " is verwerkt";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const auto& line) {
                                    return line == nlohmann::ordered_json{{"title", "Verwerking"},
                                                                          {"prompt", prompt},
                                                                          {"code", 64},
                                                                          {"answer", 1}};
                                }),
                  1);
    }
}

TEST_F(UploadCliRun, RunWorksThroughMoreFilesThanTheListHolds) {
    // More files than the list's 32,767 entries; the first ones in the list's order are refused,
    // so the second list must pass over them instead of trying them again.
    constexpr int kFiles = 32800;
    constexpr int kRefusedFiles = 40;
    for (int i = 0; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d.xml", i);
        writeFile(received / name, i < kRefusedFiles ? kRefused : "");
    }
    const Outcome run = upload({"run", "--database", database, "--input", received.string(),
                                "--answer", "yes", "--boxes", boxes.string()},
                               scratch.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.ends_with("\n32760 van 32800 bestand(en) verwerkt\n"))
        << run.err.substr(run.err.size() - std::min<size_t>(run.err.size(), 200));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(received))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), static_cast<size_t>(kRefusedFiles));
    EXPECT_EQ(left.front(), "f00000.xml");
    EXPECT_EQ(left.back(), "f00039.xml");

    const auto lines = boxLines(boxes);
    EXPECT_EQ(boxesWith(lines, "Tryout:0.3.3"), 2) << "one press of the button for each list";
    EXPECT_EQ(boxesWith(lines, " is verwerkt"), kFiles - kRefusedFiles);
    EXPECT_EQ(boxesWith(lines, "Verwerking afgebroken"), kRefusedFiles) << "each tried once";
}

TEST_F(UploadCliCommands, RunNeverMakesADatabase) {
    writeFile(received / "a.xml", kPolis);
    const fs::path typo = scratch / "getypt.sqlite";
    const struct {
        std::string location;
        fs::path notMade;
    } cases[] = {
        {typo.string(), typo},
        {"sqlite:" + typo.string(), typo},
        {(scratch / "geen" / "map" / "db").string(), scratch / "geen"},
        {":memory:", fs::current_path() / ":memory:"},
        {"sqlite:", fs::current_path()},
    };
    const fs::path boxes = scratch / "boxes.jsonl";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const bool existed = fs::exists(c.notMade);
        const Outcome run = upload({"run", "--database", c.location, "--input", received.string(),
                                    "--answer", "yes", "--boxes", boxes.string()},
                                   scratch.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "quandrel-upload: de database " + c.location +
                               " bestaat niet; maak hem eerst met: quandrel-upload init "
                               "--database " +
                               c.location + "\n");
        EXPECT_EQ(fs::exists(c.notMade), existed);
        EXPECT_FALSE(fs::exists(boxes));
        EXPECT_EQ(readFile(received / "a.xml"), kPolis);
    }
}

TEST_F(UploadCliRun, RunTakesOnlyAnExistingReceivedDirectory) {
    const fs::path elsewhere = scratch / "inkomend", capital = scratch / "Ontvangen";
    for (const fs::path& directory : {elsewhere, capital}) {
        fs::create_directories(directory);
        writeFile(directory / "a.xml", kPolis);
    }
    writeFile(received / "los.xml", kPolis);
    const std::string notReceived =
        " is geen ontvangen-map: alleen bestanden uit een map met \"ontvangen\" in het pad worden "
        "verwerkt; geef die map op met --input\n";
    const std::string missing =
        " bestaat niet of is geen map; geef een bestaande map op met --input\n";
    const struct {
        fs::path input;
        std::string why;
    } cases[] = {
        {elsewhere, notReceived},
        {capital, notReceived},  // the word is compared with its case
        {received / "weg", missing},
        {received / "los.xml", missing},
    };
    const Rows before = db.snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const Outcome run = upload({"run", "--database", database, "--input", c.input.string(),
                                    "--answer", "yes", "--boxes", boxes.string()},
                                   scratch.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "quandrel-upload: de invoermap " + c.input.string() + c.why);
        EXPECT_FALSE(fs::exists(boxes));
    }
    EXPECT_EQ(db.snapshot(), before);
    EXPECT_EQ(readFile(elsewhere / "a.xml"), kPolis);
    EXPECT_EQ(readFile(capital / "a.xml"), kPolis);
    EXPECT_EQ(readFile(received / "los.xml"), kPolis);
}

// A command that works on a received directory judges it before it opens the database: with
// both wrong, only the directory is named.
TEST_F(UploadCliCommands, TheInputDirectoryIsJudgedBeforeTheDatabase) {
    const fs::path missing = received / "weg";
    const std::string database = (scratch / "getypt.sqlite").string();
    for (const std::string command : {"run", "plan", "watch", "status"}) {
        SCOPED_TRACE(command);
        const Outcome outcome =
            upload({command, "--database", database, "--input", missing.string()}, scratch.path());
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "quandrel-upload: de invoermap " + missing.string() +
                                   " bestaat niet of is geen map; geef een bestaande map op met "
                                   "--input\n");
        EXPECT_FALSE(fs::exists(database));
    }
}

// A batch waits for another importer's write longer than the engine's short default: a lock
// held for a second is no question, not even one answered No.
TEST_F(UploadCliRun, ARunWaitsForAnotherWritersLockWithoutAQuestion) {
    writeFile(received / "a.xml", kPolis);
    OtherWriter writer(db, {"Main"});
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        writer.release();
    });
    const Outcome run = upload({"run", "--database", database, "--input", received.string(),
                                "--answer", "no", "--boxes", boxes.string(), "--quiet"},
                               scratch.path());
    letGo.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(boxesWith(boxLines(boxes), "vergrendeld"), 0);
    EXPECT_EQ(db.rowCount("Polis"), 1);
}

TEST_F(UploadCliRun, ARunGoesOnWhenItsMessagesCannotBeWritten) {
    // Their boxes fill more than a pipe holds (64 KiB), so a reader that goes after one line is
    // gone while the run still writes.
    constexpr int kFiles = 1200;
    const struct {
        StreamEnd err;
        bool quiet;
        bool withRefusedFile;
        int status;
    } cases[] = {
        {StreamEnd::BrokenPipe, false, false, 4},
        {StreamEnd::PipeClosedAfterLine, false, true, 5},
        {StreamEnd::Closed, false, false, 4},
        {StreamEnd::Closed, true, false, 0},  // nothing was to be written, nothing was lost
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.err));
        for (int i = 0; i < kFiles; ++i)
            writeFile(received / ("f" + std::to_string(i) + ".xml"), "");
        if (c.withRefusedFile)
            writeFile(received / "r.xml", kRefused);
        std::vector<std::string> arguments{"run",     "--database",      database,
                                           "--input", received.string(), "--answer",
                                           "yes",     "--boxes",         boxes.string()};
        if (c.quiet)
            arguments.push_back("--quiet");
        const Outcome run = uploadWith(arguments, scratch.path(), StreamEnd::File, c.err);
        EXPECT_EQ(run.status, c.status);
        if (c.err == StreamEnd::PipeClosedAfterLine) {
            EXPECT_EQ(run.err, "[><] Tryout:0.3.3");
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(received), fs::directory_iterator()),
                  c.withRefusedFile ? 1 : 0);
        // The boxes file holds every box and nothing else: no message landed in it.
        const auto lines = boxLines(boxes);
        EXPECT_EQ(boxesWith(lines, " is verwerkt"), kFiles);
        EXPECT_EQ(lines.size(), kFiles + 1 + (c.withRefusedFile ? 2u : 0u));
        fs::remove_all(received);
        fs::create_directories(received);
    }
}

TEST_F(UploadCliRun, ABoxesOrLogFileThatCannotBeWrittenAddsFourToTheExitStatus) {
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        // A full disk: the file opens, its writes fail.
        {{"--boxes", "/dev/full"},
         "quandrel-upload: kan niet verder schrijven in het meldingenbestand /dev/full\n"},
        {{"--log", scratch.path().string()},
         "quandrel-upload: kan " + scratch.path().string() + " niet schrijven\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        writeFile(received / "a.xml", kPolis);
        std::vector<std::string> arguments{"run",     "--database",      database,
                                           "--input", received.string(), "--quiet"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome run = upload(arguments, scratch.path());
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(fs::exists(received / "a.xml"));
    }
    EXPECT_EQ(db.rowCount("Polis"), 2);
}

TEST_F(UploadCliCommands, ACommandWhoseOutputIsLostSaysSo) {
    const std::string database = (scratch / "db.sqlite").string();
    const struct {
        std::vector<std::string> arguments;
        StreamEnd out;
        StreamEnd err;
        int status;
    } cases[] = {
        {{"init", "--database", database}, StreamEnd::BrokenPipe, StreamEnd::File, 4},
        {{"init", "--database", database}, StreamEnd::Closed, StreamEnd::File, 4},
        {{"call", "FormatIbmBedrag", "long:-1234", "0000000+"},
         StreamEnd::BrokenPipe,
         StreamEnd::File,
         4},
        {{"call", "CVI", "abc"}, StreamEnd::File, StreamEnd::Closed, 5},
        {{"call", "CVI", "abc"}, StreamEnd::Closed, StreamEnd::File, 1},  // nothing to lose
        {{"--version"}, StreamEnd::Closed, StreamEnd::File, 4},
        {{"call", "BestaatNiet"}, StreamEnd::File, StreamEnd::Closed, 2},  // a usage error stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        const Outcome outcome = uploadWith(c.arguments, scratch.path(), c.out, c.err);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
    }
    // A file opened with standard error closed does not take its place: the box's message is
    // lost, not written into the boxes file.
    const fs::path boxes = scratch / "boxes.jsonl";
    EXPECT_EQ(uploadWith({"call", "ConvertIbmTeken", "12", "*", "--boxes", boxes.string()},
                         scratch.path(), StreamEnd::File, StreamEnd::Closed)
                  .status,
              4);
    EXPECT_EQ(readFile(boxes),
              "{\"title\": null, \"prompt\": \"Systeemfout: Teken bij IBM conversie onbekend\", "
              "\"code\": 16, \"answer\": 1}\n");
}

TEST_F(UploadCliCommands, RunHelpTellsWhatRunNeedsAndWhatItsExitStatusMeans) {
    const Outcome help = upload({"run", "--help"}, scratch.path());
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"\"ontvangen\" in haar pad", "maak hem eerst met quandrel-upload init",
                             "lijst voor lijst", "dan komt er 4 bij (4 of 5)"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part << " in:\n" << help.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, UploadCli, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
