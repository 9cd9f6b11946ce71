// quandrel-upload killed with SIGKILL at random moments while it works through a batch: after
// every kill each file is stored exactly once or not at all (crash_batch.h), the database is
// consistent, and a run after the kills completes the batch.
//
//     crash_test [--long] [--kills N] [--seed N] [GoogleTest flags]
//
// The short form (60 kills) runs in the suite; --long makes 1,000 kills. The moments are drawn
// from a seeded generator, within the time a run takes for the files that are left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include "crash_batch.h"
#include "support/files.h"
#include "upload_process.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

struct Settings {
    int kills = 60;
    uint64_t seed = 20240601;
    int filesPerBatch = 20;
    int killsPerBatch = 8;  // then a run to the end, and a fresh batch
};

Settings& settings() {
    static Settings instance;
    return instance;
}

std::vector<std::string> runArguments(const CrashBatch& batch, const fs::path& boxes) {
    return {"run",
            "--database",
            batch.database().string(),
            "--input",
            batch.received().string(),
            "--answer",
            "yes",
            "--quiet",
            "--boxes",
            boxes.string()};
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += "  " + line + "\n";
    return text;
}

// How long a run takes to start and stop, and each file it stores: what the kill moments are
// drawn from.
struct RunTimes {
    double startup = 0;
    double perFile = 0;
};

RunTimes measureRunTimes(const fs::path& root, std::mt19937_64& random) {
    const CrashBatch empty(root / "empty", 0, random);
    auto start = Clock::now();
    runUpload(runArguments(empty, root / "boxes-empty"), root / "empty.txt");
    RunTimes times;
    times.startup = Seconds(Clock::now() - start).count();
    const CrashBatch full(root / "full", settings().filesPerBatch, random);
    start = Clock::now();
    const ProcessEnd end = runUpload(runArguments(full, root / "boxes-full"), root / "full.txt");
    EXPECT_EQ(end.status, 0) << readFile(root / "full.txt");
    times.perFile =
        std::max(0.0, Seconds(Clock::now() - start).count() - times.startup) / full.size();
    return times;
}

TEST(CrashTest, KilledRunsNeitherLoseNorDoubleAFile) {
    const Settings& wanted = settings();
    std::mt19937_64 random(wanted.seed);
    const ScratchDir scratch;
    const RunTimes times = measureRunTimes(scratch / "calibration", random);

    int kills = 0, batches = 0, runsThatFinished = 0, pendingSeen = 0, copiesCutShort = 0;
    while (kills < wanted.kills) {
        const fs::path root = scratch / ("batch" + std::to_string(++batches));
        const CrashBatch batch(root, wanted.filesPerBatch, random);
        for (int killsHere = 0, run = 1;
             killsHere < wanted.killsPerBatch && kills < wanted.kills && batch.remaining() > 0;
             ++run) {
            const double window = times.startup + times.perFile * batch.remaining();
            const Seconds delay(std::uniform_real_distribution<double>(0, window)(random));
            const fs::path boxes = root / ("boxes-" + std::to_string(run));
            const fs::path output = root / ("output-" + std::to_string(run));
            UploadProcess process(runArguments(batch, boxes), output);
            std::this_thread::sleep_for(delay);
            process.kill();
            const ProcessEnd end = process.wait();
            if (end.killed) {
                ++kills;
                ++killsHere;
            } else {
                ++runsThatFinished;
                ASSERT_EQ(end.status, 0) << readFile(output);
            }
            ASSERT_EQ(joined(unexpectedBoxes(boxes)), "") << "batch " << batches << " run " << run;
            const BatchState state = batch.check(false);
            ASSERT_EQ(joined(state.violations), "")
                << "after kill " << kills << " (batch " << batches << ", run " << run << ", "
                << delay.count() << " s in)";
            pendingSeen += state.pending;
            copiesCutShort += state.copiesCutShort;
        }
        // The run after the kills completes the batch.
        const fs::path boxes = root / "boxes-final";
        const ProcessEnd end = runUpload(runArguments(batch, boxes), root / "output-final");
        ASSERT_EQ(end.status, 0) << readFile(root / "output-final");
        ASSERT_EQ(joined(unexpectedBoxes(boxes)), "");
        const BatchState state = batch.check(true);
        ASSERT_EQ(joined(state.violations), "") << "after the final run of batch " << batches;
        ASSERT_EQ(state.stored, batch.size());
        fs::remove_all(root);
    }
    std::cout << "crash test: seed " << wanted.seed << ", " << kills << " kills survived in "
              << batches << " batches of " << wanted.filesPerBatch << " files; " << pendingSeen
              << " times a file was left stored with its source in place (finished by the next "
                 "run); "
              << runsThatFinished << " runs ended before their kill; " << copiesCutShort
              << " times a copy was left unfinished beside its source (written anew by the next "
                 "run)\n";
    ::testing::Test::RecordProperty("kills", kills);
    ::testing::Test::RecordProperty("pending", pendingSeen);
}

}  // namespace
}  // namespace quandrel::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    auto& wanted = quandrel::testing::settings();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--long") {
            wanted.kills = 1000;
        } else if (argument == "--kills" && i + 1 < argc) {
            wanted.kills = std::atoi(argv[++i]);
        } else if (argument == "--seed" && i + 1 < argc) {
            wanted.seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            std::cerr << "usage: crash_test [--long] [--kills N] [--seed N] [GoogleTest flags]\n";
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
