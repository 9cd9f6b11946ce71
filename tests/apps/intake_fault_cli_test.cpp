// quandrel-upload run under faults that the exactly-once code must meet head on: a claim whose
// byte lock the file system refuses, a commit that fails, a transaction that must be carried
// out again and again, an SQLite file whose path stops leading to it in the middle of a run.
// Real processes on real files and servers; where the fault is the platform's, it is preloaded
// into the program (platform_faults.cpp).
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "crash/upload_process.h"
#include "support/files.h"
#include "support/test_database.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr const char* kFailureTitle = "LeesXML: Er is iets foutgegaan in de verwerking";

std::string polis(int nr) {
    return "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>" + std::to_string(nr) +
           "</Nr></Polis></CONTRACT></B>";
}

std::vector<Json> boxLines(const fs::path& file) {
    std::vector<Json> lines;
    if (!fs::exists(file))
        return lines;
    std::istringstream text(readFile(file));
    for (std::string line; std::getline(text, line);)
        lines.push_back(Json::parse(line));
    return lines;
}

// The boxes that are not the greeting every run shows first.
std::vector<Json> shownBoxes(const fs::path& file) {
    std::vector<Json> shown = boxLines(file);
    std::erase_if(shown, [](const Json& box) { return box["title"] == "><"; });
    return shown;
}

Json storedBox(const fs::path& source) {
    return {{"title", "Verwerking"},
            {"prompt", "Bestand " + source.string() + " is verwerkt"},
            {"code", 64},
            {"answer", 1}};
}

