// quandrel-upload run with faults of the platform preloaded (support/platform_faults): every
// flush the exactly-once promise rests on happens, in its order, and a flush that fails before
// the commit fails the file with nothing stored; a sender who renames or rewrites the file at
// the very moment the stored source is taken away keeps the newer version; one who writes to it
// while it is read, or before its copy is made, never gets a copy other than the version stored.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/failure_numbers.h"
#include "support/import_fixture.h"
#include "support/upload_program.h"
#include "xmlimport/intake_journal.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string kStored =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>";
const std::string kNewer =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>2</Nr></Polis></CONTRACT></B>";

// Environment variables set for the programs a test runs, and taken away after it.
class ScopedEnvironment {
  public:
    ~ScopedEnvironment() {
        for (const auto& [name, old] : saved_) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class PlatformFaults : public ImportTest {
  protected:
    PlatformFaults() {
        environment_.set("LD_PRELOAD", QUANDREL_PLATFORM_FAULTS);
        // The sanitizers' runtime would otherwise refuse a library loaded before it.
        const char* asan = std::getenv("ASAN_OPTIONS");
        environment_.set("ASAN_OPTIONS",
                         std::string(asan ? asan : "") + ":verify_asan_link_order=0");
        environment_.set("QUANDREL_FAULT_FLUSH_LOG", flushLog_.string());
    }

    void fault(const std::string& name, const std::string& value) { environment_.set(name, value); }

    ProgramOutcome run() {
        return runUploadProgram({"run", "--database", location(), "--input", received.string(),
                                 "--answer", "yes", "--boxes", boxes_.string(), "--quiet"},
                                scratch.path());
    }

    const fs::path& flushLog() const { return flushLog_; }

    std::vector<std::string> flushes() const {
        std::vector<std::string> lines;
        std::istringstream text(readFile(flushLog_));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    std::vector<std::string> prompts() const {
        std::vector<std::string> all;
        std::istringstream text(fs::exists(boxes_) ? readFile(boxes_) : std::string());
        for (std::string line; std::getline(text, line);)
            all.push_back(nlohmann::json::parse(line)["prompt"].get<std::string>());
        return all;
    }

    long long polisRows() const {
        return hasTable("Polis") ? std::stoll(query("SELECT count(*) FROM \"Polis\"")[0][0]) : 0;
    }

  private:
    ScopedEnvironment environment_;
    fs::path flushLog_ = scratch / "flushes.log";
    fs::path boxes_ = scratch / "boxes.jsonl";
};

// A file larger than the piece a source is read in.
const std::string kLarge =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT>" +
    std::string(std::size_t{3} << 20, ' ') + "</B>";

// Where `wanted` occur in `lines` in this order, each after the one before.
bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    auto at = lines.begin();
    for (const std::string& line : wanted) {
        at = std::find(at, lines.end(), line);
        if (at == lines.end())
            return false;
        ++at;
    }
    return true;
}

TEST_F(PlatformFaults, TheCopyAndBothDirectoriesAreFlushedAroundTheCommit) {
    const std::string path = receive("a.xml", kStored);
    const ProgramOutcome outcome = run();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<std::string> log = flushes();
    const std::string wal = "fdatasync " + databaseFile.string() + "-wal";
    const bool walSynced = std::find(log.begin(), log.end(), wal) != log.end();
    const std::string commit = walSynced ? wal : "fsync " + databaseFile.string() + "-wal";
    EXPECT_TRUE(inOrder(log, {"fsync " + processedPathOf("a.xml").string(),
                              "fsync " + processed.string(), commit, "fsync " + received.string()}))
        << ::testing::PrintToString(log);
    EXPECT_FALSE(fs::exists(path));

    // A copy that replaces an earlier one is flushed under its temporary name before the
    // commit, and its rename after it.
    fs::remove(flushLog());
    receive("a.xml", kNewer);
    ASSERT_EQ(run().status, 0);
    EXPECT_TRUE(inOrder(flushes(), {"fsync " + (processed / ".a.xml.quandrel-tmp").string(), commit,
                                    "fsync " + processed.string(), "fsync " + received.string()}))
        << ::testing::PrintToString(flushes());
}

// A flush that fails before the commit fails the file: nothing stored, no copy, the source
// kept. One that fails after it (the received directory's, before the journal lets go) costs
// nothing but a journal entry that waits.
TEST_F(PlatformFaults, AFailedFlushBeforeTheCommitFailsTheFile) {
    for (const bool ofTheCopy : {true, false}) {
        SCOPED_TRACE(ofTheCopy ? "the copy" : "the processed directory");
        const std::string path = receive("a.xml", kStored);
        fault("QUANDREL_FAULT_FLUSH_FAIL",
              ofTheCopy ? processedPathOf("a.xml").string() : processed.string());
        const ProgramOutcome outcome = run();
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_EQ(prompts().back(), "75 - " + failures::describe(75) + "\r\n\r\n" + path +
                                        "\r\n Verwerking afgebroken");
        EXPECT_EQ(readFile(path), kStored);
        EXPECT_FALSE(fs::exists(processedPathOf("a.xml")));
        EXPECT_EQ(polisRows(), 0);
    }
}

TEST_F(PlatformFaults, AFailedFlushOfTheReceivedDirectoryAfterTheCommitKeepsTheFileStored) {
    const std::string path = receive("a.xml", kStored);
    fault("QUANDREL_FAULT_FLUSH_FAIL", received.string());
    const ProgramOutcome outcome = run();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(readFile(processedPathOf("a.xml")), kStored);
    EXPECT_EQ(polisRows(), 1);
}

// The sender acts after the last look at the source and before it is taken away: what is
// taken is compared whole with what was stored, and given back.
TEST_F(PlatformFaults, ASenderActingAtTheTakeKeepsTheNewerVersion) {
    for (const std::string how : {"rename", "rewrite"}) {
        SCOPED_TRACE(how);
        const std::string path = receive("a.xml", kStored);
        writeFile(scratch / "nieuw", kNewer);
        fault("QUANDREL_FAULT_BEFORE_TAKE", how + ":" + (scratch / "nieuw").string() + ":" + path);
        ProgramOutcome outcome = run();
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(prompts().back(), "Bestand " + path + " is verwerkt");
        EXPECT_EQ(readFile(path), kNewer);
        EXPECT_EQ(readFile(processedPathOf("a.xml")), kStored);
        EXPECT_EQ(query("SELECT \"Nr\" FROM \"Polis\" ORDER BY \"Id\"").back(),
                  std::vector<std::string>{"1"});

        fault("QUANDREL_FAULT_BEFORE_TAKE", "");
        outcome = run();
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(readFile(processedPathOf("a.xml")), kNewer);
        EXPECT_EQ(query("SELECT \"Nr\" FROM \"Polis\" ORDER BY \"Id\"").back(),
                  std::vector<std::string>{"2"});
    }
    EXPECT_EQ(polisRows(), 4);
}

// A newer file of the same length renamed over the source at the take, with the stored one's
// modification time: another file than the one read, so never taken for it, whatever its time.
TEST_F(PlatformFaults, ANewerFileWithTheOldTimeRenamedOverAtTheTakeIsGivenBack) {
    const std::string path = receive("a.xml", kStored);
    writeFile(scratch / "nieuw", kNewer);
    fs::last_write_time(scratch / "nieuw", fs::last_write_time(path));
    fault("QUANDREL_FAULT_BEFORE_TAKE", "rename:" + (scratch / "nieuw").string() + ":" + path);
    const ProgramOutcome outcome = run();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readFile(path), kNewer);
    EXPECT_EQ(readFile(processedPathOf("a.xml")), kStored);
    EXPECT_EQ(polisRows(), 1);
}

// The version the table of stored files names last is `bytes`: their length and XXH3.
void expectLastStoredIs(const Rows& fingerprints, const std::string& bytes) {
    ASSERT_FALSE(fingerprints.empty());
    const std::string& fingerprint = fingerprints.back()[0];
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(xmlimport::xxh3of(bytes)));
    EXPECT_TRUE(fingerprint.starts_with("size=" + std::to_string(bytes.size()) + " ") &&
                fingerprint.ends_with(std::string(" xxh3=") + hash))
        << fingerprint;
}

