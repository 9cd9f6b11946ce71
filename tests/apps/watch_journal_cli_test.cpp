// quandrel-upload watch keeps its journal clean across reconnects: a watcher whose PostgreSQL
// sessions are terminated again and again during a stream of files stores each file once and,
// after SIGTERM, leaves no entry of this machine for a source it deleted.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "crash/upload_process.h"
#include "support/files.h"
#include "support/test_database.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string polisFile(int nr) {
    return "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>" + std::to_string(nr) +
           "</Nr></Polis></CONTRACT></B>";
}

// Delivers as senders should: written under a dot name, then renamed into place.
void deliver(const fs::path& directory, int nr) {
    const std::string name = "f" + std::to_string(nr) + ".xml";
    const fs::path hidden = directory / ("." + name + ".part");
    writeFile(hidden, polisFile(nr));
    fs::rename(hidden, directory / name);
}

bool isEmpty(const fs::path& directory) {
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (!entry.path().filename().string().starts_with("."))
            return false;
    }
    return true;
}

std::string hostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

TEST(WatchJournalCli, NoEntryOfADeletedSourceOutlivesReconnectsAndSigterm) {
    if (const std::string why = whyUntestable(Engine::Postgres); !why.empty())
        GTEST_SKIP() << why;
    const ScratchDir scratch;
    const fs::path received = scratch / "ontvangen";
    fs::create_directories(received);
    fs::create_directories(scratch / "verwerkt");
    const TestDatabase db(Engine::Postgres, scratch / "unused");
    ASSERT_EQ(runUpload({"init", "--database", db.location()}, scratch / "init.txt").status, 0);
    UploadProcess watch({"watch", "--database", db.location(), "--input", received.string(),
                         "--settle", "0.05", "--rescan", "0.5"},
                        scratch / "watch.txt");

    constexpr int kFiles = 240, kTerminateEvery = 12;
    // The sessions are ended only once the watcher has opened the database and stored a file: a
    // watcher that cannot open its database at the start stops, which is not what is tested.
    deliver(received, 1);
    const auto opened = std::chrono::steady_clock::now() + 60s;
    while (!isEmpty(received) && std::chrono::steady_clock::now() < opened)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(isEmpty(received)) << readFile(scratch / "watch.txt");
    int terminated = 0;
    for (int nr = 2; nr <= kFiles; ++nr) {
        deliver(received, nr);
        std::this_thread::sleep_for(5ms);
        if (nr % kTerminateEvery == 0) {
            terminated += db.endOtherSessions();
        }
    }
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (!isEmpty(received) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(isEmpty(received)) << readFile(scratch / "watch.txt");
    EXPECT_GE(terminated, kFiles / kTerminateEvery / 2) << "the sessions were terminated";
    watch.signal(SIGTERM);
    const std::optional<ProcessEnd> end = watch.waitWithin(60s);
    ASSERT_TRUE(end) << "the watcher did not stop on SIGTERM";
    EXPECT_EQ(end->status, 0) << readFile(scratch / "watch.txt");
    const std::string output = readFile(scratch / "watch.txt");
    EXPECT_NE(output.find("weer verbonden"), std::string::npos) << output;

    EXPECT_EQ(db.query("SELECT count(*), count(DISTINCT \"Nr\") FROM \"Polis\""),
              (Rows{{std::to_string(kFiles), std::to_string(kFiles)}}));
    EXPECT_EQ(db.query("SELECT count(*) FROM \"MSysJournal\" WHERE key LIKE 'LeesXML:%' AND "
                       "value LIKE 'host=" +
                       hostName() + " %'"),
              (Rows{{"0"}}))
        << "the journal keeps entries of sources this machine deleted";
}

// The session ends while the entries of deleted sources are removed, once or twice in a row (a
// trigger of the test on the journal): once, the removal is had at once on the session the engine
// takes again; twice, the entries wait and go when the watcher stops.
class WatchJournalRemovalCli : public ::testing::TestWithParam<int> {};

TEST_P(WatchJournalRemovalCli, EntriesWhoseRemovalLostTheSessionAreRemovedLater) {
    if (const std::string why = whyUntestable(Engine::Postgres); !why.empty())
        GTEST_SKIP() << why;
    const int losses = GetParam();
    const ScratchDir scratch;
    const fs::path received = scratch / "ontvangen";
    fs::create_directories(received);
    fs::create_directories(scratch / "verwerkt");
    const TestDatabase db(Engine::Postgres, scratch / "unused");
    ASSERT_EQ(runUpload({"init", "--database", db.location()}, scratch / "init.txt").status, 0);
    ASSERT_EQ(db.execute("CREATE SEQUENCE removals; CREATE FUNCTION end_session() RETURNS "
                         "trigger LANGUAGE plpgsql AS $$ BEGIN IF nextval('removals') <= " +
                         std::to_string(losses) +
                         " THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN "
                         "NULL; END $$; CREATE TRIGGER end_session AFTER DELETE ON "
                         "\"MSysJournal\" FOR EACH STATEMENT EXECUTE FUNCTION end_session()"),
              "");
    UploadProcess watch({"watch", "--database", db.location(), "--input", received.string(),
                         "--settle", "0.05", "--rescan", "0.5"},
                        scratch / "watch.txt");
    const std::string entries = "SELECT count(*) FROM \"MSysJournal\" WHERE key LIKE 'LeesXML:%'";
    for (int nr = 1; nr <= 3; ++nr)
        deliver(received, nr);
    // Until the files are stored and their entries' removal has met every loss.
    const auto removals = [&] {
        return std::stoi(
            db.query("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM removals")[0][0]);
    };
    const auto until = std::chrono::steady_clock::now() + 60s;
    while ((!isEmpty(received) || removals() < losses) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(isEmpty(received)) << readFile(scratch / "watch.txt");
    std::this_thread::sleep_for(1500ms);  // the quiet directory's end of the batch
    if (losses == 1) {
        EXPECT_EQ(db.query(entries), (Rows{{"0"}})) << "removed on the session had again";
    }
    watch.signal(SIGTERM);
    const std::optional<ProcessEnd> end = watch.waitWithin(60s);
    ASSERT_TRUE(end) << "the watcher did not stop on SIGTERM";
    EXPECT_EQ(end->status, 0) << readFile(scratch / "watch.txt");
    EXPECT_EQ(db.query("SELECT count(*), count(DISTINCT \"Nr\") FROM \"Polis\""),
              (Rows{{"3", "3"}}));
    EXPECT_EQ(db.query(entries), (Rows{{"0"}})) << readFile(scratch / "watch.txt");
}

INSTANTIATE_TEST_SUITE_P(LostSessions, WatchJournalRemovalCli, ::testing::Values(1, 2),
                         [](const auto& info) {
                             return info.param == 1 ? std::string("Once")
                                                    : std::string("TwiceInARow");
                         });

}  // namespace
}  // namespace quandrel::testing
