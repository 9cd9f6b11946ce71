// quandrel-upload as a user runs it: a real process on real directories and databases of both
// engines.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "support/files.h"
#include "support/test_database.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the program with these arguments, standard input from /dev/null.
Outcome upload(const std::vector<std::string>& arguments, const fs::path& scratch) {
    std::string command = quoted(std::string(QUANDREL_BIN_DIR) + "/quandrel-upload");
    for (const auto& a : arguments)
        command += " " + quoted(a);
    const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    command += " </dev/null >" + quoted(out.string()) + " 2>" + quoted(err.string());
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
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
        {"postgresql://quandrel@127.0.0.1:1/quandrel", "(fout 3043)"},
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
    EXPECT_EQ(version.out, "0.3.3\n");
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

INSTANTIATE_TEST_SUITE_P(Engines, UploadCli, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
