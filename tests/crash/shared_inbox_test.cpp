// Several quandrel-upload processes on one received directory at once, into one database:
// every file stored exactly once, none lost, and no box for a file that another importer took;
// also when one of them is killed halfway and a last run finishes what it left.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/test_database.h"
#include "upload_process.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

// Divisible by 3, so the kill test's third is exactly 40 files.
constexpr int kFiles = 120;

std::string fileName(int n) {
    return "bestand" + std::to_string(n) + ".xml";
}

// The number goes into both the Nr and the street, so no two files have the same content and a
// copy saved under another file's name fails the comparison in expectEveryFileOnce.
std::string fileOf(int n) {
    return "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>" + std::to_string(n) +
           "</Nr><Adres><Straat>s" + std::to_string(n) + "</Straat></Adres></Polis></CONTRACT></B>";
}

struct SharedInboxCase {
    Engine engine;
    // One entry fewer than there are importers: {40, 120} means three, at 0, 40 and 120 ms. The
    // kill test uses only the number of entries and starts them all at once.
    std::vector<int> startsMs;  // when each importer starts, after the first
    const char* name;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const SharedInboxCase& c, std::ostream* os) {
    *os << c.name;
}

class SharedInbox : public ::testing::TestWithParam<SharedInboxCase> {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, so db_ stays null only where
        // nothing uses it.
        if (const std::string why = whyUntestable(GetParam().engine); !why.empty())
            GTEST_SKIP() << why;
        db_ = std::make_unique<TestDatabase>(GetParam().engine, scratch_ / "gedeeld.sqlite");
        // The database is initialised once, to completion, before any importer starts.
        ASSERT_EQ(runUpload({"init", "--database", db_->location()}, scratch_ / "init.txt").status,
                  0)
            << readFile(scratch_ / "init.txt");
        fs::create_directories(received());
        fs::create_directories(scratch_ / "inbox" / "verwerkt");
        for (int n = 1; n <= kFiles; ++n)
            writeFile(received() / fileName(n), fileOf(n));
    }

    fs::path received() const { return scratch_ / "inbox" / "ontvangen"; }
    // The same directory under a path of the importer's own, as a machine that mounts the share
    // elsewhere sees it.
    fs::path seenBy(int importer) const {
        // The link points at the parent, inbox, so both ontvangen and verwerkt are reached through
        // it. Each importer is therefore given a different path text for the same files. The link
        // must not be created twice, hence the check before it.
        const fs::path view = scratch_ / ("werkplek" + std::to_string(importer));
        if (!fs::exists(view))
            fs::create_directory_symlink(scratch_ / "inbox", view);
        return view / "ontvangen";
    }

    std::unique_ptr<UploadProcess> start(int importer) {
        // A directory per importer number keeps the boxes and output of processes running together
        // apart; reusing a number within a test would mix two runs.
        const fs::path base = scratch_ / ("importeur" + std::to_string(importer));
        fs::create_directories(base);
        return std::make_unique<UploadProcess>(
            std::vector<std::string>{"run", "--database", db_->location(), "--input",
                                     seenBy(importer).string(), "--answer", "no", "--boxes",
                                     (base / "boxes.jsonl").string()},
            base / "output.txt");
    }

    std::string boxesOf(int importer) const {
        return readFile(scratch_ / ("importeur" + std::to_string(importer)) / "boxes.jsonl");
    }
    std::string outputOf(int importer) const {
        return readFile(scratch_ / ("importeur" + std::to_string(importer)) / "output.txt");
    }

    // Every file once in the database and once in the processed directory, none left.
    void expectEveryFileOnce() {
        // Two counts, because one can hide an error: with one file stored twice and another lost,
        // count(*) is still 120 but the distinct count is 119.
        EXPECT_EQ(db_->query("SELECT count(*), count(DISTINCT \"Nr\") FROM \"Polis\""),
                  (Rows{{std::to_string(kFiles), std::to_string(kFiles)}}));
        EXPECT_EQ(db_->query("SELECT count(*) FROM \"Adres\""), (Rows{{std::to_string(kFiles)}}));
        EXPECT_TRUE(fs::is_empty(received()));
        for (int n = 1; n <= kFiles; ++n)
            EXPECT_EQ(readFile(scratch_ / "inbox" / "verwerkt" / fileName(n)), fileOf(n)) << n;
    }

    // Declared before db_ and so destroyed after it: the database object goes while its directory
    // still exists.
    ScratchDir scratch_;
    std::unique_ptr<TestDatabase> db_;
};

