// What a watching service decides about the files of a directory, driven with real files whose
// times the tests set (utimensat) and with the monotonic times the queue is given: when a file
// is due, and whose fault a failure is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "dbase/engine_failures.h"
#include "retry_rule.h"
#include "settle_queue.h"
#include "support/files.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using apps::SettleQueue;
using Clock = SettleQueue::Clock;

constexpr auto kSettle = 2s;

// The wall clock's now, and a modification time `offset` from it; `wholeSecond` drops its
// fraction, as a share that keeps whole seconds does.
timespec wallTime(std::chrono::nanoseconds offset, bool wholeSecond) {
    // Away from a second's end, so that the whole second stays the current one for the test.
    while (wholeSecond && std::chrono::system_clock::now().time_since_epoch() % 1s > 900ms)
        std::this_thread::sleep_for(10ms);
    const auto at = std::chrono::system_clock::now().time_since_epoch() + offset;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at).count();
    timespec time{static_cast<time_t>(ns / 1'000'000'000), ns % 1'000'000'000};
    if (wholeSecond)
        time.tv_nsec = 0;
    else if (time.tv_nsec == 0)
        time.tv_nsec = 1;
    return time;
}

void setModified(const fs::path& file, timespec modified) {
    const timespec times[2] = {modified, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class SettleQueueTest : public ::testing::Test {
  protected:
    bool isDue(Clock::time_point at) { return queue.due(at) == std::vector<std::string>{"a.xml"}; }

    ScratchDir scratch;
    fs::path file = scratch / "a.xml";
    SettleQueue queue{scratch.path().string(), kSettle, 1};
    Clock::time_point t0 = Clock::now();
};

// A file first seen at t0 whose modification time is as given: when it falls due.
struct Age {
    const char* name;
    std::chrono::nanoseconds offset;  // of its modification time from the wall clock's now
    bool wholeSecond;
    Clock::duration notDueAfter;  // it is not due this long after t0
    Clock::duration dueAfter;     // and it is this long after t0
};

void PrintTo(const Age& age, std::ostream* out) {
    *out << age.name;
}

class SettleAges : public SettleQueueTest, public ::testing::WithParamInterface<Age> {};

TEST_P(SettleAges, AFileIsDueOnceTwoLooksASettleApartAgreeAndItsTimeIsOldEnough) {
    writeFile(file, "<B/>");
    setModified(file, wallTime(GetParam().offset, GetParam().wholeSecond));
    queue.notice("a.xml", t0);
    ASSERT_TRUE(queue.nextDue());
    EXPECT_GT(*queue.nextDue(), t0 + GetParam().notDueAfter);
    EXPECT_LE(*queue.nextDue(), t0 + GetParam().dueAfter);
    EXPECT_TRUE(queue.due(t0 + GetParam().notDueAfter).empty());
    EXPECT_EQ(queue.waiting(), 1u);
    EXPECT_TRUE(isDue(t0 + GetParam().dueAfter));
}

INSTANTIATE_TEST_SUITE_P(
    , SettleAges,
    ::testing::Values(
        // A file written just now, to the nanosecond: the settle time from the first look.
        Age{"JustWritten", 0ns, false, kSettle - 1ms, kSettle},
        // Written a while before it was seen: the two looks still count.
        Age{"WrittenHalfASettleAgo", -1s, false, kSettle - 1ms, kSettle},
        Age{"WrittenLongAgo", -1h, true, kSettle - 1ms, kSettle},
        // Whole seconds: the time may be up to a second behind the last write, so the settle
        // counts from a second after it.
        Age{"WholeSecondsJustNow", 0ns, true, kSettle, kSettle + 1s},
        // Still young by its time when the looks agree: it waits until the time is old enough.
        Age{"WholeSecondsInTheFuture", 1h, true, kSettle + 999ms, kSettle + 1s},
        Age{"AheadOfThisClock", 1h, false, kSettle + 999ms, kSettle + 1s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettleQueueTest, AFileChangedBetweenLooksSettlesAnewFromTheLookThatSawTheChange) {
    writeFile(file, "<B/>");
    queue.notice("a.xml", t0);
    writeFile(file, "<B><C/></B>");
    EXPECT_TRUE(queue.due(t0 + kSettle).empty());
    EXPECT_TRUE(queue.due(t0 + 2 * kSettle - 1ms).empty());
    EXPECT_TRUE(isDue(t0 + 2 * kSettle));
}

TEST_F(SettleQueueTest, AFileRewrittenWithItsSizeAndTimePutBackIsAnotherVersion) {
    writeFile(file, "<B>1</B>");
    const timespec old = wallTime(-1h, false);
    setModified(file, old);
    queue.notice("a.xml", t0);
    // As `cp -p` or `rsync -t` would leave it: other bytes, the same size and times.
    writeFile(file, "<B>2</B>");
    setModified(file, old);
    EXPECT_TRUE(queue.due(t0 + kSettle).empty());
    EXPECT_TRUE(isDue(t0 + 2 * kSettle));
}

TEST_F(SettleQueueTest, AFileInWritingWaitsForItsCloseThroughListingsAndLongPauses) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "<B>", 3), 3);
    queue.writing("a.xml");
    // Listings find it unchanged, long after any settle time: the writer still has it.
    for (int look = 1; look <= 5; ++look) {
        queue.notice("a.xml", t0 + look * 10 * kSettle);
        EXPECT_TRUE(queue.due(t0 + look * 10 * kSettle).empty()) << look;
    }
    EXPECT_FALSE(queue.nextDue());
    EXPECT_EQ(queue.waiting(), 1u);
    ASSERT_EQ(::write(fd, "</B>", 4), 4);
    ::close(fd);
    const Clock::time_point closed = t0 + 60 * kSettle;
    queue.notice("a.xml", closed, true);
    EXPECT_TRUE(queue.due(closed + kSettle - 1ms).empty());
    EXPECT_TRUE(isDue(closed + kSettle));
}

TEST_F(SettleQueueTest, LostEventsLeaveNoFileInWritingForEver) {
    writeFile(file, "<B/>");
    queue.writing("a.xml");
    queue.forgetWriters(t0);
    EXPECT_TRUE(queue.due(t0 + kSettle - 1ms).empty());
    EXPECT_TRUE(isDue(t0 + kSettle));
}

TEST_F(SettleQueueTest, ARefusedFileWaitsForAnotherVersionAndAPostponedOneForItsTime) {
    writeFile(file, "<B/>");
    queue.notice("a.xml", t0);
    ASSERT_TRUE(isDue(t0 + kSettle));
    queue.refused("a.xml");
    EXPECT_EQ(queue.waiting(), 0u);
    queue.notice("a.xml", t0 + 10 * kSettle);
    EXPECT_TRUE(queue.due(t0 + 100 * kSettle).empty());
    writeFile(file, "<B><C/></B>");
    const Clock::time_point changed = t0 + 101 * kSettle;
    queue.notice("a.xml", changed);
    EXPECT_TRUE(isDue(changed + kSettle));

    queue.postpone("a.xml", changed + 10 * kSettle);
    EXPECT_EQ(queue.nextDue(), changed + 10 * kSettle);
    EXPECT_TRUE(queue.due(changed + 10 * kSettle - 1ms).empty());
    EXPECT_TRUE(isDue(changed + 10 * kSettle));
}

TEST_F(SettleQueueTest, AFileThatIsGoneOrNoRegularFileLeavesTheQueue) {
    writeFile(file, "<B/>");
    queue.notice("a.xml", t0);
    fs::remove(file);
    EXPECT_TRUE(queue.due(t0 + kSettle).empty());
    EXPECT_EQ(queue.waiting(), 0u);
    fs::create_directory(file);
    queue.notice("a.xml", t0);
    EXPECT_EQ(queue.waiting(), 0u);
}

// Whose fault a failure is, by its number.
struct Side {
    const char* name;
    int32_t number;
    apps::FailureSide side;
};

void PrintTo(const Side& side, std::ostream* out) {
    *out << side.name;
}

class FailureSides : public ::testing::TestWithParam<Side> {};

TEST_P(FailureSides, EachFailureIsTheFilesTheSurroundingsOrTheDatabases) {
    EXPECT_EQ(apps::sideOfFailure(GetParam().number), GetParam().side);
    xmlimport::IntakeOutcome outcome;
    outcome.kind = xmlimport::IntakeOutcome::Kind::Refused;
    outcome.failure.number = GetParam().number;
    EXPECT_EQ(apps::sideOfOutcome(outcome), GetParam().side);
}

namespace f = dbase::failures;
using apps::FailureSide;

INSTANTIATE_TEST_SUITE_P(
    , FailureSides,
    ::testing::Values(
        // Whatever broke under the database: a new connection first.
        Side{"DiskOrNetwork", f::kDiskOrNetwork, FailureSide::Database},
        // A deadlock or serialization failure the intake's own attempts did not get past ends
        // as a lock failure: tried again later.
        Side{"TransactionRetry", f::TransactionRetry("test", "deadlock detected").number(),
             FailureSide::Surroundings},
        Side{"TableLocked", f::kTableLocked, FailureSide::Surroundings},
        Side{"ExclusiveLock", f::kExclusiveLock, FailureSide::Surroundings},
        Side{"ReadOnly", f::kReadOnly, FailureSide::Surroundings},
        Side{"DiskFull", f::kDiskFull, FailureSide::Surroundings},
        Side{"OutOfMemory", f::kOutOfMemory, FailureSide::Surroundings},
        Side{"TooManyFiles", f::kTooManyFiles, FailureSide::Surroundings},
        Side{"PermissionDenied", f::kPermissionDenied, FailureSide::Surroundings},
        Side{"PathFileAccess", f::kPathFileAccess, FailureSide::Surroundings},
        Side{"PathNotFound", f::kPathNotFound, FailureSide::Surroundings},
        Side{"ObjectVariableNotSet", f::kObjectVariableNotSet, FailureSide::Surroundings},
        Side{"ObjectClosed", f::kObjectClosed, FailureSide::Surroundings},
        // What the file holds, and what the rule does not know: never tried for ever.
        Side{"EmptyField", 3315, FailureSide::File},
        Side{"DuplicateValue", f::kDuplicateValue, FailureSide::File},
        Side{"InvalidArgument", f::kInvalidArgument, FailureSide::File},
        Side{"Unknown", 12345, FailureSide::File}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FailureSide, ALostDatabaseIsTheDatabasesWhateverItsNumber) {
    xmlimport::IntakeOutcome outcome;
    outcome.kind = xmlimport::IntakeOutcome::Kind::DatabaseLost;
    outcome.failure.number = 3315;
    EXPECT_EQ(apps::sideOfOutcome(outcome), FailureSide::Database);
}

TEST(GrowingPause, DoublesUpToAMinuteAndStartsOverAfterASuccess) {
    apps::GrowingPause pause;
    std::vector<long> pauses;
    for (int i = 0; i < 8; ++i)
        pauses.push_back(pause.next().count());
    EXPECT_EQ(pauses, (std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60}));
    pause.reset();
    EXPECT_EQ(pause.next().count(), 1);
}

}  // namespace
}  // namespace quandrel::testing