// The sender appends to the source after it was read and claimed, as its copy is made. The copy
// is read again from the source and checked against the version read, which finds the change:
// the file is carried out again, and the newer version stored at once, copy, record and rows
// alike, for a source of one piece as for a larger one.
TEST_F(PlatformFaults, ASourceChangedBeforeItsCopyNeverGivesACopyOtherThanTheVersionStored) {
    long long rows = 0;
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"klein.xml", kStored},
                                      std::pair<std::string, std::string>{"groot.xml", kLarge}}) {
        SCOPED_TRACE(name);
        const std::string path = receive(name, bytes);
        const std::string copy = processedPathOf(name).string();
        fault("QUANDREL_FAULT_ON_OPEN", copy + ":append:" + path);
        const ProgramOutcome outcome = run();
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(polisRows(), ++rows);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(readFile(copy), bytes + "\n");
        expectLastStoredIs(query("SELECT fingerprint FROM \"MSysStoredFiles\" ORDER BY id"),
                           bytes + "\n");
    }
}

// The sender rewrites the source in place (its modification time put back) just after the
// program's first read of it: bytes read while they changed are not taken for the version read.
// The source is read again and checked, the file carried out again, and the newer version stored.
TEST_F(PlatformFaults, ASourceWrittenWhileItIsReadIsStoredInItsNewerVersion) {
    const std::string path = receive("a.xml", kStored);
    writeFile(scratch / "nieuw", kNewer);
    fault("QUANDREL_FAULT_AFTER_FIRST_READ",
          "rewrite:" + (scratch / "nieuw").string() + ":" + fs::canonical(path).string());
    const ProgramOutcome outcome = run();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(prompts().back(), "Bestand " + path + " is verwerkt");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(readFile(processedPathOf("a.xml")), kNewer);
    EXPECT_EQ(query("SELECT \"Nr\" FROM \"Polis\""), (Rows{{"2"}}));
    expectLastStoredIs(query("SELECT fingerprint FROM \"MSysStoredFiles\""), kNewer);
}

}  // namespace
}  // namespace quandrel::testing