// The boxes of one importer's run: its first box, then only "is verwerkt" boxes; answers the
// names of the files it says it stored.
std::set<std::string> storedBy(const std::string& boxes) {
    // A set, so a file reported twice by the same importer counts once; the test's tally is of
    // importers per file, not of boxes.
    std::set<std::string> names;
    size_t lines = 0;
    for (size_t at = 0, end; at < boxes.size(); at = end + 1) {
        end = boxes.find('\n', at);
        const std::string line = boxes.substr(at, end - at);
        ++lines;
        if (lines == 1) {
            EXPECT_NE(line.find("Tryout"), std::string::npos) << line;
            continue;
        }
        const size_t name = line.find("/ontvangen/");
        // The closing quote of the JSON string is part of the search, so the text has to end in
        // these words.
        const size_t stored = line.find(" is verwerkt\"");
        EXPECT_TRUE(name != std::string::npos && stored != std::string::npos) << line;
        // "/ontvangen/" is 11 characters long, so "/ontvangen/bestand7.xml is verwerkt" gives
        // "bestand7.xml".
        if (name != std::string::npos && stored != std::string::npos)
            names.insert(line.substr(name + 11, stored - name - 11));
        // Without this break a last line with no newline would loop forever: npos + 1 wraps to 0
        // and the scan would start over.
        if (end == std::string::npos)
            break;
    }
    return names;
}

TEST_P(SharedInbox, EveryFileIsStoredOnceAndNoImporterReportsAnothersFile) {
    const std::vector<int>& starts = GetParam().startsMs;
    std::vector<std::unique_ptr<UploadProcess>> importers;
    const auto begin = std::chrono::steady_clock::now();
    for (size_t i = 0; i <= starts.size(); ++i) {
        // Measured from one common begin, so the time spent starting earlier processes does not
        // add to later delays.
        if (i > 0)
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(starts[i - 1]));
        importers.push_back(start(static_cast<int>(i)));
    }
    std::map<std::string, int> reported;
    for (size_t i = 0; i < importers.size(); ++i) {
        SCOPED_TRACE("importer " + std::to_string(i));
        EXPECT_EQ(importers[i]->wait().status, 0) << outputOf(static_cast<int>(i));
        for (const std::string& name : storedBy(boxesOf(static_cast<int>(i))))
            ++reported[name];
    }
    // Together with the loop below: 120 names, each counted once, means no file went unreported
    // and none was claimed by two importers.
    EXPECT_EQ(reported.size(), static_cast<size_t>(kFiles));
    for (const auto& [name, times] : reported)
        EXPECT_EQ(times, 1) << name << " reported as stored by more than one importer";
    expectEveryFileOnce();
}

TEST_P(SharedInbox, OneImporterKilledHalfwayLeavesEveryFileOnceAfterALastRun) {
    std::vector<std::unique_ptr<UploadProcess>> importers;
    for (size_t i = 0; i <= GetParam().startsMs.size(); ++i)
        importers.push_back(start(static_cast<int>(i)));
    // Killed once a third of the files are gone, wherever it is in its file.
    const int third = kFiles / 3;
    // Reaching the deadline is not a failure in itself: the kill and the checks after it still
    // follow.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::distance(fs::directory_iterator(received()), {});
        // With 120 files the wait ends at 80 or fewer entries left.
        if (left <= kFiles - third)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The boxes are not checked in this test, since a process can be killed between storing a file
    // and reporting it; only the database and directories are compared.
    importers[0]->kill();
    for (size_t i = 1; i < importers.size(); ++i)
        EXPECT_EQ(importers[i]->wait().status, 0) << outputOf(static_cast<int>(i));

    // Started after the other importers have ended, so it works alone on whatever is left. Number
    // 99 is far from the indexes used above, which gives it a fresh directory and link.
    const auto last = start(99);
    EXPECT_EQ(last->wait().status, 0) << outputOf(99);
    expectEveryFileOnce();
}

// The last function turns each case's name into the test's suffix, so names must be unique and
// hold only letters, digits and underscores. The number word in a name is kept in step with
// startsMs by hand.
INSTANTIATE_TEST_SUITE_P(
    Engines, SharedInbox,
    ::testing::Values(SharedInboxCase{Engine::Sqlite, {0, 0}, "ThreeOnSqliteAtOnce"},
                      SharedInboxCase{Engine::Sqlite, {40, 120}, "ThreeOnSqliteOneAfterAnother"},
                      SharedInboxCase{Engine::Postgres, {0}, "TwoOnPostgresAtOnce"},
                      SharedInboxCase{Engine::Postgres, {150}, "TwoOnPostgresOneAfterAnother"},
                      SharedInboxCase{Engine::Postgres, {0, 0, 0}, "FourOnPostgresAtOnce"},
                      SharedInboxCase{Engine::Postgres, {20, 60, 200}, "FourOnPostgresStaggered"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quandrel::testing