// A failure box of the intake for `source`: its prompt holds the path and `words`.
void expectFailureBox(const Json& box, const fs::path& source, const std::string& words) {
    EXPECT_EQ(box["title"], kFailureTitle) << box.dump();
    EXPECT_EQ(box["code"], 16) << box.dump();
    const std::string prompt = box["prompt"];
    EXPECT_NE(prompt.find("\r\n\r\n" + source.string() + "\r\n"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find(words), std::string::npos) << prompt;
}

class IntakeFaultCli : public ::testing::Test {
  protected:
    IntakeFaultCli() {
        fs::create_directories(received);
        fs::create_directories(processed);
    }

    void prepare(Engine engine, const fs::path& sqliteFile) {
        db = std::make_unique<TestDatabase>(engine, sqliteFile);
        ASSERT_EQ(runUpload({"init", "--database", db->location()}, scratch / "init.txt").status, 0)
            << readFile(scratch / "init.txt");
    }
    fs::path receive(int nr) {
        const fs::path file = received / ("f" + std::to_string(nr) + ".xml");
        writeFile(file, polis(nr));
        return file;
    }
    // A run of the received directory to its end, the platform's faults preloaded as
    // `faults` says (NAME=VALUE assignments of platform_faults.cpp); its boxes go to
    // `boxes`. Fails the test when it does not end within two minutes.
    int run(const std::vector<std::string>& faults = {}, const std::string& tag = "run") {
        std::vector<std::string> environment;
        if (!faults.empty()) {
            environment = faults;
            environment.push_back(std::string("LD_PRELOAD=") + QUANDREL_PLATFORM_FAULTS);
            // A sanitized program takes a preloaded library before its runtime.
            environment.push_back(std::string("ASAN_OPTIONS=") +
                                  (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                                  ":verify_asan_link_order=0");
        }
        boxes = scratch / (tag + "-boxes.jsonl");
        output = scratch / (tag + ".txt");
        UploadProcess process({"run", "--database", db->location(), "--input", received.string(),
                               "--answer", "yes", "--boxes", boxes.string()},
                              output, environment);
        const std::optional<ProcessEnd> end = process.waitWithin(120s);
        if (!end) {
            ADD_FAILURE() << "the run did not end: " << readFile(output);
            return -1;
        }
        return end->status;
    }
    Rows polisNumbers() const {
        if (!db->hasTable("Polis"))
            return {};
        return db->query("SELECT \"Nr\" FROM \"Polis\" ORDER BY \"Nr\"");
    }
    int64_t journalEntriesOf(const std::string& name) const {
        return std::stoll(
            db->query("SELECT count(*) FROM \"MSysJournal\" WHERE key LIKE "
                      "'LeesXML:" +
                      name + "|%'")[0][0]);
    }
    void expectKept(const fs::path& source, int nr) const {
        EXPECT_EQ(readFile(source), polis(nr)) << source;
        EXPECT_FALSE(fs::exists(processed / source.filename())) << source.filename();
    }

    ScratchDir scratch;
    fs::path received = scratch / "ontvangen";
    fs::path processed = scratch / "verwerkt";
    std::unique_ptr<TestDatabase> db;
    fs::path boxes;
    fs::path output;
};

// A network share that grants no byte locks: the claim cannot be had, and that is not "another
// importer has it". Every file fails with the reason, nothing is passed over as stored.
TEST_F(IntakeFaultCli, AClaimLockTheFileSystemRefusesFailsTheFileAndSaysWhy) {
    prepare(Engine::Sqlite, scratch / "db.sqlite");
    const std::vector<fs::path> sources{receive(1), receive(2)};

    EXPECT_EQ(run({"QUANDREL_FAULT_LOCK_ERRNO=" + std::to_string(ENOLCK)}), 1) << readFile(output);
    const std::vector<Json> shown = shownBoxes(boxes);
    ASSERT_FALSE(shown.empty()) << "files refused without a word: " << readFile(output);
    expectFailureBox(shown.front(), sources.front(),
                     (scratch / "db.sqlite-claims").string() + ": " + std::strerror(ENOLCK));
    for (const Json& box : shown)
        EXPECT_EQ(box["title"], kFailureTitle) << box.dump();
    EXPECT_EQ(polisNumbers(), Rows{});
    expectKept(sources[0], 1);
    expectKept(sources[1], 2);

    EXPECT_EQ(run(), 0) << readFile(output);
    EXPECT_EQ(polisNumbers(), (Rows{{"1"}, {"2"}}));
}

// The database file's directory is a bind mount that goes away lazily while the second file is
// taken: when its source is opened (before its claim), or when its copy is (after the claim,
// before its first write). The program still holds the file open, but its path leads nowhere, so
// nothing more may be stored there. One box stops the batch, as a lost server does; with the path
// back, the next run stores the rest, every file once.
class SqlitePathGoneCli : public IntakeFaultCli, public ::testing::WithParamInterface<bool> {};

TEST_P(SqlitePathGoneCli, StopsTheBatchWithOneBox) {
    const bool afterTheClaim = GetParam();
    const fs::path real = scratch / "real", mounted = scratch / "mounted";
    fs::create_directories(real);
    fs::create_directories(mounted);
    if (::mount(real.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount the database's directory (this test needs root)";
    prepare(Engine::Sqlite, mounted / "db.sqlite");
    std::vector<fs::path> sources;
    for (int nr = 1; nr <= 4; ++nr)
        sources.push_back(receive(nr));

    const std::string opened = afterTheClaim ? (processed / "f2.xml").string() : "f2.xml";
    const int status = run({"QUANDREL_FAULT_ON_OPEN=" + opened + ":detach:" + mounted.string()});
    const bool stillMounted = ::umount2(mounted.c_str(), MNT_DETACH) == 0;
    EXPECT_FALSE(stillMounted) << "the fault was not made";
    EXPECT_EQ(status, 1) << readFile(output);
    const std::vector<Json> shown = shownBoxes(boxes);
    ASSERT_EQ(shown.size(), 2u) << readFile(boxes);
    EXPECT_EQ(shown[0], storedBox(sources[0]));
    const std::string prompt = shown[1]["prompt"];
    EXPECT_TRUE(
        prompt.starts_with("3153 - De database is tijdens het werk onbereikbaar geworden ("))
        << prompt;
    EXPECT_TRUE(prompt.ends_with(
        "\r\n\r\n" + sources[1].string() +
        "\r\nHet bestand is niet verwerkt. De verwerking is gestopt: de overige bestanden zijn "
        "niet gestart en blijven staan."))
        << prompt;
    for (int i = 1; i < 4; ++i)
        expectKept(sources[i], i + 1);
    EXPECT_FALSE(fs::exists(mounted / "db.sqlite-claims")) << "claimed beside the lost file";

    ASSERT_EQ(::mount(real.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr), 0);
    EXPECT_EQ(run({}, "again"), 0) << readFile(output);
    ::umount2(mounted.c_str(), MNT_DETACH);
    db = std::make_unique<TestDatabase>(Engine::Sqlite, real / "db.sqlite");
    EXPECT_EQ(polisNumbers(), (Rows{{"1"}, {"2"}, {"3"}, {"4"}}));
    EXPECT_TRUE(fs::is_empty(received));
}

INSTANTIATE_TEST_SUITE_P(When, SqlitePathGoneCli, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "AfterTheClaim" : "BeforeTheClaim");
                         });

// A transaction the server ends for another's sake every time (a serialization failure raised
// by a trigger of the test on each row): the file is carried out again a few times, then refused
// with its box; the run ends.
TEST_F(IntakeFaultCli, ATransactionRetryThatRecursEndsTheFileAfterItsAttempts) {
    if (const std::string why = whyUntestable(Engine::Postgres); !why.empty())
        GTEST_SKIP() << why;
    prepare(Engine::Postgres, {});
    receive(1);
    ASSERT_EQ(run(), 0) << readFile(output);
    ASSERT_EQ(db->execute("CREATE SEQUENCE attempts; CREATE FUNCTION conflict() RETURNS trigger "
                          "LANGUAGE plpgsql AS $$ BEGIN PERFORM nextval('attempts'); RAISE "
                          "EXCEPTION 'de test laat het opnieuw doen' USING ERRCODE = "
                          "'serialization_failure'; END $$; CREATE TRIGGER conflict BEFORE "
                          "INSERT ON \"Polis\" FOR EACH ROW EXECUTE FUNCTION conflict()"),
              "");
    const fs::path source = receive(2);

    EXPECT_EQ(run({}, "recurring"), 1) << readFile(output);
    const std::vector<Json> shown = shownBoxes(boxes);
    ASSERT_EQ(shown.size(), 1u) << readFile(boxes);
    expectFailureBox(shown[0], source, "de test laat het opnieuw doen");
    EXPECT_EQ(db->query("SELECT last_value FROM attempts"), (Rows{{"5"}}));
    EXPECT_EQ(polisNumbers(), (Rows{{"1"}}));
    expectKept(source, 2);
}

// A commit that fails for real, in each way the engines give:
//   SqliteDiskFull       the disk is full when the second file commits, with room again when the
//                        third is opened;
//   PostgresAtCommit     the test's deferred trigger refuses the second file's row at COMMIT;
//   PostgresBeforeCommit reading the catalog's version, the commit's last step before COMMIT,
//                        fails the first time the second file's row is in (a row security
//                        policy of the test): the server's transaction is still open then, and
//                        nothing after it fails to tell.
// The failed file leaves nothing; the next is stored on its own.
enum class CommitFault { SqliteDiskFull, PostgresAtCommit, PostgresBeforeCommit };

const char* nameOf(CommitFault fault) {
    switch (fault) {
        case CommitFault::SqliteDiskFull:
            return "SqliteDiskFull";
        case CommitFault::PostgresAtCommit:
            return "PostgresAtCommit";
        case CommitFault::PostgresBeforeCommit:
            return "PostgresBeforeCommit";
    }
    return "?";
}

void PrintTo(CommitFault fault, std::ostream* out) {
    *out << nameOf(fault);
}

class FailedCommitCli : public IntakeFaultCli, public ::testing::WithParamInterface<CommitFault> {
  protected:
    void TearDown() override {
        if (mounted_)
            ::umount2(disk_.c_str(), MNT_DETACH);
    }
    fs::path disk_ = scratch / "disk";
    bool mounted_ = false;
};

TEST_P(FailedCommitCli, TheNextFileIsStoredOnItsOwnAndTheFailedFileLeftNothing) {
    const CommitFault fault = GetParam();
    const Engine engine = fault == CommitFault::SqliteDiskFull ? Engine::Sqlite : Engine::Postgres;
    if (const std::string why = whyUntestable(engine); !why.empty())
        GTEST_SKIP() << why;
    std::vector<std::string> faults;
    if (engine == Engine::Sqlite) {
        fs::create_directories(disk_);
        if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=4m") != 0)
            GTEST_SKIP() << "cannot mount a small disk for the database (this test needs root)";
        mounted_ = true;
        const std::string filler = (disk_ / "filler").string();
        faults = {"QUANDREL_FAULT_ON_OPEN=f2.xml:fill:" + filler + ";f3.xml:remove:" + filler};
    }
    prepare(engine, disk_ / "db.sqlite");
    receive(1);
    ASSERT_EQ(run(), 0) << readFile(output);
    std::string refusal;
    if (fault == CommitFault::PostgresAtCommit) {
        refusal = "de test weigert de commit";
        ASSERT_EQ(
            db->execute("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                        "IF NEW.\"Nr\"::text = '2' THEN RAISE EXCEPTION '" +
                        refusal +
                        "'; END IF; RETURN NULL; END $$; CREATE CONSTRAINT TRIGGER refuse "
                        "AFTER INSERT ON \"Polis\" DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
                        "EXECUTE FUNCTION refuse()"),
            "");
    } else if (fault == CommitFault::PostgresBeforeCommit) {
        refusal = "de test weigert de versie";
        ASSERT_EQ(
            db->execute("CREATE SEQUENCE refusals; CREATE FUNCTION refuse() RETURNS boolean "
                        "LANGUAGE plpgsql AS $$ BEGIN IF EXISTS (SELECT 1 FROM \"Polis\" WHERE "
                        "\"Nr\"::text = '2') AND nextval('refusals') = 1 THEN RAISE EXCEPTION '" +
                        refusal +
                        "'; END IF; RETURN true; END $$; ALTER TABLE \"MSysCatalog\" ENABLE ROW "
                        "LEVEL SECURITY; ALTER TABLE \"MSysCatalog\" FORCE ROW LEVEL SECURITY; "
                        "CREATE POLICY refuse ON \"MSysCatalog\" USING (refuse()) WITH CHECK "
                        "(true)"),
            "");
    }
    // The second file changes the schema, so that the commit reads the catalog's version.
    const fs::path failed = received / "f2.xml";
    writeFile(failed,
              "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>2</Nr><Soort>x</Soort>"
              "</Polis></CONTRACT></B>");
    const fs::path next = receive(3);

    EXPECT_EQ(run(faults, "commit"), 1) << readFile(output);
    const std::vector<Json> shown = shownBoxes(boxes);
    ASSERT_EQ(shown.size(), 2u) << readFile(boxes);
    expectFailureBox(shown[0], failed, refusal);
    EXPECT_EQ(shown[1], storedBox(next));
    EXPECT_EQ(polisNumbers(), (Rows{{"1"}, {"3"}}));
    EXPECT_EQ(db->query("SELECT (SELECT count(*) FROM \"Main\"), (SELECT count(*) FROM "
                        "\"CONTRACT\")"),
              (Rows{{"2", "2"}}));
    const std::vector<std::string> fields = db->columns("Polis");
    EXPECT_EQ(std::count(fields.begin(), fields.end(), "Soort"), 0)
        << "the failed file's field stayed";
    EXPECT_EQ(journalEntriesOf("f2.xml"), 0);
    EXPECT_TRUE(fs::exists(failed));
    EXPECT_FALSE(fs::exists(processed / "f2.xml"));
    EXPECT_FALSE(fs::exists(next));
}

INSTANTIATE_TEST_SUITE_P(Ways, FailedCommitCli,
                         ::testing::Values(CommitFault::SqliteDiskFull,
                                           CommitFault::PostgresAtCommit,
                                           CommitFault::PostgresBeforeCommit),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

}  // namespace
}  // namespace quandrel::testing
