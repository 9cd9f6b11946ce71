// The database registry: the host's workspace and database, slots by number, per thread.

#include "dbase/registry.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/failure_numbers.h"
#include "dbase_support.h"

namespace quandrel::testing {
namespace {

using namespace dbase;

// Checks the rules of the registry that the recordset calls build on: which slot numbers exist,
// who keeps registered objects alive, and which thread sees them. Objects arrive wrapped in a
// Variant, as the host passes them, and are read back by number. Tests that need a real workspace
// or database open SQLite files in a scratch directory; the others work on the bare registry. The
// first test expects an untouched registry, so state left by another test on the same thread would
// make it fail.
class RegistryTest : public PlatformTest {
  protected:
    ScratchDir dir_;
};

TEST_F(RegistryTest, StartsEmpty) {
    const Registry& slots = registry();
    EXPECT_EQ(slots.DbaseWs(), nullptr);
    // Both loops include 0 and kLastSlot, so the lookups at either edge must return empty values
    // instead of failing.
    for (int32_t db = 0; db <= kLastSlot; ++db) {
        EXPECT_EQ(slots.DbaseDB(db), nullptr);
        EXPECT_EQ(slots.DbaseDBName(db), "");
        for (int32_t rs = 0; rs <= kLastSlot; ++rs) {
            EXPECT_EQ(slots.DbaseRS(db, rs), nullptr);
            EXPECT_FALSE(slots.DbaseRSInUse(db, rs));
        }
    }
    EXPECT_EQ(slots.DbaseErrNr(), 0);
    EXPECT_EQ(slots.DbaseErrDesc(), "");
}

TEST_F(RegistryTest, TheHostsDatabaseGoesToSlot40AndALaterOneReplacesAndReleasesIt) {
    auto first = sqlite::open(dir_ / "een.db");
    auto second = sqlite::open(dir_ / "twee.db");
    registerWorkspace(Variant(std::shared_ptr<Object>(first.workspace)));
    registerDatabase(Variant(std::shared_ptr<Object>(first.database)));
    EXPECT_EQ(registry().DbaseWs(), first.workspace);
    EXPECT_EQ(registry().DbaseDB(kHostDatabase), first.database);
    // Registration fills slot 40 and leaves its neighbour alone.
    EXPECT_EQ(registry().DbaseDB(39), nullptr);

    registerWorkspace(Variant(std::shared_ptr<Object>(second.workspace)));
    registerDatabase(Variant(std::shared_ptr<Object>(second.database)));
    EXPECT_EQ(registry().DbaseDB(kHostDatabase), second.database);
    EXPECT_EQ(registry().DbaseWs(), second.workspace);

    // Weak pointers observe the first pair without owning it. Once the test drops its own
    // references, both can expire only if the registry let go of them when the second pair was
    // registered.
    std::weak_ptr<Database> released = first.database;
    std::weak_ptr<Workspace> releasedWs = first.workspace;
    first = {};
    EXPECT_TRUE(released.expired());
    EXPECT_TRUE(releasedWs.expired());
}

// Nothing in the test's name is Basic's empty object reference: registering it does empty the
// slot.
TEST_F(RegistryTest, OnlyAWorkspaceOrADatabaseIsTakenAndNothingEmptiesTheSlot) {
    auto opened = sqlite::open(dir_ / "een.db");
    const Variant workspace(std::shared_ptr<Object>(opened.workspace));
    const Variant database(std::shared_ptr<Object>(opened.database));
    // An object of the wrong kind is a type mismatch, while a value that is no object at all, such
    // as a string, fails with object required.
    EXPECT_EQ(failureOf([&] { registerWorkspace(database); }), quandrel::failures::kTypeMismatch);
    EXPECT_EQ(failureOf([&] { registerDatabase(workspace); }), quandrel::failures::kTypeMismatch);
    EXPECT_EQ(failureOf([&] { registerDatabase(Variant("test.db")); }),
              quandrel::failures::kObjectRequired);
    // The refused calls have left the slot as it was, empty.
    EXPECT_EQ(registry().DbaseDB(kHostDatabase), nullptr);

    // The slot is filled first, so that the null found afterwards is the work of the second call.
    registerDatabase(database);
    registerDatabase(Variant(std::shared_ptr<Object>()));  // the host's Nothing
    EXPECT_EQ(registry().DbaseDB(kHostDatabase), nullptr);
}

TEST_F(RegistryTest, NumbersOutsideTheSlotsFailAndTouchNothing) {
    Registry& slots = registry();
    // The nearest numbers outside the range, -1 and 41, and the two ends of the 16-bit range.
    for (int32_t bad : {-1, 41, 32767, -32768}) {
        SCOPED_TRACE(bad);
        const int32_t outOfRange = quandrel::failures::kSubscriptOutOfRange;
        EXPECT_EQ(failureOf([&] { slots.DbaseDB(bad); }), outOfRange);
        EXPECT_EQ(failureOf([&] { slots.DbaseDBName(bad); }), outOfRange);
        EXPECT_EQ(failureOf([&] { slots.DbaseRS(bad, 1); }), outOfRange);
        // Where a call takes two numbers, each is tried with the other one valid, so a check on
        // just one of them would not pass.
        EXPECT_EQ(failureOf([&] { slots.DbaseRS(1, bad); }), outOfRange);
        EXPECT_EQ(failureOf([&] { slots.DbaseRSInUse(bad, 1); }), outOfRange);
        EXPECT_EQ(failureOf([&] { slots.DbaseRSInUse(1, bad); }), outOfRange);
        EXPECT_EQ(failureOf([&] { slots.setDatabase(bad, nullptr); }), outOfRange);
        EXPECT_EQ(failureOf([&] { slots.setRecordset(1, bad, nullptr); }), outOfRange);
        EXPECT_EQ(failureOf([&] { slots.setRecordsetInUse(bad, 1, true); }), outOfRange);
        EXPECT_EQ(failureOf([&] { slots.setDatabaseName(bad, "x"); }), outOfRange);
    }
    // The outermost valid numbers still work after the failures, and setting (40, 40) does not
    // spill into (40, 39).
    slots.setRecordsetInUse(40, 40, true);
    slots.setDatabaseName(0, "nul");
    EXPECT_TRUE(slots.DbaseRSInUse(40, 40));
    EXPECT_FALSE(slots.DbaseRSInUse(40, 39));
    EXPECT_EQ(slots.DbaseDBName(0), "nul");
}

TEST_F(RegistryTest, EachThreadHasARegistryOfItsOwn) {
    auto opened = sqlite::open(dir_ / "een.db");
    registerDatabase(Variant(std::shared_ptr<Object>(opened.database)));
    bool emptyElsewhere = false;
    // The result leaves the thread through a plain bool. That needs no lock, because join()
    // completes before the value is read.
    std::thread([&] {
        emptyElsewhere = registry().DbaseDB(kHostDatabase) == nullptr;
        // Resets the other thread's registry; the database registered on this thread must survive
        // it.
        resetRegistry();
    }).join();
    EXPECT_TRUE(emptyElsewhere);
    EXPECT_EQ(registry().DbaseDB(kHostDatabase), opened.database);

    // The same call on the owning thread does empty the slot.
    resetRegistry();
    EXPECT_EQ(registry().DbaseDB(kHostDatabase), nullptr);
}

}  // namespace
}  // namespace quandrel::testing
