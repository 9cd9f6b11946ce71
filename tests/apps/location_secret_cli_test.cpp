// quandrel-upload given a PostgreSQL location in libpq's spellings: the keyword form is a server's
// location like the URI, and one that holds a password, in any spelling, is refused (exit 2) with
// the advice where a password goes; the password is never shown, logged or made a file of.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/files.h"
#include "support/upload_program.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string kAdvice =
    "Een wachtwoord hoort niet in de databaselocatie: zet het in PGPASSWORD of in ~/.pgpass "
    "(fout 3001)\n";

std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class LocationSecretCli : public ::testing::Test {
  protected:
    LocationSecretCli() {
        fs::create_directories(received);
        fs::create_directories(scratch / "verwerkt");
        fs::create_directories(working);
        writeFile(received / "a.xml",
                  "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>");
    }
    // What init and run say of the location, each in the working directory; nothing else comes
    // of it there, in the scratch directory or the received one.
    void expectRefused(const std::string& location, const std::string& shown,
                       const std::string& secret, const std::string& reason) {
        const fs::path log = scratch / "log.txt", boxes = scratch / "boxes.jsonl";
        const WorkingDirectory inside(working);
        for (const char* command : {"init", "run"}) {
            SCOPED_TRACE(command);
            std::vector<std::string> arguments{command, "--database", location};
            if (std::string(command) == "run") {
                arguments.insert(arguments.end(), {"--input", received.string(), "--log",
                                                   log.string(), "--boxes", boxes.string()});
            }
            const ProgramOutcome outcome = runUploadProgram(arguments, scratch.path());
            EXPECT_EQ(outcome.status, 2);
            EXPECT_EQ(outcome.err,
                      "quandrel-upload: kan de database " + shown + " niet " +
                          (std::string(command) == "run" ? "openen: " : "voorbereiden: ") + reason);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err.find(secret), std::string::npos) << "the password was shown";
            EXPECT_TRUE(fs::is_empty(working)) << entriesOf(working).front();
            EXPECT_EQ(entriesOf(scratch.path()),
                      (std::vector<std::string>{"ontvangen", "stderr.txt", "stdout.txt", "verwerkt",
                                                "werkmap"}));
            EXPECT_EQ(entriesOf(received), (std::vector<std::string>{"a.xml"}));
        }
    }

    ScratchDir scratch;
    fs::path received = scratch / "ontvangen";
    fs::path working = scratch / "werkmap";
};

TEST_F(LocationSecretCli, ALocationThatSpellsAPasswordIsRefusedWithTheAdviceAndNeverShown) {
    const struct {
        std::string location;
        std::string secret;  // the password as written there
        std::string shown;   // the location as the refusal shows it
    } cases[] = {
        {"host=127.0.0.1 port=1 dbname=quandrel user=quandrel password=Sl8tel", "Sl8tel",
         "host=127.0.0.1 port=1 dbname=quandrel user=quandrel password=***"},
        {"host=127.0.0.1 dbname=quandrel password = 'Sl8 tel'", "Sl8 tel",
         "host=127.0.0.1 dbname=quandrel password = ***"},
        {"dbname=quandrel PASSWORD=Sl8tel", "Sl8tel", "dbname=quandrel PASSWORD=***"},
        {"host=127.0.0.1 password=Sl8tel onbekend=1", "Sl8tel",
         "host=127.0.0.1 password=*** onbekend=1"},
        {"postgresql://quandrel:Sl8tel@127.0.0.1:1/quandrel", "Sl8tel",
         "postgresql://quandrel:***@127.0.0.1:1/quandrel"},
        {"postgresql://quandrel:Sl8%2Ftel@127.0.0.1:1/quandrel", "Sl8",
         "postgresql://quandrel:***@127.0.0.1:1/quandrel"},
        {"POSTGRES://quandrel:Sl8tel@127.0.0.1:1/quandrel", "Sl8tel",
         "POSTGRES://quandrel:***@127.0.0.1:1/quandrel"},
        {"postgresql://quandrel:Sl8tel@[::1", "Sl8tel", "postgresql://quandrel:***@[::1"},
        {"postgresql://quandrel@127.0.0.1:1/quandrel?password=Sl8tel", "Sl8tel",
         "postgresql://quandrel@127.0.0.1:1/quandrel?password=***"},
        {"postgresql://quandrel@127.0.0.1:1/quandrel?PASSWORD=Sl8tel", "Sl8tel",
         "postgresql://quandrel@127.0.0.1:1/quandrel?PASSWORD=***"},
        {"postgresql://quandrel@127.0.0.1:1/quandrel?sslmode=disable&PassWord=Sl8tel", "Sl8tel",
         "postgresql://quandrel@127.0.0.1:1/quandrel?sslmode=disable&PassWord=***"},
        {"postgresql://quandrel@127.0.0.1:1/quandrel?pass%77ord=Sl8tel", "Sl8tel",
         "postgresql://quandrel@127.0.0.1:1/quandrel?pass%77ord=***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        expectRefused(c.location, c.shown, c.secret, kAdvice);
    }
}

#ifdef QUANDREL_HAVE_POSTGRES
// Without a password the keyword form is tried as the server it names, never as a file.
TEST_F(LocationSecretCli, TheKeywordFormIsAServersLocationNeverAFile) {
    const struct {
        std::string location;
        std::string reason;
    } cases[] = {
        // Nothing listens on port 1 of the loopback.
        {"host=127.0.0.1 port=1 dbname=quandrel user=quandrel",
         "De databaseserver is niet bereikbaar (connection to server at \"127.0.0.1\", port 1 "
         "failed: Connection refused Is the server running on that host and accepting TCP/IP "
         "connections?) (fout 3151)\n"},
        {"host=127.0.0.1 onbekend=1",
         "Ongeldig argument (de verbindingsgegevens zijn niet te lezen: invalid connection "
         "option \"onbekend\"); een SQLite-bestand met \"=\" in zijn pad geeft u op als "
         "sqlite:PAD (fout 3001)\n"},
        {"db=1.sqlite",
         "Ongeldig argument (de verbindingsgegevens zijn niet te lezen: invalid connection "
         "option \"db\"); een SQLite-bestand met \"=\" in zijn pad geeft u op als sqlite:PAD "
         "(fout 3001)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        expectRefused(c.location, c.location, "\x01", c.reason);
    }
    const WorkingDirectory inside(working);
    const ProgramOutcome file =
        runUploadProgram({"init", "--database", "sqlite:db=1.sqlite"}, scratch.path());
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(entriesOf(working), (std::vector<std::string>{"db=1.sqlite"}));
}
#endif

}  // namespace
}  // namespace quandrel::testing
